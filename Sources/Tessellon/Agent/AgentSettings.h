// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentConnection.h"
#include "Agents/AgentInfo.h"
#include "Agents/AgentModel.h"
#include "Agents/KnownAgents.h"
#include "Agents/ShellPath.h"
#include "IslandSpec/IdeasSchedule.h"
#include "Tessellon/Base/FeedbackRequest.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// Everything the application keeps about the user's coding agent: which agents are installed, the
// one chosen, its model and working folder, whether the chat may send a picture of the front
// window, how often ideas are looked for; and the factory of every agent connection.
//
// Main thread only. Each property's change signal is emitted after the value is stored, on every
// assignment. Detection and model fetches run in the background and publish on the main thread.
class AgentSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<tessellon::agents::AgentInfo> detected READ detected NOTIFY detectedChanged)
    Q_PROPERTY(std::vector<tessellon::agents::KnownAgent> notInstalled READ notInstalled NOTIFY notInstalledChanged)
    Q_PROPERTY(bool detecting READ detecting NOTIFY detectingChanged)
    Q_PROPERTY(std::optional<std::string> selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(QString directory READ directory WRITE setDirectory NOTIFY directoryChanged)
    Q_PROPERTY(bool sendsScreenshot READ sendsScreenshot WRITE setSendsScreenshot NOTIFY sendsScreenshotChanged)
    Q_PROPERTY(tessellon::spec::IdeasSchedule ideasSchedule READ ideasSchedule WRITE setIdeasSchedule NOTIFY
            ideasScheduleChanged)
    Q_PROPERTY(ModelLists models READ models WRITE setModels NOTIFY modelsChanged)
    Q_PROPERTY(bool loadingModels READ loadingModels NOTIFY loadingModelsChanged)
    Q_PROPERTY(Texts modelProblems READ modelProblems NOTIFY modelProblemsChanged)
    Q_PROPERTY(Texts pickedModels READ pickedModels WRITE setPickedModels NOTIFY pickedModelsChanged)
    Q_PROPERTY(bool pretendsNoneInstalled READ pretendsNoneInstalled WRITE setPretendsNoneInstalled NOTIFY
            pretendsNoneInstalledChanged)

public:
    // Agent identifier to the models it offered.
    using ModelLists = std::map<std::string, std::vector<agents::AgentModel>>;
    // Agent identifier to a text.
    using Texts = std::map<std::string, std::string>;

    // What the settings take from the machine they run on.
    struct Host {
        agents::ShellProbe shell;              // how detection asks the login shell for its search path
        std::optional<std::string> executable; // the tool server's program; none when unknown
        std::string temporaryFolder;           // where the review of a shared widget runs
        // Variables every tool-server entry carries, so the tool server finds this application
        // whatever its host passes on.
        std::vector<std::pair<std::string, std::string>> serverEnvironment;

        // The current user's login shell, this executable, the per-user temporary folder and the
        // session's runtime folder and bus.
        static Host current();
    };

    // Reads the stored choices; writes nothing and starts no detection.
    explicit AgentSettings(platform::Defaults& defaults, QObject* parent = nullptr);
    AgentSettings(platform::Defaults& defaults, Host host, QObject* parent = nullptr);
    ~AgentSettings() override;

    // The real path of the running executable (/proc/self/exe); none when it cannot be read.
    static std::optional<std::string> ownExecutable();

    // The context of a chat whose caller gives none.
    static const std::string& defaultChatContext();

    const std::vector<agents::AgentInfo>& detected() const { return m_detected; }
    const std::vector<agents::KnownAgent>& notInstalled() const { return m_notInstalled; }
    bool detecting() const { return m_detecting; }

    // "none" means the user chose no agent; absent when the user never chose.
    const std::optional<std::string>& selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<std::string> id);
    const QString& directory() const { return m_directory; }
    void setDirectory(const QString& directory);
    bool sendsScreenshot() const { return m_sendsScreenshot; }
    void setSendsScreenshot(bool sends);
    spec::IdeasSchedule ideasSchedule() const { return m_ideasSchedule; }
    void setIdeasSchedule(spec::IdeasSchedule schedule);
    const ModelLists& models() const { return m_models; }
    void setModels(ModelLists models);
    bool loadingModels() const { return m_loadingModels; }
    const Texts& modelProblems() const { return m_modelProblems; }
    const Texts& pickedModels() const { return m_pickedModels; }
    void setPickedModels(Texts picked);
    bool pretendsNoneInstalled() const { return m_pretendsNoneInstalled; }
    void setPretendsNoneInstalled(bool pretends);

    // Called after the chosen agent, the working folder or the picked models changed, and after
    // every published detection.
    void setOnChange(std::function<void()> onChange);

    // The agent connections are made for: the stored choice when it is installed, else the first
    // installed agent; none when the user chose "none" or nothing is installed.
    std::optional<agents::AgentInfo> selected() const;

    // Looks for the installed agents in the background and returns at once. When detections
    // overlap, only the newest publishes.
    void detect();

    // Fetches the selected agent's models in the background and returns at once. A call while a
    // fetch runs is remembered when another agent has been selected meanwhile.
    void loadModels();

    // Lets the user pick the working folder in a modal folder dialog.
    void chooseDirectory();

    // The feedback form's request for an agent that is not supported.
    FeedbackRequest missingAgentRequest() const;

    // A chat: the island's (with its conversation) or the widget editor's (with its folder and
    // context). Nothing when no agent is selected. Without `approves`, every permission the agent
    // asks for is refused.
    std::unique_ptr<agents::AgentConnection> connect(const std::optional<QString>& directory = std::nullopt,
        const std::optional<std::string>& context = std::nullopt,
        const std::optional<std::string>& conversation = std::nullopt, bool approves = true) const;

    // The review of a shared widget: no tools at all. Only Claude Code is used for it.
    std::unique_ptr<agents::AgentConnection> readOnlyConnection(const std::string& context) const;

    // An idea run: the explore tools only. Nothing without the executable to serve them.
    std::unique_ptr<agents::AgentConnection> exploreConnection(
        const std::string& run, const QString& directory, const std::string& context) const;

signals:
    void detectedChanged();
    void notInstalledChanged();
    void detectingChanged();
    void selectedIDChanged();
    void directoryChanged();
    void sendsScreenshotChanged();
    void ideasScheduleChanged();
    void modelsChanged();
    void loadingModelsChanged();
    void modelProblemsChanged();
    void pickedModelsChanged();
    void pretendsNoneInstalledChanged();

private:
    struct Detection {
        std::string path;
        std::vector<agents::KnownAgent> known;
    };

    void publish(Detection detection);
    void setDetecting(bool detecting);
    void setLoadingModels(bool loading);
    void setModelProblem(const std::string& agentID, std::optional<std::string> problem);
    void finishLoadingModels(const agents::AgentInfo& agent, std::vector<agents::AgentModel> offered,
        std::optional<std::string> failure);
    std::map<std::string, std::string> environment() const;
    std::string workingFolder(const QString& directory) const;
    std::optional<std::string> pickedModel(const std::string& agentID) const;
    std::optional<core::JSONValue> toolServer(
        const std::vector<std::string>& arguments, std::optional<std::pair<std::string, std::string>> variable) const;

    platform::Defaults& m_defaults;
    Host m_host;

    std::vector<agents::AgentInfo> m_detected;
    std::vector<agents::KnownAgent> m_notInstalled;
    bool m_detecting = false;
    std::string m_path;
    std::function<void()> m_onChange = [] {};
    std::optional<std::string> m_selectedID;
    QString m_directory;
    bool m_sendsScreenshot = true;
    spec::IdeasSchedule m_ideasSchedule = spec::IdeasSchedule::Kind::daily;
    ModelLists m_models;
    bool m_loadingModels = false;
    Texts m_modelProblems;
    Texts m_pickedModels;
    bool m_pretendsNoneInstalled = false;

    std::uint64_t m_detection = 0; // the newest detection; older results are dropped
    std::unique_ptr<agents::AgentConnection> m_modelConnection;
    bool m_modelsAskedMeanwhile = false;
};

} // namespace tessellon::app
