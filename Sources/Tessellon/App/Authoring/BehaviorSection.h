// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetBehavior.h"
#include "Tessellon/App/Authoring/EditorSection.h"

#include <QAbstractButton>

#include <functional>
#include <vector>

namespace tessellon::spec {
struct WidgetSpec;
}

class QLabel;

namespace tessellon::app {

// One tile of the choice how a widget shows: its picture over its title, on a rounded tile that
// is filled and outlined more strongly when selected, and faintly filled under the pointer. A
// click runs the action, also when the tile is already selected. The selected tile is described
// as "Selected" to screen readers, which hear when that changes. Main thread only.
class BehaviorOption : public QAbstractButton {
    Q_OBJECT

public:
    BehaviorOption(spec::WidgetBehavior::Kind kind, const QString& title, bool selected, QWidget* parent = nullptr);
    spec::WidgetBehavior::Kind kind() const { return m_kind; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool hovered() const { return m_hover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    spec::WidgetBehavior::Kind m_kind;
    bool m_selected;
    bool m_hover = false;
};

// The "Shows up" section of the widget editor: for a widget whose file declares show_when, the
// two tiles (only when opened, or by itself); for any other a still row of the kind it is given.
// Below, the sentence for the kind and one line per trigger. The section changes nothing itself:
// `choose` gets true for "by itself" and false for "only when opened". Main thread only.
class BehaviorSection : public EditorSection {
    Q_OBJECT

public:
    using Choose = std::function<void(bool byItself)>;

    BehaviorSection(const spec::WidgetBehavior& behavior, const spec::WidgetSpec& spec, Choose choose,
        QWidget* parent = nullptr);

    // Shows another choice in place (the tiles' selection and the sentence), so the tile that has
    // the keyboard keeps it. The widget's triggers must be those the section was made with.
    void setBehavior(const spec::WidgetBehavior& behavior);

    // The kind's title ("When you open it") and its sentence for the behaviour.
    static QString title(spec::WidgetBehavior::Kind kind);
    static QString detail(const spec::WidgetBehavior& behavior);
    // "Jumps to Snooze Menu when … ."
    static QString triggerLine(const spec::WidgetBehavior::Trigger& trigger);
    // The phrases joined as the user's locale joins a list ("A and B", "A, B and C").
    static QString joined(const std::vector<std::string>& phrases);

    const std::vector<BehaviorOption*>& options() const { return m_options; }
    const std::vector<QLabel*>& lines() const { return m_lines; }

private:
    std::vector<BehaviorOption*> m_options;
    std::vector<QLabel*> m_lines; // the sentence, then the trigger lines
};

} // namespace tessellon::app
