// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Notifications.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tessellon::widgets {

class WidgetController;

// The running application's side of the tool server's requests: opening a widget, running one of
// its commands, previewing a state and showing a panel in a chat. Requests arrive as
// notifications "sh.tessellon.app.<request>" from processes of the same user; answers go into
// the reply file the request names, which must be a fresh reply name in the private runtime
// folder (any other path makes the whole request be ignored). Main thread only.
class ToolRequests : public QObject {
    Q_OBJECT

public:
    using UserInfo = platform::Notifications::UserInfo;

    ToolRequests(WidgetController& controller, platform::Notifications& notifications, QObject* parent = nullptr);

    // Starts observing the four requests.
    void start();

    // Filled by the shell: a PNG picture of the island's region, none when it cannot be taken.
    std::function<std::optional<QByteArray>()> captureIsland = [] { return std::optional<QByteArray>(); };
    // How long a preview shows before its picture is taken.
    std::chrono::milliseconds previewWait{1500};

    // Carries out one request; `name` is the full notification name.
    void handle(const QString& name, const UserInfo& userInfo);

private:
    void openWidget(const UserInfo& userInfo);
    void showPanel(const UserInfo& userInfo);
    void runCommand(const UserInfo& userInfo);
    void previewWidget(const UserInfo& userInfo);
    QCoro::Task<> finishCommand(std::string id, std::string command, core::JSONValue::Object inputs, std::optional<bool> stay,
                                std::optional<std::string> chatToEnd, std::string reply);
    void answerPreview(const std::string& id, const std::string& reply);
    void endChat(const UserInfo& userInfo, const std::string& id);

    QPointer<WidgetController> m_controller;
    platform::Notifications& m_notifications;
};

} // namespace tessellon::widgets
