// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Onboarding/OnboardingPieces.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class StepTitle;

// One agent of the agent step: its logo above its name on a rounded tile; the chosen agent's tile
// is tinted and bordered in the agent's colour (blue without one) with a check mark; an unchosen
// tile may carry a badge symbol in its corner.
class AgentTile : public QAbstractButton {
    Q_OBJECT

public:
    AgentTile(const QString& name, std::optional<QString> logo, std::optional<QColor> tint, bool selected,
              std::optional<QString> badge, QWidget* parent = nullptr);
    bool selected() const { return m_selected; }
    QColor accent() const { return m_tint.value_or(QColor(0x00, 0x7a, 0xff)); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QColor> m_tint;
    bool m_selected;
    std::optional<QString> m_badge;
    bool m_hover = false;
};

// The agent step: the found agents to choose from, install links for the missing ones, a way to
// ask for another agent and, once one is chosen, how often it looks for widget ideas. Follows the
// agent settings, which store every choice; starts no search but "Look Again".
class AgentStep : public QWidget {
    Q_OBJECT

public:
    enum class State { searching, nothingFound, found };
    static State state(bool detecting, bool anyDetected);
    static QString title(State state);
    // The colour of an agent's "#RRGGBB" text; none for anything else.
    static std::optional<QColor> agentColor(const std::optional<std::string>& text);
    // Only web addresses are opened.
    static bool opensGuide(const QString& address);

    AgentStep(AgentSettings& agents, widgets::WidgetController& widgets, std::function<void()> requestAgent,
              QWidget* parent = nullptr);

    State state() const;
    const std::vector<AgentTile*>& tiles() const { return m_tiles; }
    QWidget* ideasRow() const { return m_ideas; }
    QAbstractButton* lookAgain() const { return m_lookAgain; }
    QAbstractButton* missingAgent() const { return m_missing; }
    QString titleText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    AgentSettings& m_agents;
    widgets::WidgetController& m_widgets;
    std::function<void()> m_requestAgent;
    StepTitle* m_title;
    QVBoxLayout* m_content;
    std::vector<AgentTile*> m_tiles;
    std::vector<Arrival> m_arrivals;
    QWidget* m_ideas = nullptr;
    QAbstractButton* m_lookAgain = nullptr;
    QAbstractButton* m_missing = nullptr;
    bool m_shown = false;
    bool m_rebuildQueued = false;
};

} // namespace tessellon::app
