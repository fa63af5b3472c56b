// SPDX-License-Identifier: MIT
#include "Tessellon/Agent/AgentSettings.h"

#include "Agents/MCPSetup.h"
#include "Platform/Defaults.h"
#include "Platform/ReplyFiles.h"
#include "Tessellon/Base/HandOff.h"

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFuture>
#include <QLoggingCategory>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <filesystem>
#include <system_error>
#include <variant>

Q_LOGGING_CATEGORY(lcAgentSettings, "sh.tessellon.app.agents")

namespace tessellon::app {

using agents::AgentConnection;
using agents::AgentInfo;
using agents::AgentModel;
using core::JSONValue;

namespace {

const QString agentKey = QStringLiteral("agent");
const QString directoryKey = QStringLiteral("agentDirectory");
const QString screenshotKey = QStringLiteral("agentScreenshot");
const QString scheduleKey = QStringLiteral("ideasSchedule");
const QString modelListsKey = QStringLiteral("agentModelLists");
const QString pickedModelsKey = QStringLiteral("agentModels");
const QString noAgentsKey = QStringLiteral("debug.noAgents");

constexpr const char* serverName = "tessellon";

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The stored lists: one JSON object of agent identifier to models; anything else reads as none.
AgentSettings::ModelLists decodeModelLists(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto parsed = JSONValue::parse(text->toStdString());
    const JSONValue::Object* object = parsed ? parsed->object() : nullptr;
    if (!object) {
        qCWarning(lcAgentSettings) << "stored model lists are not a JSON object; using none";
        return {};
    }
    AgentSettings::ModelLists lists;
    for (const auto& [agent, list] : *object) {
        const JSONValue::Array* elements = list.array();
        if (!elements) {
            qCWarning(lcAgentSettings) << "stored model lists hold a list that is not an array; using none";
            return {};
        }
        std::vector<AgentModel> models;
        for (const auto& element : *elements) {
            auto model = AgentModel::fromJSON(element);
            if (!model) {
                qCWarning(lcAgentSettings) << "stored model lists hold a model without id or name; using none";
                return {};
            }
            models.push_back(std::move(*model));
        }
        lists.emplace(agent, std::move(models));
    }
    return lists;
}

AgentSettings::Texts decodeTexts(const std::optional<JSONValue>& value)
{
    const JSONValue::Object* object = value ? value->object() : nullptr;
    if (!object)
        return {};
    AgentSettings::Texts texts;
    for (const auto& [key, member] : *object) {
        if (!member.string()) {
            qCWarning(lcAgentSettings) << "stored picked models hold a value that is not text; using none";
            return {};
        }
        texts.emplace(key, *member.string());
    }
    return texts;
}

JSONValue claudeOptions(bool allowsOwnTools)
{
    JSONValue::Object options{
        {"tools", JSONValue::Array{}},
        {"settingSources", JSONValue::Array{}},
        {"strictMcpConfig", true},
    };
    if (allowsOwnTools)
        options.emplace("allowedTools", JSONValue::array({"mcp__tessellon"}));
    return JSONValue::object({{"claudeCode", JSONValue::object({{"options", JSONValue(std::move(options))}})}});
}

} // namespace

AgentSettings::Host AgentSettings::Host::current()
{
    const auto privateFolder = platform::privateRuntimeFolder();
    return {
        .shell = agents::ShellProbe::forCurrentUser(),
        .executable = ownExecutable(),
        .temporaryFolder = privateFolder ? privateFolder->string() : QDir::tempPath().toStdString(),
        .serverEnvironment = agents::toolServerEnvironment(),
    };
}

AgentSettings::AgentSettings(platform::Defaults& defaults, QObject* parent)
    : AgentSettings(defaults, Host::current(), parent)
{
}

AgentSettings::AgentSettings(platform::Defaults& defaults, Host host, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_host(std::move(host))
{
    if (const auto stored = m_defaults.string(agentKey))
        m_selectedID = stored->toStdString();
    // An empty path names no folder; the child would silently run in ours.
    const auto folder = m_defaults.string(directoryKey);
    m_directory = folder && !folder->isEmpty() ? *folder : QDir::homePath();
    m_sendsScreenshot = m_defaults.boolValue(screenshotKey, true);
    if (const auto stored = m_defaults.string(scheduleKey)) {
        if (const auto schedule = spec::IdeasSchedule::fromRawValue(stored->toStdString()))
            m_ideasSchedule = *schedule;
    }
    m_models = decodeModelLists(m_defaults.string(modelListsKey));
    m_pickedModels = decodeTexts(m_defaults.json(pickedModelsKey));
    m_pretendsNoneInstalled = m_defaults.boolValue(noAgentsKey, false);
}

AgentSettings::~AgentSettings() = default;

std::optional<std::string> AgentSettings::ownExecutable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path.string();
}

const std::string& AgentSettings::defaultChatContext()
{
    static const std::string text =
        "[Tessellon] This message comes from Tessellon, a Linux desktop app that shows a small panel at the top of "
        "the screen. The user typed it there, and your reply is shown in that small panel. You have all your usual "
        "tools and can act on the user's machine; the tessellon MCP tools also let you see and use the screen "
        "(screenshot, read_screen, click, type, press_key, open) and work with Tessellon's widgets, listed with the "
        "first message.\n"
        "\n"
        "Handle each request with the first of these that applies:\n"
        "1. A widget fits: run its command with run_widget_command (e.g. start a timer; stay: false for one-offs like "
        "pausing music), or open it with open_widget if it just shows the thing. Pass close_chat: true when the "
        "widget takes care of the request; your reply is then not shown. Don't do it by hand.\n"
        "2. It has to keep running after this chat (a timer, a countdown, watching something) and no widget does it: "
        "don't start a background job the user can't see or stop. Build a widget for it yourself, right away: "
        "create_widget, read widget_docs, write its files, run check_widget until it's valid (not preview_widget: it "
        "would cover this chat), give it a description and commands with phrases, then run the command that does "
        "what the user asked (start the 5-minute timer) with close_chat: true.\n"
        "3. Otherwise do it yourself. If the answer is several items, things the user might act on, or numbers, show "
        "it with show_widget (a list with buttons that reply to you, bars, a progress bar) and keep your text to one "
        "line; e.g. for disk usage, a list of the biggest folders with sizes and a \"Clean up\" reply button on "
        "each. Anything else: short plain text, no tables or long code unless asked.\n"
        "4. After doing it yourself, if the user will likely ask again (a recurring check, a status to keep an eye "
        "on, a repeated action), end with one short line offering to build a widget; if they say yes, build it the "
        "same way, using what you learned doing it.\n"
        "\n"
        "The message below says what the user has in front of them, and the first one may come with a screenshot "
        "of that window.";
    return text;
}

void AgentSettings::setSelectedID(std::optional<std::string> id)
{
    m_selectedID = std::move(id);
    if (m_selectedID)
        m_defaults.setString(agentKey, fromStd(*m_selectedID));
    else
        m_defaults.remove(agentKey);
    emit selectedIDChanged();
    m_onChange();
}

void AgentSettings::setDirectory(const QString& directory)
{
    m_directory = directory;
    m_defaults.setString(directoryKey, m_directory);
    emit directoryChanged();
    m_onChange();
}

void AgentSettings::setSendsScreenshot(bool sends)
{
    m_sendsScreenshot = sends;
    m_defaults.setBool(screenshotKey, sends);
    emit sendsScreenshotChanged();
}

void AgentSettings::setIdeasSchedule(spec::IdeasSchedule schedule)
{
    m_ideasSchedule = schedule;
    m_defaults.setString(scheduleKey, fromStd(std::string(schedule.rawValue())));
    emit ideasScheduleChanged();
}

void AgentSettings::setModels(ModelLists models)
{
    m_models = std::move(models);
    JSONValue::Object object;
    for (const auto& [agent, list] : m_models) {
        JSONValue::Array elements;
        for (const auto& model : list)
            elements.push_back(model.toJSON());
        object.emplace(agent, std::move(elements));
    }
    if (const auto text = JSONValue(std::move(object)).write())
        m_defaults.setString(modelListsKey, fromStd(*text));
    else
        m_defaults.remove(modelListsKey);
    emit modelsChanged();
}

void AgentSettings::setPickedModels(Texts picked)
{
    m_pickedModels = std::move(picked);
    JSONValue::Object object;
    for (const auto& [agent, model] : m_pickedModels)
        object.emplace(agent, model);
    m_defaults.setJSON(pickedModelsKey, JSONValue(std::move(object)));
    emit pickedModelsChanged();
    m_onChange();
}

void AgentSettings::setPretendsNoneInstalled(bool pretends)
{
    m_pretendsNoneInstalled = pretends;
    m_defaults.setBool(noAgentsKey, pretends);
    emit pretendsNoneInstalledChanged();
    detect();
}

void AgentSettings::setOnChange(std::function<void()> onChange)
{
    m_onChange = onChange ? std::move(onChange) : [] {};
}

std::optional<AgentInfo> AgentSettings::selected() const
{
    if (m_selectedID == "none" || m_detected.empty())
        return std::nullopt;
    for (const auto& agent : m_detected) {
        if (m_selectedID && agent.id == *m_selectedID)
            return agent;
    }
    return m_detected.front();
}

void AgentSettings::detect()
{
    const std::uint64_t generation = ++m_detection;
    setDetecting(true);
    auto search = QtConcurrent::run([probe = m_host.shell] {
        Detection detection;
        detection.path = agents::loginShellPath(probe);
        detection.known = agents::knownAgents(
            [&](std::string_view program) { return agents::isInstalled(program, detection.path); });
        return detection;
    });
    // The settings may be gone before the search ends; then nothing is delivered.
    handOff(std::move(search), this, [this, generation](Detection detection) {
        // A detection that a newer one overtook would publish an outdated search path and list.
        if (generation == m_detection)
            publish(std::move(detection));
    });
}

void AgentSettings::publish(Detection detection)
{
    // Handed to each child; the process environment is never changed while threads run.
    m_path = std::move(detection.path);
    if (m_pretendsNoneInstalled)
        detection.known = agents::knownAgents([](std::string_view) { return false; });
    m_detected.clear();
    m_notInstalled.clear();
    for (auto& known : detection.known) {
        if (known.installGuide)
            m_notInstalled.push_back(std::move(known));
        else
            m_detected.push_back(std::move(known.agent));
    }
    emit detectedChanged();
    emit notInstalledChanged();
    setDetecting(false);
    m_onChange();
}

void AgentSettings::setDetecting(bool detecting)
{
    m_detecting = detecting;
    emit detectingChanged();
}

void AgentSettings::setLoadingModels(bool loading)
{
    m_loadingModels = loading;
    emit loadingModelsChanged();
}

void AgentSettings::setModelProblem(const std::string& agentID, std::optional<std::string> problem)
{
    if (problem)
        m_modelProblems.insert_or_assign(agentID, std::move(*problem));
    else
        m_modelProblems.erase(agentID);
    emit modelProblemsChanged();
}

void AgentSettings::loadModels()
{
    const auto agent = selected();
    if (!agent)
        return;
    if (m_loadingModels) {
        // Without this, a list asked for right after picking another agent would never load.
        m_modelsAskedMeanwhile = true;
        return;
    }
    m_modelsAskedMeanwhile = false;
    setLoadingModels(true);
    m_modelConnection = std::make_unique<AgentConnection>(AgentConnection::Configuration{
        .agent = *agent,
        .directory = workingFolder(m_directory),
        .environment = environment(),
        .context = {},
        .mcpServers = {},
        .model = std::nullopt,
        .allowsTools = true,
        .sessionMeta = std::nullopt,
        .limits = {},
    });
    // The failure travels as a value: the hand-off must not rethrow on the main thread.
    using Answer = std::variant<std::vector<AgentModel>, std::string>;
    auto answer = m_modelConnection->availableModels().then(QtFuture::Launch::Sync, [](QFuture<std::vector<AgentModel>> models) -> Answer {
        try {
            return models.result();
        } catch (const AgentConnection::Failure& failure) {
            return failure.description();
        } catch (const std::exception& failure) {
            return std::string(failure.what());
        }
    });
    handOff(std::move(answer), this, [this, agent = *agent](Answer reply) {
        if (auto* models = std::get_if<std::vector<AgentModel>>(&reply))
            finishLoadingModels(agent, std::move(*models), std::nullopt);
        else
            finishLoadingModels(agent, {}, std::get<std::string>(std::move(reply)));
    });
}

void AgentSettings::finishLoadingModels(
    const AgentInfo& agent, std::vector<AgentModel> offered, std::optional<std::string> failure)
{
    if (failure) {
        setModelProblem(agent.id, agent.name + " didn't start a session: " + *failure);
    } else if (offered.empty()) {
        setModelProblem(agent.id, agent.name + " doesn't offer a model choice.");
    } else {
        auto lists = m_models;
        lists.insert_or_assign(agent.id, std::move(offered));
        setModels(std::move(lists));
        setModelProblem(agent.id, std::nullopt);
    }
    if (auto connection = std::move(m_modelConnection))
        connection->close();
    setLoadingModels(false);

    const auto now = selected();
    if (std::exchange(m_modelsAskedMeanwhile, false) && now && now->id != agent.id)
        loadModels();
}

void AgentSettings::chooseDirectory()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setDirectory(m_directory);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty() && !chosen.front().isEmpty())
        setDirectory(chosen.front());
}

FeedbackRequest AgentSettings::missingAgentRequest() const
{
    QStringList found;
    for (const auto& agent : m_detected)
        found.append(fromStd(agent.id));
    return {
        .title = QStringLiteral("Request an agent"),
        .detail = QStringLiteral("Which coding agent do you use? We'll email you when Tessellon works with it."),
        .placeholder = QStringLiteral("Its name, or a link to it"),
        .prefill = QStringLiteral("Add this agent: "),
        .emailPrompt = QStringLiteral("Your email, so we can tell you when it's added"),
        .requiresEmail = true,
        .context = QStringLiteral("Agents found: ")
            + (found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "))),
    };
}

std::map<std::string, std::string> AgentSettings::environment() const
{
    // Before the first detection the inherited search path is better than none.
    if (m_path.empty())
        return {};
    return {{"PATH", m_path}};
}

std::string AgentSettings::workingFolder(const QString& directory) const
{
    // A folder that was moved or deleted since it was chosen; some agents refuse a missing "cwd".
    if (!directory.isEmpty() && QFileInfo(directory).isDir())
        return directory.toStdString();
    qCInfo(lcAgentSettings) << "the agent's folder" << directory << "does not exist; using the home folder";
    return QDir::homePath().toStdString();
}

std::optional<std::string> AgentSettings::pickedModel(const std::string& agentID) const
{
    const auto picked = m_pickedModels.find(agentID);
    if (picked == m_pickedModels.end())
        return std::nullopt;
    return picked->second;
}

std::optional<JSONValue> AgentSettings::toolServer(
    const std::vector<std::string>& arguments, std::optional<std::pair<std::string, std::string>> variable) const
{
    if (!m_host.executable)
        return std::nullopt;
    JSONValue::Array args(arguments.begin(), arguments.end());
    JSONValue::Array env;
    if (variable)
        env.push_back(JSONValue::object({{"name", variable->first}, {"value", variable->second}}));
    // Agents that filter the environment would leave the tool server without the session's bus
    // and runtime folder, and so without a way to reach this application.
    for (const auto& [name, value] : m_host.serverEnvironment)
        env.push_back(JSONValue::object({{"name", name}, {"value", value}}));
    return JSONValue::object({
        {"name", serverName},
        {"command", *m_host.executable},
        {"args", std::move(args)},
        {"env", std::move(env)},
    });
}

std::unique_ptr<AgentConnection> AgentSettings::connect(const std::optional<QString>& directory,
    const std::optional<std::string>& context, const std::optional<std::string>& conversation, bool approves) const
{
    const auto agent = selected();
    if (!agent)
        return nullptr;
    std::optional<std::pair<std::string, std::string>> variable;
    if (conversation)
        variable.emplace("TESSELLON_CONVERSATION", *conversation);
    std::vector<JSONValue> servers;
    if (auto server = toolServer({"mcp"}, std::move(variable)))
        servers.push_back(std::move(*server));
    return std::make_unique<AgentConnection>(AgentConnection::Configuration{
        .agent = *agent,
        .directory = workingFolder(directory.value_or(m_directory)),
        .environment = environment(),
        .context = context.value_or(defaultChatContext()),
        .mcpServers = std::move(servers),
        .model = pickedModel(agent->id),
        .allowsTools = approves,
        .sessionMeta = std::nullopt,
        .limits = {},
    });
}

std::unique_ptr<AgentConnection> AgentSettings::readOnlyConnection(const std::string& context) const
{
    const auto agent = selected();
    if (!agent || agent->id != "claude")
        return nullptr;
    return std::make_unique<AgentConnection>(AgentConnection::Configuration{
        .agent = *agent,
        .directory = m_host.temporaryFolder,
        .environment = environment(),
        .context = context,
        .mcpServers = {},
        .model = pickedModel(agent->id),
        .allowsTools = false,
        .sessionMeta = claudeOptions(false),
        .limits = {},
    });
}

std::unique_ptr<AgentConnection> AgentSettings::exploreConnection(
    const std::string& run, const QString& directory, const std::string& context) const
{
    const auto agent = selected();
    if (!agent)
        return nullptr;
    auto server = toolServer({"mcp", "--explore"}, std::pair<std::string, std::string>("TESSELLON_RUN", run));
    if (!server)
        return nullptr;
    std::optional<JSONValue> meta;
    if (agent->id == "claude")
        meta = claudeOptions(true);
    return std::make_unique<AgentConnection>(AgentConnection::Configuration{
        .agent = *agent,
        .directory = directory.toStdString(),
        .environment = environment(),
        .context = context,
        .mcpServers = {std::move(*server)},
        .model = pickedModel(agent->id),
        .allowsTools = false,
        .sessionMeta = std::move(meta),
        .limits = {},
    });
}

} // namespace tessellon::app

#include "moc_AgentSettings.cpp"
