// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class AppModel;
class StepTitle;

// The shortcut step: the launcher's shortcut as large key caps to try (green once a press was
// heard after the step came on screen), a row to record another, and under it at most one
// warning: that keys cannot be heard, or that someone else holds the keys. Stores nothing: the
// controller holds the shortcut and counts the presses. The text names the chosen agent as soon as
// a search for agents finds it, also one that ends after the step came on screen.
class ShortcutStep : public QWidget {
    Q_OBJECT

public:
    static QString detail(const std::optional<QString>& agent);
    // Whether a press was heard since the step took its count (`before`, empty until then).
    static bool tried(const QString& before, int presses);

    ShortcutStep(widgets::WidgetController& widgets, AppModel& app, const AgentSettings& agents, QWidget* parent = nullptr);

    bool tried() const;
    QString before() const { return m_before; }
    // The caps shown, none without a shortcut.
    QStringList caps() const;
    QString hint() const;
    // The warning under the shortcut row: "" for none, else its text.
    QString warning() const;
    StepTitle* title() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void evaluate();
    void updateDetail();
    void updateTry();
    void updateWarning();

    widgets::WidgetController& m_widgets;
    AppModel& m_app;
    const AgentSettings& m_agents;
    StepTitle* m_title;
    QWidget* m_tryBlock;
    QVBoxLayout* m_tryLayout;
    QWidget* m_warning;
    QVBoxLayout* m_warningLayout;
    QString m_before;
    QStringList m_caps;
    QString m_hint;
    QString m_warningText;
    bool m_queued = false;
};

} // namespace tessellon::app
