// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/ToolRequests.h"

#include "IslandSpec/SpecError.h"
#include "Platform/ReplyFiles.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QTimer>

#include <variant>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

const QString prefix = QStringLiteral("sh.tessellon.app.");

std::optional<std::string> value(const ToolRequests::UserInfo& userInfo, const char* key)
{
    const auto found = userInfo.constFind(QLatin1String(key));
    if (found == userInfo.constEnd())
        return std::nullopt;
    return found->toStdString();
}

// A reply path that is not a fresh reply name in our private folder is never written to; the
// request carrying it is not from our tool server and is ignored whole.
bool acceptableReply(const std::optional<std::string>& reply)
{
    if (!reply)
        return true;
    const auto folder = platform::privateRuntimeFolder();
    return folder && platform::ReplyFiles::isReplyPath(*reply, *folder);
}

void answer(const std::optional<std::string>& reply, const JSONValue& members)
{
    // A reply that cannot be written is the requester's time-out.
    if (reply)
        platform::ReplyFiles::write(*reply, members);
}

std::string notLoaded(const std::string& id)
{
    return "No widget called " + id + " is loaded in Tessellon; run check_widget on its folder.";
}

// Why a widget that was asked for is not on the island, or none when it is.
std::optional<std::string> notShown(WidgetRuntime& runtime, const std::string& id, const std::optional<std::string>& state, bool opened)
{
    const auto widget = runtime.widgets().find(id);
    if (widget == runtime.widgets().end())
        return notLoaded(id);
    if (state && !widget->second.spec.states.count(*state))
        return id + " has no state " + *state + ".";
    const auto& active = runtime.active();
    if (!opened || !active || active->id != id || (state && active->state != *state))
        return id + " could not be shown on the island.";
    return std::nullopt;
}

} // namespace

ToolRequests::ToolRequests(WidgetController& controller, platform::Notifications& notifications, QObject* parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_notifications(notifications)
{
}

void ToolRequests::start()
{
    for (const char* request : {"openWidget", "showPanel", "runCommand", "previewWidget"})
        m_notifications.observe(prefix + QLatin1String(request));
    connect(&m_notifications, &platform::Notifications::received, this, &ToolRequests::handle, Qt::UniqueConnection);
}

void ToolRequests::handle(const QString& name, const UserInfo& userInfo)
{
    if (!m_controller || !name.startsWith(prefix))
        return;
    const QString request = name.mid(prefix.size());
    if (request == QLatin1String("openWidget"))
        openWidget(userInfo);
    else if (request == QLatin1String("showPanel"))
        showPanel(userInfo);
    else if (request == QLatin1String("runCommand"))
        runCommand(userInfo);
    else if (request == QLatin1String("previewWidget"))
        previewWidget(userInfo);
}

void ToolRequests::endChat(const UserInfo& userInfo, const std::string& id)
{
    // The agent asks for this when what it opened takes care of the user's request.
    const auto from = value(userInfo, "from");
    if (value(userInfo, "closeChat") == "true" && from && *from != id)
        m_controller->runtime().endTask(*from);
}

void ToolRequests::openWidget(const UserInfo& userInfo)
{
    const auto id = value(userInfo, "id");
    const auto reply = value(userInfo, "reply");
    if (!id || !acceptableReply(reply))
        return;
    auto& runtime = m_controller->runtime();
    WidgetRuntime::Opening how;
    how.state = value(userInfo, "state");
    const bool opened = runtime.open(*id, how);
    // Only a widget that really came up takes over from the chat; otherwise the agent's reply
    // stays and the agent hears why.
    if (const auto problem = notShown(runtime, *id, how.state, opened)) {
        answer(reply, JSONValue::object({{"ok", false}, {"message", *problem}}));
        return;
    }
    endChat(userInfo, *id);
    runtime.takeKeyboard();
    answer(reply, JSONValue::object({{"ok", true}}));
}

void ToolRequests::showPanel(const UserInfo& userInfo)
{
    const auto from = value(userInfo, "from");
    const auto panel = value(userInfo, "panel");
    if (!from || !panel)
        return;
    auto parsed = JSONValue::parse(*panel);
    if (!parsed)
        return;
    m_controller->runtime().deliver(*from, {{"panel", std::move(*parsed)}}, std::nullopt);
}

void ToolRequests::runCommand(const UserInfo& userInfo)
{
    const auto id = value(userInfo, "id");
    const auto command = value(userInfo, "command");
    const auto reply = value(userInfo, "reply");
    if (!id || !command || !reply || !acceptableReply(reply))
        return;
    JSONValue::Object given;
    if (const auto text = value(userInfo, "inputs"))
        if (auto parsed = JSONValue::parse(*text); parsed && parsed->object())
            given = *parsed->object();
    auto& runtime = m_controller->runtime();
    runtime.reloadIfChanged(true);

    // Checked again here: the widget may have changed since the tool server looked, and the
    // request may not come from a tool server at all.
    JSONValue::Object inputs;
    if (const auto widget = runtime.widgets().find(*id); widget != runtime.widgets().end()) {
        const auto checked = widget->second.spec.inputs(*command, JSONValue(given));
        if (const auto* problem = std::get_if<spec::InputProblem>(&checked)) {
            answer(reply, JSONValue::object({{"ok", false}, {"message", problem->description}}));
            return;
        }
        const auto& values = std::get<spec::CommandSpec::Values>(checked);
        inputs = JSONValue::Object(values.begin(), values.end());
    }
    std::optional<bool> stay;
    if (const auto text = value(userInfo, "stay"))
        stay = *text == "true";
    std::optional<std::string> chatToEnd;
    if (const auto from = value(userInfo, "from"); from && *from != *id && value(userInfo, "closeChat") == "true")
        chatToEnd = from;
    finishCommand(*id, *command, std::move(inputs), stay, std::move(chatToEnd), *reply);
}

QCoro::Task<> ToolRequests::finishCommand(std::string id, std::string command, JSONValue::Object inputs, std::optional<bool> stay,
                                          std::optional<std::string> chatToEnd, std::string reply)
{
    QPointer<WidgetController> controller = m_controller;
    const auto outcome = co_await controller->runtime().runCommand(id, command, std::move(inputs), stay);
    if (!controller)
        co_return;
    if (chatToEnd)
        controller->runtime().endTask(*chatToEnd);
    answer(reply, JSONValue::object({{"ok", outcome.ok}, {"message", outcome.message}}));
}

void ToolRequests::previewWidget(const UserInfo& userInfo)
{
    const auto id = value(userInfo, "id");
    const auto reply = value(userInfo, "reply");
    if (!id || !acceptableReply(reply))
        return;
    auto& runtime = m_controller->runtime();
    runtime.reloadIfChanged(true);
    WidgetRuntime::Opening how;
    how.state = value(userInfo, "state");
    how.preview = true;
    how.asTask = false;
    const bool opened = runtime.open(*id, how);
    // A picture of whatever else shows would pass for this widget's.
    if (const auto problem = notShown(runtime, *id, how.state, opened)) {
        answer(reply, JSONValue::object({{"message", *problem}}));
        return;
    }
    m_controller->setPreviewID(*id);
    if (!reply)
        return;
    QTimer::singleShot(previewWait, this, [this, id = *id, path = *reply] { answerPreview(id, path); });
}

void ToolRequests::answerPreview(const std::string& id, const std::string& reply)
{
    if (!m_controller)
        return;
    const auto& active = m_controller->runtime().active();
    if (!active || active->id != id) {
        answer(reply, JSONValue::object({{"message", id + " left the island before its picture was taken."}}));
        return;
    }
    const auto png = captureIsland();
    if (!png || png->isEmpty()) {
        answer(reply, JSONValue::object({{"message", std::string("Couldn't take a picture of the island.")}}));
        return;
    }
    answer(reply, JSONValue::object({{"png", png->toBase64().toStdString()}}));
}

} // namespace tessellon::widgets

#include "moc_ToolRequests.cpp"
