// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/FolderWatcher.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tessellon::testing {

// A host for a runtime under test: each answer is a replaceable function with the answer of no
// host by default. Attached with attach(); lets go of the runtime when it ends.
struct RuntimeHostStub final : widgets::RuntimeHost {
    using KeyPair = std::pair<std::optional<spec::KeyCombo>, std::optional<spec::KeyCombo>>;

    RuntimeHostStub() = default;
    RuntimeHostStub(const RuntimeHostStub&) = delete;
    RuntimeHostStub& operator=(const RuntimeHostStub&) = delete;
    ~RuntimeHostStub()
    {
        if (runtime && runtime->host() == this)
            runtime->setHost(nullptr);
    }
    void attach(widgets::WidgetRuntime& to)
    {
        runtime = &to;
        to.setHost(this);
    }

    std::function<std::vector<std::filesystem::path>()> roots = [] { return std::vector<std::filesystem::path>{}; };
    std::function<Values()> context = [] { return Values{}; };
    std::function<bool(const std::string& id)> isEnabled = [](const std::string&) { return true; };
    std::function<bool(const std::string& id)> isTrusted = [](const std::string&) { return true; };
    // isEnabled as one rule when unset.
    std::function<std::function<bool(const std::string& id)>()> enabledRule;
    std::function<spec::WidgetChooser::Fallback()> fallback = [] { return spec::WidgetChooser::Fallback::automatic(); };
    std::function<std::vector<std::string>()> order = [] { return std::vector<std::string>{}; };
    std::function<std::set<std::string>()> switchable = [] { return std::set<std::string>{}; };
    std::function<KeyPair()> switchKeys = [] { return KeyPair{}; };
    std::function<void()> onReload = [] {};
    std::function<void(const std::string& id)> openSettings = [](const std::string&) {};
    std::function<void(const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields)>
        log = [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {};
    std::function<bool()> canSwallow = [] { return false; };
    std::function<bool()> hasKeyboard = [] { return false; };
    std::function<bool()> fieldHasText = [] { return false; };
    std::function<void()> takeKeyboard = [] {};
    std::function<std::shared_ptr<agents::AgentConnection>(const std::string& id)> makeAgent = [](const std::string&) {
        return std::shared_ptr<agents::AgentConnection>();
    };
    // No screen note when unset.
    std::function<QCoro::Task<widgets::ScreenContext>(bool wantsImage)> screenContext;

    std::vector<std::filesystem::path> widgetRoots() override { return roots(); }
    const Values& widgetContext() override
    {
        m_context = context();
        return m_context;
    }
    bool widgetEnabled(const std::string& id) override { return isEnabled(id); }
    bool widgetTrusted(const std::string& id) override { return isTrusted(id); }
    std::function<bool(const std::string& id)> widgetEnabledRule() override
    {
        if (enabledRule)
            return enabledRule();
        return [this](const std::string& id) { return isEnabled(id); };
    }
    spec::WidgetChooser::Fallback fallbackWidget() override { return fallback(); }
    std::vector<std::string> widgetOrder() override { return order(); }
    std::set<std::string> switchableWidgets() override { return switchable(); }
    KeyPair switchingKeys() override { return switchKeys(); }
    void widgetsReloaded() override { onReload(); }
    void openWidgetSettings(const std::string& id) override { openSettings(id); }
    void logWidgetUsage(const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields) override
    {
        log(id, event, fields);
    }
    bool pressCanBeWithheld() override { return canSwallow(); }
    bool islandHasKeyboard() override { return hasKeyboard(); }
    bool islandFieldHasText() override { return fieldHasText(); }
    void giveIslandKeyboard() override { takeKeyboard(); }
    std::shared_ptr<agents::AgentConnection> connectAgent(const std::string& id) override { return makeAgent(id); }
    QCoro::Task<widgets::ScreenContext> describeScreen(bool wantsImage) override
    {
        if (!screenContext)
            co_return widgets::ScreenContext{};
        co_return co_await screenContext(wantsImage);
    }

    QPointer<widgets::WidgetRuntime> runtime;

private:
    Values m_context; // the last answer, which the runtime holds by reference
};

// Desktop services for a runtime under test: each a replaceable function that does nothing and
// fails by default. Given to the runtime with setServices (it shares them).
struct RuntimeServicesStub final : widgets::RuntimeServices {
    std::function<bool(const std::string& text)> copyText = [](const std::string&) { return false; };
    std::function<bool(const QByteArray& png)> copyImage = [](const QByteArray&) { return false; };
    app::ImageStore* imageStore = nullptr;
    std::function<bool(const std::string& app)> activate = [](const std::string&) { return false; };
    std::function<void(const std::string& app)> sendPaste = [](const std::string&) {};
    std::function<bool(const std::string& url)> openURL = [](const std::string&) { return false; };
    // openURL when unset.
    std::function<bool(const std::string& url)> openOwnURL;
    // Why an address was not opened, as the platform says it.
    std::string openError;
    std::function<std::uint64_t()> clipboardChangeCount = [] { return std::uint64_t{0}; };
    std::function<std::vector<spec::AppEntry>()> applications = [] { return std::vector<spec::AppEntry>{}; };
    std::function<bool(const std::string& app)> launch = [](const std::string&) { return false; };
    // No folder watch when unset.
    std::function<std::unique_ptr<platform::FolderWatcher>()> makeFolderWatcher;

    bool setClipboardText(const std::string& text) override { return copyText(text); }
    bool setClipboardImage(const QByteArray& png) override { return copyImage(png); }
    std::uint64_t clipboardChanges() override { return clipboardChangeCount(); }
    app::ImageStore* images() override { return imageStore; }
    bool activateApp(const std::string& app) override { return activate(app); }
    void pasteInto(const std::string& app) override { sendPaste(app); }
    bool openAddress(const std::string& url, std::string* error) override { return refused(openURL(url), error); }
    bool openOwnAddress(const std::string& url, std::string* error) override
    {
        return refused(openOwnURL ? openOwnURL(url) : openURL(url), error);
    }
    std::vector<spec::AppEntry> installedApplications() override { return applications(); }
    bool launchApp(const std::string& app) override { return launch(app); }
    std::unique_ptr<platform::FolderWatcher> newFolderWatcher() override
    {
        return makeFolderWatcher ? makeFolderWatcher() : nullptr;
    }

private:
    bool refused(bool opened, std::string* error) const
    {
        if (!opened && error)
            *error = openError;
        return opened;
    }
};

} // namespace tessellon::testing
