// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Defaults.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeAccessibilityBus.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeAutostart.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakeNotifications.h"
#include "Platform/Fake/FakePointerWatch.h"
#include "Platform/Fake/FakePower.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/Fake/FakeSingleInstance.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/SyntheticMarker.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/AppDelegate.h"
#include "Tessellon/App/PlatformBundle.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tessellon::app::testing {

using tessellon::testing::TemporaryFolder;

// The delegate over the fake platform, with its settings, shipped widgets and database in a
// temporary folder.
class DelegateTest : public ::testing::Test {
protected:
    DelegateTest()
    {
        home.write("shipped/library.json", R"({"on": []})");
        home.write("shipped/system/welcome/widget.json",
            R"({"id": "welcome", "name": "Welcome", "initial": "hello", "states": {"hello": {"compact": {"left": [{"text": "Hi"}]}}}})");
        std::filesystem::create_directories(home / "shipped/library");
        platform.defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
        platform.instance = std::make_unique<platform::FakeSingleInstance>();
        platform.notifications = std::make_unique<platform::FakeNotifications>();
        platform.session = std::make_unique<platform::FakeSession>();
        platform.power = std::make_unique<platform::FakePower>();
        platform.idle = std::make_unique<platform::FakeIdleTime>();
        platform.clipboard = std::make_unique<platform::FakeClipboard>();
        platform.windows = std::make_unique<platform::FakeWindowTracker>();
        platform.screens = std::make_unique<platform::FakeScreens>();
        platform.capture = std::make_unique<platform::FakeScreenCapture>();
        platform.marker = std::make_unique<platform::SyntheticMarker>(*platform.notifications);
        platform.keys = std::make_unique<platform::FakeKeyTap>();
        platform.pointer = std::make_unique<platform::FakePointerWatch>();
        platform.applications = std::make_unique<platform::FakeApplications>();
        platform.autostart = std::make_unique<platform::FakeAutostart>();
        platform.accessibility = std::make_unique<platform::FakeAccessibility>();
        platform.accessibilityBus = std::make_unique<platform::FakeAccessibilityBus>();
        platform.makeAccessibility = [] { return std::make_unique<platform::FakeAccessibility>(); };
        platform.shippedWidgets = home / "shipped";
        platform.database = home / "data/tessellon.sqlite";
    }
    ~DelegateTest() override
    {
        delegate.reset();
        settle();
    }

    void setOnboarded(bool onboarded) { platform.defaults->setBool(QStringLiteral("onboarded"), onboarded); }

    bool launch(const QStringList& arguments)
    {
        delegate = std::make_unique<AppDelegate>(platform, arguments);
        delegate->alert = [this](const QString& message, const QString& detail) { alerts << message + u'|' + detail; };
        delegate->quit = [this] { ++quits; };
        delegate->willFinishLaunching();
        delegate->showIsland();
        const bool launched = delegate->didFinishLaunching();
        settle();
        return launched;
    }

    // The first instance, onboarded and in the background, handling the launches forwarded to it;
    // none when it did not launch.
    platform::FakeSingleInstance* firstInstance()
    {
        setOnboarded(true);
        if (!launch({QStringLiteral("--background")}))
            return nullptr;
        auto& instance = static_cast<platform::FakeSingleInstance&>(*platform.instance);
        QObject::connect(&instance, &platform::SingleInstance::activated, delegate.get(), &AppDelegate::handleLaunch);
        return &instance;
    }

    // Lets deferred window steps run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static bool shows(const QWidget* window) { return window && window->isVisible(); }

    TemporaryFolder home;
    PlatformBundle platform;
    std::unique_ptr<AppDelegate> delegate;
    QStringList alerts;
    int quits = 0;
};

} // namespace tessellon::app::testing
