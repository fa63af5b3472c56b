// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QMenu;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class DesktopPicture;
class GlyphWidths;
class ImageStore;
class Switch;
class WidgetPreview;

// A widget's card: its live preview (muted while off), name, description, shortcut while on, what
// it will ask for, and a switch in the corner. A click on the card or the switch, or the context
// menu's item, switches the widget through the controller. The launcher "ai" is always on: its
// card has no switch and a click changes nothing.
class WidgetStepCard : public QAbstractButton {
    Q_OBJECT

public:
    WidgetStepCard(widgets::WidgetController& widgets, std::string id, std::optional<QString> badge, DesktopPicture& desktop,
               ImageStore& images, const GlyphWidths& widths, QWidget* parent = nullptr);

    const std::string& id() const { return m_id; }
    // Reads the controller again: the switch, the muting, the shortcut, the preview.
    void evaluate();
    // Whether it can be switched (every widget but the launcher).
    bool switchable() const;
    Switch* toggle() const { return m_switch; }
    WidgetPreview& preview() const { return *m_preview; }
    QString shortcutText() const;
    // The context menu's one item, as it would read now.
    QString menuItemText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void flip();

    widgets::WidgetController& m_widgets;
    std::string m_id;
    WidgetPreview* m_preview;
    QLabel* m_shortcut;
    Switch* m_switch = nullptr;
};

// The widgets step: a card for each widget that shows itself, two to a row, each switched at once.
// Holds no state: the cards follow the controller's changes.
class WidgetsStep : public QWidget {
    Q_OBJECT

public:
    WidgetsStep(widgets::WidgetController& widgets, DesktopPicture& desktop, ImageStore& images, const GlyphWidths& widths,
                QWidget* parent = nullptr);
    const std::vector<WidgetStepCard*>& cards() const { return m_cards; }

private:
    void rebuild();

    widgets::WidgetController& m_widgets;
    DesktopPicture& m_desktop;
    ImageStore& m_images;
    const GlyphWidths& m_widths;
    QGridLayout* m_grid;
    std::vector<WidgetStepCard*> m_cards;
    std::vector<std::string> m_shownIDs;
};

} // namespace tessellon::app
