// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

#include <chrono>
#include <thread>

#include <functional>

namespace tessellon::testing {

// An application for a widget controller under test: each answer is a replaceable function with
// the answer of no host by default (the desktop's own shortcuts are read). Attached with
// attach(); lets go of the controller when it ends.
struct ControllerHostStub final : widgets::ControllerHost {
    ControllerHostStub() = default;
    explicit ControllerHostStub(widgets::WidgetController& to) { attach(to); }
    ControllerHostStub(const ControllerHostStub&) = delete;
    ControllerHostStub& operator=(const ControllerHostStub&) = delete;
    ~ControllerHostStub()
    {
        if (controller && controller->host() == this)
            controller->setHost(nullptr);
    }
    void attach(widgets::WidgetController& to)
    {
        controller = &to;
        to.setHost(this);
    }

    std::function<std::optional<std::string>(const std::string& app)> applicationName = [](const std::string&) {
        return std::optional<std::string>();
    };
    std::function<void(const std::string& id)> onEditWidget = [](const std::string&) {};
    std::function<std::optional<std::string>()> frontDescription = [] { return std::optional<std::string>(); };
    std::function<bool()> frontShowsSecrets = [] { return false; };
    std::function<std::optional<QByteArray>()> captureFrontWindow = [] { return std::optional<QByteArray>(); };
    std::function<std::vector<std::string>()> desktopShortcuts = widgets::DesktopShortcuts::read;
    std::function<std::optional<std::string>()> ulauncherHotkey = widgets::DesktopShortcuts::ulauncherHotkey;
    std::function<bool(const platform::KeyPress&)> isOwnInput = [](const platform::KeyPress&) { return false; };

    std::optional<std::string> installedAppName(const std::string& app) override { return applicationName(app); }
    void editWidget(const std::string& id) override { onEditWidget(id); }
    std::optional<std::string> frontWindowDescription() override { return frontDescription(); }
    bool frontWindowShowsSecrets() override { return frontShowsSecrets(); }
    std::optional<QByteArray> frontWindowPicture() override { return captureFrontWindow(); }
    std::function<DesktopKeys()> desktopKeysReader() override
    {
        return [bindings = desktopShortcuts, ulauncher = ulauncherHotkey] { return DesktopKeys{bindings(), ulauncher()}; };
    }
    bool isOwnKeyPress(const platform::KeyPress& press) override { return isOwnInput(press); }

    // Reads the desktop's keys through this stub and waits for the controller to have them.
    bool readDesktopKeys(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        controller->readDesktopShortcuts();
        QDeadlineTimer deadline(timeout);
        while (controller && controller->readingDesktopShortcuts() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return controller && !controller->readingDesktopShortcuts();
    }

    QPointer<widgets::WidgetController> controller;
};

} // namespace tessellon::testing
