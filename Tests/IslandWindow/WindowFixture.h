// SPDX-License-Identifier: MIT
#pragma once

#include "PlatformX11/XSession.h"
#include "PlatformX11/XWindows.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Defaults.h"
#include "Platform/Fake/FakeOverviewWatch.h"
#include "Platform/X11/X11PanelWindows.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Support/IslandHostsStub.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessellon::widgets::testing {

// The test server's one screen as two displays side by side (it keeps no monitors of its own);
// the pointer is the real one.
class HalvesScreens final : public platform::Screens {
public:
    bool isSupported() const override { return true; }
    QList<platform::Display> displays() const override { return m_displays; }
    std::optional<QPoint> pointerPosition() const override { return m_real.pointerPosition(); }
    void setDisplays(QList<platform::Display> displays)
    {
        m_displays = std::move(displays);
        emit changed();
    }
    static platform::Display left() { return {QStringLiteral("edid-left"), QStringLiteral("DP-1"), {0, 0, 960, 1080}, {0, 0, 960, 1080}, true}; }
    static platform::Display right() { return {QStringLiteral("edid-right"), QStringLiteral("HDMI-1"), {960, 0, 960, 1080}, {960, 0, 960, 1080}, false}; }

private:
    platform::x11::X11Screens m_real;
    QList<platform::Display> m_displays{left(), right()};
};

// A plain window of ours that counts the presses it gets.
class PressProbe final : public QWidget {
public:
    // Shows it and waits until the server draws it.
    explicit PressProbe(QRect frame);
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_painted = false;
};

// The island window on the test's X server, with the real platform parts.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window (after the test has written settings it should read).
    void makeWindow();
    void showCompact(bool withCard, bool withInput = false, std::optional<app::IslandModel::RingDots> dots = std::nullopt);
public:
    // Runs the event loop for a while.
    static void pump(int ms);

protected:
    static bool waitFor(const std::function<bool()>& done, int ms = 5000);
    // xdotool with these arguments.
    static void xdotool(const std::vector<std::string>& arguments);
    // The whole screen as the X server has it, saved under the test's name.
    QImage screenshot(const std::string& name);
    // The window's frame as the X server reports it.
    QRect nativeGeometry() const;
    // The X server shows the window (mapped, and so are its ancestors).
    static bool isViewable(quint64 window);
    // The root window's children, bottom to top.
    static std::vector<quint64> stackingOrder();

    QTemporaryDir folder;
    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<platform::ApplicationIds> ids;
    std::unique_ptr<HalvesScreens> screens;
    std::unique_ptr<platform::x11::X11PanelWindows> panels;
    std::unique_ptr<platform::x11::X11WindowTracker> tracker;
    std::unique_ptr<platform::x11::X11PointerWatch> pointer;
    platform::PointerWatch* heardThrough = nullptr; // the window's watch in place of `pointer`, when set
    std::unique_ptr<platform::FakeOverviewWatch> overview;
    std::unique_ptr<app::ImageStore> images;
    std::unique_ptr<app::IslandModel> model;
    std::unique_ptr<tessellon::testing::IslandHostsStub> hosts;
    std::unique_ptr<IslandWindow> window;
    int switches = 0;
    int lastSwitch = 0;
    int clicksOutside = 0;
};

} // namespace tessellon::widgets::testing
