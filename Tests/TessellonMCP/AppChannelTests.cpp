// SPDX-License-Identifier: MIT
#include "TessellonMCP/AppChannel.h"

#include "Platform/Fake/FakeNotifications.h"
#include "Platform/NotificationsPoster.h"
#include "Platform/ReplyFiles.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessellon::core::JSONValue;
using tessellon::mcp::AppChannel;
using tessellon::platform::FakeNotifications;
using tessellon::platform::Notifications;
using tessellon::testing::TemporaryFolder;

namespace {

class AppChannelTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1); }
    std::size_t filesInRuntimeFolder() const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_runtime / "tessellon"))
            ++count;
        return count;
    }
    TemporaryFolder m_runtime;
    FakeNotifications m_notifications;
    tessellon::platform::NotificationsPoster m_poster{m_notifications};
};

TEST_F(AppChannelTest, PostsTheRequestAndReadsItsReply)
{
    m_notifications.observe(QStringLiteral("sh.tessellon.app.runCommand"));
    QObject::connect(&m_notifications, &Notifications::received, &m_notifications,
        [](const QString&, const Notifications::UserInfo& info) {
            tessellon::platform::ReplyFiles::write(info.value(QStringLiteral("reply")).toStdString(),
                JSONValue::object({{"ok", true}, {"message", "Ran " + info.value(QStringLiteral("command")).toStdString()}}));
        });
    AppChannel channel(m_poster, 10ms);
    const auto reply = channel.ask("runCommand", {{"id", "w"}, {"command", "go"}}, 15);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, JSONValue::object({{"ok", true}, {"message", "Ran go"}}));
    ASSERT_EQ(m_notifications.posted().size(), 1);
    const auto& [name, info] = m_notifications.posted().front();
    EXPECT_EQ(name, QStringLiteral("sh.tessellon.app.runCommand"));
    EXPECT_EQ(info.value(QStringLiteral("id")), QStringLiteral("w"));
    EXPECT_TRUE(info.value(QStringLiteral("reply")).startsWith(QString::fromStdString((m_runtime / "tessellon" / "tessellon-runCommand-").string())));
    EXPECT_EQ(filesInRuntimeFolder(), 0u) << "the reply file is removed once read";
}

TEST_F(AppChannelTest, GivesUpAfterTheWaitAndLeavesNoFile)
{
    AppChannel channel(m_poster, 10ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.ask("openWidget", {{"id", "w"}}, 1));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 990ms) << "the wait is one second, not a number of polls";
    EXPECT_LT(waited, 5s) << "wide enough for a loaded machine";
    EXPECT_EQ(channel.failure(), tessellon::mcp::notRunning);
    EXPECT_EQ(filesInRuntimeFolder(), 0u);
    EXPECT_FALSE(channel.ask("openWidget", {}, 0));
}

TEST_F(AppChannelTest, ReadsAHalfWrittenReplyAgainLater)
{
    m_notifications.observe(QStringLiteral("sh.tessellon.app.previewWidget"));
    std::string replyPath;
    QObject::connect(&m_notifications, &Notifications::received, &m_notifications,
        [&](const QString&, const Notifications::UserInfo& info) {
            replyPath = info.value(QStringLiteral("reply")).toStdString();
            std::ofstream(replyPath) << R"({"png":)";
        });
    AppChannel channel(m_poster, 10ms);
    std::thread finisher([&] {
        std::this_thread::sleep_for(100ms);
        std::ofstream(replyPath) << R"({"png":"AA=="})";
    });
    const auto reply = channel.ask("previewWidget", {}, 2);
    finisher.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, JSONValue::object({{"png", "AA=="}}));
}

TEST_F(AppChannelTest, RemovesAReplyThatComesAfterTheWait)
{
    m_notifications.observe(QStringLiteral("sh.tessellon.app.runCommand"));
    std::string replyPath;
    QObject::connect(&m_notifications, &Notifications::received, &m_notifications,
        [&](const QString&, const Notifications::UserInfo& info) { replyPath = info.value(QStringLiteral("reply")).toStdString(); });
    {
        AppChannel channel(m_poster, 10ms);
        EXPECT_FALSE(channel.ask("runCommand", {}, 1));
        ASSERT_TRUE(tessellon::platform::ReplyFiles::write(replyPath, JSONValue::object({{"ok", true}})));
        EXPECT_EQ(filesInRuntimeFolder(), 1u);
        EXPECT_FALSE(channel.ask("runCommand", {}, 0));
        EXPECT_EQ(filesInRuntimeFolder(), 0u) << "removed at the next request";
        ASSERT_TRUE(tessellon::platform::ReplyFiles::write(replyPath, JSONValue::object({{"ok", true}})));
    }
    EXPECT_EQ(filesInRuntimeFolder(), 0u) << "removed when the channel ends";
}

TEST_F(AppChannelTest, AReplyTooLargeToReadIsNoAnswer)
{
    m_notifications.observe(QStringLiteral("sh.tessellon.app.previewWidget"));
    QObject::connect(&m_notifications, &Notifications::received, &m_notifications,
        [&](const QString&, const Notifications::UserInfo& info) {
            // Sparse: large to read, nothing on disk.
            const int fd = ::open(info.value(QStringLiteral("reply")).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(AppChannel::replyLimit + 1)), 0);
            ::close(fd);
        });
    AppChannel channel(m_poster, 10ms);
    EXPECT_FALSE(channel.ask("previewWidget", {}, 10));
    EXPECT_EQ(channel.failure(), "Tessellon's reply was too large to read.");
    EXPECT_EQ(filesInRuntimeFolder(), 0u);
}

TEST_F(AppChannelTest, SaysWhenTheRequestCannotBeSent)
{
    m_notifications.setSupported(false);
    AppChannel channel(m_poster, 10ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.ask("openWidget", {}, 3));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "nothing can answer a request that was not sent";
    EXPECT_EQ(channel.failure(), tessellon::mcp::busUnreachable);
}

} // namespace
