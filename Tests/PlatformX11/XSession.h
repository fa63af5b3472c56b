// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::testing {

// A private X server with a window manager for this test process, so that tests neither share
// focus nor grabs with anything else on the machine. Started on first use.
class XSession {
public:
    static XSession& instance();
    // Set ("1") in a test's child process that runs on the test's own server instead of its own.
    static constexpr const char* joinDisplayVariable = "TESSELLON_TEST_JOIN_DISPLAY";
    // Set to a number, the server's resources carry "Xft.dpi" at that value before any client
    // connects, as an X11 desktop sets its scale (192 is scale 2).
    static constexpr const char* xftDpiVariable = "TESSELLON_TEST_XFT_DPI";

    // Empty when the session runs; else why it could not start (a test then fails with it).
    const std::string& unavailable() const { return m_unavailable; }
    // Empty when the program is installed; else the sentence a test fails with.
    static std::string lacking(const std::string& program);
    // Runs the program (found on PATH) against this session; its exit code (127, and a failure of
    // the test naming it, when it is not installed).
    int run(const std::vector<std::string>& argv, std::string* output = nullptr);
    // Starts a program in the background with these "NAME=value" additions to the environment;
    // it ends with the test process.
    void launch(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    // The program's standard output.
    std::string read(const std::vector<std::string>& argv);

    ~XSession();

private:
    XSession();
    void start();
    std::string m_unavailable;
    std::vector<int> m_children;
    void* m_probe = nullptr; // the window manager probe's connection
};

// The test process's application, made on first use; a QCoreApplication unless the suite set
// a factory before (one that shows windows needs a QApplication on the session's display).
QCoreApplication& application();
void setApplicationFactory(QCoreApplication* (*make)(int& argc, char** argv));

// The base of a contract test that runs against each driver (the fake and the X11 backend): a
// driver that cannot run here, without an X server or a program it needs, fails with its reason:
// scripts/install-deps installs all of them, so a missing one is never a reason to skip.
template <typename Driver>
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        if (const auto reason = Driver::skipReason(); !reason.empty())
            GTEST_FAIL() << reason;
        driver = std::make_unique<Driver>();
    }
    std::unique_ptr<Driver> driver;
};

// Processes events until done() holds or the time is up; whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace tessellon::testing

// Fails the test unless the X session and the named programs are there.
#define REQUIRE_X_SESSION(...)                                                              \
    do {                                                                                    \
        const auto& x_unavailable = ::tessellon::testing::XSession::instance().unavailable(); \
        if (!x_unavailable.empty())                                                         \
            GTEST_FAIL() << x_unavailable;                                                  \
        for (const std::string program : std::vector<std::string>{__VA_ARGS__}) {           \
            const auto lacking = ::tessellon::testing::XSession::lacking(program);          \
            if (!lacking.empty())                                                           \
                GTEST_FAIL() << lacking;                                                    \
        }                                                                                   \
    } while (false)
