// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::testing {

// Windows of the test process itself, made with a connection of the test's own.
class TestWindows {
public:
    TestWindows();
    ~TestWindows();

    // A mapped top-level window with this title and WM_CLASS, carrying our process id.
    std::uint32_t open(const std::string& title, const std::string& wmClass, QRect frame);
    // A dock along the top edge that reserves `height` pixels there.
    std::uint32_t openTopPanel(int height);
    // A mapped window filled with one colour (0xRRGGBB), without decorations.
    std::uint32_t openSolid(QRect frame, std::uint32_t rgb, bool withOurPid);
    void close(std::uint32_t window);
    // Replaces the window's _NET_WM_PID, or its WM_CLASS (instance and class alike).
    void setPid(std::uint32_t window, std::uint32_t pid);
    void setClass(std::uint32_t window, const std::string& wmClass);
    // Takes the key of this keysym with these core modifiers for the test's own connection.
    void grabElsewhere(std::uint32_t keysym, std::uint16_t modifiers);
    // Key presses that reached a window of ours since the last call, as text (ASCII only); with
    // `times`, each one's server time is added to it.
    std::string typed(std::vector<std::uint32_t>* times = nullptr);

private:
    void* m_connection;
    std::string m_typed;
};

} // namespace tessellon::testing
