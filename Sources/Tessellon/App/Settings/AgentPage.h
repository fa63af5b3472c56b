// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/KnownAgents.h"
#include "IslandSpec/IdeasSchedule.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/AgentSetupRows.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QAbstractButton>
#include <QLabel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::platform {
class Applications;
class Clipboard;
} // namespace tessellon::platform

namespace tessellon::app {

class AgentSettings;
class ChoiceTile;
class InstallTile;
class NoAgentInstalled;
class TessButton;

// A button drawn as a link: its text in the accent colour.
class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A line of text shortened in its middle when it does not fit.
class MiddleElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// What the Agent page takes from the application besides the agent settings.
struct AgentPageParts {
    AgentLogoFinder logo;                                 // an agent's logo file by its id
    std::vector<widgets::WidgetController::AgentLogo> logos; // the fan shown while no agent is installed
    std::function<void()> requestAgent;                   // asks for an agent the page doesn't list
    platform::Applications& opener;                       // opens install guides
    platform::Clipboard& clipboard;                       // takes copied setup entries
    std::optional<std::string> executable;                // the tool server's program; none when unknown
    QString home;                                         // written as "~" in the working folder
};

// The Agent page: the installed agents as tiles (with install tiles and "None"), the chosen
// agent's model, screenshot and working folder, how often it looks for widget ideas, and how to
// register the tool server with agents used on their own; while no agent is installed, an
// invitation to install one. It owns no setting: every control reads the agent settings again
// whenever they change and writes through their setters. While the options card is on screen,
// the chosen agent's models are asked for when the card appears and whenever the agent changes.
// Main thread only.
class AgentPage : public SettingsPage {
    Q_OBJECT

public:
    using ModelMenu = ChoiceMenu<std::optional<std::string>>;

    AgentPage(AgentSettings& agents, AgentPageParts parts, QWidget* parent = nullptr);
    ~AgentPage() override;

    // Reads every value again.
    void evaluate();

    LinkButton& missingButton() const { return *m_missing; }
    TessButton& lookAgainButton() const { return *m_lookAgain; }
    // The agent tiles in order (installed, install, "None"); empty while the invitation shows.
    std::vector<ChoiceTile*> tiles() const;
    ChoiceTile* noneTile() const { return m_none; }
    NoAgentInstalled* noAgentView() const { return m_noAgent; }
    bool showsOptions() const { return !m_options->isHidden(); }
    bool showsIdeas() const { return !m_ideas->isHidden(); }
    ModelMenu& modelMenu() const { return *m_model; }
    // The problem line under the model row; empty when hidden.
    QString modelProblem() const;
    Switch& screenshotSwitch() const { return *m_screenshot; }
    MiddleElidedLabel& workingFolder() const { return *m_folder; }
    TessButton& chooseButton() const { return *m_choose; }
    QLabel& ideasText() const { return *m_ideasText; }
    ChoiceMenu<spec::IdeasSchedule>& ideasMenu() const { return *m_ideasMenu; }
    AgentSetupBlock& setupBlock() const { return *m_setup; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildTiles();
    void rebuildInvitation();
    void pickModel(const std::optional<std::string>& model);

    AgentSettings& m_agents;
    AgentPageParts m_parts;
    LinkButton* m_missing;
    TessButton* m_lookAgain;
    QWidget* m_tileGrid;
    std::vector<ChoiceTile*> m_agentTiles;
    std::vector<InstallTile*> m_installTiles;
    ChoiceTile* m_none = nullptr;
    NoAgentInstalled* m_noAgent = nullptr;
    QWidget* m_invitationHolder;
    Surface* m_options;
    ModelMenu* m_model;
    QWidget* m_problem;
    QLabel* m_problemText;
    Switch* m_screenshot;
    MiddleElidedLabel* m_folder;
    TessButton* m_choose;
    QWidget* m_ideas;
    QLabel* m_ideasText;
    ChoiceMenu<spec::IdeasSchedule>* m_ideasMenu;
    AgentSetupBlock* m_setup;

    // What the tiles and the invitation were built from.
    std::vector<agents::AgentInfo> m_builtDetected;
    std::vector<agents::KnownAgent> m_builtMissing;
    std::vector<agents::KnownAgent> m_builtInvitation;
    bool m_built = false;
    // The agent whose picked model the menu shows.
    std::optional<std::string> m_menuAgent;
    // The agent the options card last asked models for; none while the card is off screen.
    std::optional<std::string> m_askedFor;
};

} // namespace tessellon::app
