// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/Conversation.h"
#include "IslandSpec/IdeasSchedule.h"
#include "Tessellon/App/Settings/WidgetCard.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class AppModel;
class IdeaTile;
class SuggestionsModel;
class TessButton;

// The ideas section of the Widgets page, "Spotted in Your Activity": asks for an agent when none
// is chosen, offers "Find Ideas" (asking first when the agent looked less than a day ago), shows
// the run under way with "Stop", the last run's failure, and one tile per open idea. Tiles belong
// to their run and idea together: ideas of two runs may share an id. Until the model has first read
// the runs, it shows nothing after the header, as while it waits for the agents. Coming into view,
// it reads the runs again (the answer comes later) and marks the ideas as seen (again whenever the count of new ideas changes while it
// shows and the application is active). It keeps no timer and no task. Main thread only.
class SuggestedRow : public QWidget {
    Q_OBJECT

public:
    // What follows the header, in the order they are tested.
    enum class State {
        waiting,  // no agent chosen and the agents are still being looked for, or the runs not read yet: nothing
        connect,  // no agent: the connect card
        working,  // no open idea, a run under way: the run card's working form
        idle,     // no open idea, no run: the run card's idle form with "Find Ideas"
        progress, // open ideas and a run under way: the progress row and the tiles
        tiles     // open ideas: the tiles alone
    };
    static State state(bool hasAgent, bool detecting, bool hasOpenIdeas, bool working);

    // The progress line: "Using <tool>" (the tool server's prefix taken out) or "Looking through
    // your activity…".
    static QString progressText(const agents::Conversation& conversation);
    // The last run's failure; none after "Stop" and while nothing failed.
    static std::optional<QString> error(const agents::Conversation& conversation);
    // The agent looked less than a day before `now` (ms since 1970); never with the schedule never.
    static bool soonAfterLastLook(std::optional<std::int64_t> lastLook, spec::IdeasSchedule schedule, std::int64_t now);
    // When the schedule looks by itself again: the last look plus the interval less 4 hours.
    static std::optional<std::int64_t> nextLook(std::optional<std::int64_t> lastLook, spec::IdeasSchedule schedule);
    // The confirmation's message; none without a last look or with the schedule never.
    static std::optional<QString> confirmationMessage(std::optional<std::int64_t> lastLook, spec::IdeasSchedule schedule,
                                                      std::int64_t now);
    static constexpr const char* confirmationTitle = "There's not much new to look through yet.";

    // `now` gives ms since 1970 (the wall clock when empty).
    SuggestedRow(AppModel& app, widgets::WidgetController& widgets, SuggestionsModel& model, AgentSettings& agents,
                 const WidgetCard::Parts& parts, std::function<std::int64_t()> now = {}, QWidget* parent = nullptr);
    ~SuggestedRow() override;

    State shown() const { return m_state; }
    // "Find Ideas": a run at once, or the confirmation when the agent looked less than a day ago.
    void findIdeas();
    // The confirmation while it is open; null otherwise.
    QMessageBox* confirmation() const { return m_confirmation; }

    // The pieces, for tests.
    QWidget* connectCard() const { return m_connectCard; }
    QWidget* workingCard() const { return m_workingCard; }
    QWidget* idleCard() const { return m_idleCard; }
    QWidget* progressRow() const { return m_progressRow; }
    TessButton* chooseAgentButton() const { return m_chooseAgent; }
    TessButton* findButton() const { return m_find; }
    TessButton* stopButton() const;
    QLabel* errorLabel() const { return m_error; }
    // The progress line shown now (of the card or of the row).
    QString progressLine() const;
    // The tiles in their order.
    std::vector<IdeaTile*> tiles() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void showTiles();
    void markSeen();

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    SuggestionsModel& m_model;
    AgentSettings& m_agents;
    WidgetCard::Parts m_parts;
    std::function<std::int64_t()> m_now;
    State m_state = State::waiting;
    // Coming into view asked for a read: what it lists has been seen, whatever window is active.
    bool m_seenOnRead = false;

    QWidget* m_connectCard;
    TessButton* m_chooseAgent;
    QWidget* m_workingCard;
    QLabel* m_workingText;
    TessButton* m_workingStop;
    QWidget* m_idleCard;
    QLabel* m_error;
    TessButton* m_find;
    QWidget* m_progressRow;
    QLabel* m_progressText;
    TessButton* m_progressStop;
    QWidget* m_tileList;
    QVBoxLayout* m_tileLayout;
    std::vector<std::pair<std::string, IdeaTile*>> m_tiles; // by "run/idea", in their order
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tessellon::app
