// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/Conversation.h"
#include "IslandSpec/Idea.h"
#include "IslandSpec/SuggestionRun.h"
#include "IslandSpec/Suggestions.h"
#include "Platform/IdleInhibitor.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessellon::agents {
class AgentConnection;
struct AgentTurn;
}
namespace tessellon::platform {
class Defaults;
class Session;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class WidgetChat;

// The widget ideas: the runs in which the coding agent looks through the activity log (started
// by the user or, on a schedule, by the model itself), the ideas those runs stored, the draft
// chat of each idea, and the user's decision on an idea (accept its draft as a widget, or turn
// it down).
//
// Main thread only. The store of runs is read and written only on the model's own worker, one
// task after another, so that a read asked for after a write sees it; a read applies only while
// it is the latest asked for. The active time of the schedule's due check is computed on another
// worker with its own connection to the activity database, and also applies only while latest. A run streams on the main thread; everything an old run does after a
// newer one started (its updates, its end, its failure) is dropped. The look timer runs only
// while a look could be due: never while a run streams or while the check waits for the active
// time. Every change signal is emitted after the value is stored.
class SuggestionsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<tessellon::spec::SuggestionRun> runs READ runs NOTIFY runsChanged)
    Q_PROPERTY(qint64 ideasSeenAt READ ideasSeenAt NOTIFY ideasSeenAtChanged)
    Q_PROPERTY(tessellon::agents::Conversation conversation READ conversation NOTIFY conversationChanged)
    Q_PROPERTY(int newIdeas READ newIdeas NOTIFY newIdeasChanged)

public:
    // An open idea with the run that holds it.
    struct OpenIdea {
        std::string run;
        spec::Idea idea;
        friend bool operator==(const OpenIdea&, const OpenIdea&) = default;
    };

    // What an acceptance ended with: the widget's id, or why nothing was accepted, worded for the
    // user (after "Couldn't install it: ").
    struct Acceptance {
        std::string widget;
        std::optional<std::string> failure;
    };

    // A failed acceptance, worded for the user.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
        std::string description() const { return what(); }
    };

    // What the model takes from the machine. The defaults are the real ones.
    struct Host {
        // Milliseconds since 1970, UTC.
        std::function<std::int64_t()> now;
        // How often the look timer checks whether a look is due.
        std::chrono::milliseconds lookPeriod{300000};
        // The activity database the active time reads.
        std::filesystem::path database;
        // Sleep and wake; none: the computer never counts as asleep.
        platform::Session* session = nullptr;
        // Keeps the computer awake during a run; none: the run goes on without.
        platform::IdleInhibitor* inhibitor = nullptr;
        // Reads the runs of the store, on the model's worker; the store's own read when empty.
        std::function<std::vector<spec::SuggestionRun>(const spec::Suggestions&)> readRuns;
    };

    // Texts of the runs.
    static constexpr const char* noAgent = "Finding ideas needs an agent: pick one under Agent.";
    static constexpr const char* cannotStart = "Couldn't start a run: ";
    static constexpr const char* noTools = "Couldn't find tess in the app to give your agent its tools.";
    static constexpr const char* stopped = "Stopped.";
    static constexpr const char* keepAwakeReason = "Looking for widget ideas";
    static constexpr const char* nothingBuilt = "Nothing's been built yet.";
    // The user-defaults key of ideasSeenAt (seconds since 1970).
    static constexpr const char* seenKey = "ideasSeenAt";

    // Reads ideasSeenAt at once and starts reading the runs of `store`; starts no timer. `agents`
    // is what the draft chats connect through; it, `defaults` and the host's services must
    // outlive the model. Waits for the store's tasks under way when it goes.
    SuggestionsModel(spec::Suggestions store, AgentSettings& agents, platform::Defaults& defaults, Host host,
        QObject* parent = nullptr);
    ~SuggestionsModel() override;

    // The ideas prompt, the explore context and the draft chat's context.
    static const std::string& prompt();
    static const std::string& exploreContext();
    static const std::string& draftContext();

    const spec::Suggestions& store() const { return m_store; }
    // Newest run first, each with its ideas; none until the first read lands.
    const std::vector<spec::SuggestionRun>& runs() const { return m_runs; }
    // Whether a read of the runs has applied since the model was made.
    bool isLoaded() const { return m_loaded; }
    // Reads the runs from the store again, in the background (the ideas section does when it
    // comes into view); runsRead once it applies.
    void reloadRuns();
    // Milliseconds since 1970; the distant past when the user never saw the ideas.
    std::int64_t ideasSeenAt() const { return m_ideasSeenAt; }
    // The transcript of the current or last run.
    const agents::Conversation& conversation() const { return m_conversation; }

    // Schedule ----------------------------------------------------------------------------------

    // Called once, at launch: starts the look timer and follows sleep and wake. Checks nothing
    // at once; the first check comes one period later.
    void lookByItself(AgentSettings& agents);
    // The latest start of all runs; none without runs.
    std::optional<std::int64_t> lastLook() const;
    // Whether a due check waits for the active time.
    bool isChecking() const { return m_checking; }
    // Whether the computer said it goes to sleep and has not woken since.
    bool isAsleep() const { return m_asleep; }
    // Whether the look timer runs.
    bool isLookTimerActive() const { return m_lookTimer.isActive(); }

    // Seconds of recorded activity in the database from `since` (from the beginning when none)
    // until `now` (ms since 1970). 0 when the database cannot be opened or read. Any thread; opens
    // a connection of its own.
    static double activeTime(const std::filesystem::path& database, std::optional<std::int64_t> since, std::int64_t now);

    // Run ---------------------------------------------------------------------------------------

    // Starts a run and returns at once: the run is stored in the background, then streams on the
    // main thread. Does nothing while a run starts or streams.
    void find(AgentSettings& agents);
    // Ends the run in progress (harmlessly when none): closes its connection, lets the computer
    // sleep again, marks an unfinished reply "Stopped." and reloads the runs.
    void stop();
    // Whether the computer is kept awake (a run is in progress).
    bool isKeepingAwake() const { return m_keepingAwake != nullptr; }
    // The message a run started at `now` (ms since 1970) sends: the prompt, an empty line and
    // "Today is " with the user's local date (yyyy-MM-dd) and ".".
    static std::string runMessage(std::int64_t now);

    // Ideas, drafts and acceptance ----------------------------------------------------------------

    // Every idea of `runs` whose status is new, the latest added first.
    std::vector<OpenIdea> openIdeas() const;
    // How many open ideas have no draft yet: what the Activity page's notice counts.
    int undraftedIdeas() const;
    // How many open ideas were added after ideasSeenAt.
    int newIdeas() const;
    // When there are new ideas, sets ideasSeenAt to now and stores it; otherwise does nothing.
    void markIdeasSeen();
    // The idea with that id in the run with that id, from `runs`.
    std::optional<spec::Idea> idea(const std::string& id, const std::string& run) const;
    // Turns the idea down with the reason (trimmed; none when empty), saves it and reads the runs
    // again, in the background. Then `done` gets the description of the failure when it could not
    // be saved (the idea stays open), none on success; it is not called once `context` is gone.
    void dismiss(const spec::Idea& idea, const std::string& run, const std::string& reason, QObject* context = nullptr,
        std::function<void(std::optional<std::string>)> done = {});
    // The folder of the idea's draft: the run's drafts folder and the draft's name; none while
    // it has no draft, and for a draft name that is not a plain folder name inside that folder.
    // Does not look at the disk beyond resolving the drafts folder's links.
    std::optional<std::filesystem::path> draftFolder(const spec::Idea& idea, const std::string& run) const;
    // The idea's draft chat, made on first request and kept for the life of the model. Its
    // folder is the idea's draft, made (with a starter widget.json) when first needed.
    WidgetChat& chat(const spec::Idea& idea, const std::string& run, widgets::WidgetController& widgets);
    // The first message that asks the agent to build the idea.
    static std::string buildRequest(const spec::Idea& idea);
    // Installs the idea's draft as a widget, switches it on and marks the idea accepted; the files
    // are read and written in the background, then `done` gets the widget's id or the failure (it
    // is not called once `context` is gone). Reads the draft's widget.json again first and
    // installs nothing when it does not read. Accepting again installs nothing new: it names the
    // widget installed before.
    void accept(const spec::Idea& idea, const std::string& run, widgets::WidgetController& widgets, QObject* context,
        std::function<void(Acceptance)> done);

signals:
    // The runs changed, or were read for the first time.
    void runsChanged();
    // A read of the runs applied, whether or not they changed.
    void runsRead();
    void ideasSeenAtChanged();
    void conversationChanged();
    void newIdeasChanged();

private:
    class DraftWorkplace;

    void applyRuns(std::uint64_t reload, std::vector<spec::SuggestionRun> runs);
    void publishNewIdeas();
    void changeConversation(const std::function<void(agents::Conversation&)>& edit);
    void checkWhetherToLook(AgentSettings& agents);
    void updateLookTimer();
    void progress(const agents::AgentTurn& turn, std::uint64_t generation);
    void beginRun(AgentSettings& agents, const std::string& run, std::int64_t now, std::uint64_t generation);
    QCoro::Task<> stream(std::shared_ptr<agents::AgentConnection> connection, std::string message,
        std::uint64_t generation);
    std::string chatKey(const spec::Idea& idea, const std::string& run) const;

    spec::Suggestions m_store;
    AgentSettings& m_agents;
    platform::Defaults& m_defaults;
    Host m_host;
    std::vector<spec::SuggestionRun> m_runs;
    bool m_loaded = false;
    std::int64_t m_ideasSeenAt = spec::Idea::distantPast;
    agents::Conversation m_conversation;
    std::shared_ptr<agents::AgentConnection> m_connection;
    std::uint64_t m_run = 0; // the generation of the latest run
    std::int64_t m_lastReload = spec::Idea::distantPast;
    std::uint64_t m_reload = 0; // the latest reload of the runs; older results are dropped
    std::map<std::string, std::unique_ptr<WidgetChat>> m_draftChats;
    // Widgets installed from a draft, by chat key, so that an acceptance whose save failed
    // does not install a second copy when tried again.
    std::map<std::string, std::string> m_installed;
    QTimer m_lookTimer;
    QPointer<AgentSettings> m_lookAgents;
    bool m_checking = false;
    std::uint64_t m_check = 0; // the generation of the latest due check
    bool m_asleep = false;
    std::unique_ptr<platform::IdleInhibitor::Hold> m_keepingAwake;
    int m_newIdeas = 0;
    // Closed connections kept until their agent has surely ended.
    std::vector<std::shared_ptr<agents::AgentConnection>> m_closing;
    // The store's worker: one task at a time, in the order asked. Last, so that it finishes its
    // tasks before the rest of the model goes.
    QThreadPool m_worker;
};

} // namespace tessellon::app
