// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class DesktopPicture;
class GlyphWidths;
class ImageStore;
class IslandModel;
class IslandView;
class Switch;

// The card shape of the widget grids: a clickable card with a 76-pixel strip across its top (a
// view over the desktop picture) and, below it, a title row and a two-line description. The
// centred form shows the strip's view and the title side by side in the middle, at the same size.
class GridCard : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int stripHeight = 76;

    GridCard(const QString& title, const std::optional<QString>& description, std::optional<QString> shortcut,
             std::optional<QString> note, bool centered, QWidget* strip, DesktopPicture& picture, QWidget* parent = nullptr);

    void setTexts(const QString& title, const std::optional<QString>& description, std::optional<QString> shortcut);
    QString title() const { return m_titleText; }
    // What the title row shows at its right: the note, else the shortcut; empty for nothing.
    QString trailing() const;
    QWidget* stripBox() const { return m_stripBox; }
    bool hovered() const { return m_hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followIsland();

    QString m_titleText;
    QString m_descriptionText;
    std::optional<QString> m_note;
    bool m_centered;
    bool m_hover = false;
    QWidget* m_stripBox;
    QLabel* m_title;
    QLabel* m_trailing;
    // The raised hand before a note; absent without one.
    QWidget* m_noteMark = nullptr;
    QLabel* m_description;
};

// A GridCard for one widget: a live preview of its compact look drawn by the island's own view
// on a private model, its name and description, its shortcut (or "Off"), an optional on/off
// switch and a context menu that turns it on or off. The preview is replaced only when the
// rendering differs; it follows the controller on the turn after each announcement. Its glyphs
// that move with the clock (an equaliser, a spinner) move only while the island shows the widget
// moving them, and otherwise are drawn at rest with no timer running. Main thread only.
class WidgetCard : public GridCard {
    Q_OBJECT

public:
    struct Parts {
        DesktopPicture& picture;
        ImageStore& images;
        const GlyphWidths& widths;
    };

    WidgetCard(widgets::WidgetController& widgets, std::string id, bool showsSwitch, std::optional<QString> badge,
               std::function<void()> open, const Parts& parts, QWidget* parent = nullptr);
    ~WidgetCard() override;

    const std::string& id() const { return m_id; }
    Switch* onSwitch() const { return m_switch; }
    IslandModel& preview() const { return *m_preview; }
    bool greyed() const;
    // Reads the controller again.
    void evaluate();
    void showPreview();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followIsland();

    widgets::WidgetController& m_widgets;
    std::string m_id;
    bool m_showsSwitch;
    bool m_on = false;
    std::unique_ptr<IslandModel> m_preview;
    IslandView* m_view;
    Switch* m_switch = nullptr;
};

} // namespace tessellon::app
