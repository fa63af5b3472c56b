// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Island/Spring.h"
#include "Tessellon/Widgets/Island/ViewItem.h"

#include <QElapsedTimer>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;

namespace tessellon::app {

class CardItem;
class GlyphItem;
class IdeasStripItem;
class ImageStore;
class IslandModel;
class RingDotsItem;
class SearchHintItem;
class SymbolButtonItem;

// The island as the user sees it: the black notch extension or pill drawn from an IslandModel,
// with its compact glyphs, the open card, the ring dots and the ideas strip. The widget is the
// panel the island sits in (the island window makes it as wide as the screen); previews embed it
// at any size. It keeps a retained tree of view items built from the model's content, reusing
// them by identity so that changes animate; its frame timer runs only while something moves.
// Main thread only.
class IslandView : public QWidget {
    Q_OBJECT

public:
    IslandView(IslandModel& model, ImageStore& images, QWidget* parent = nullptr);
    ~IslandView() override;

    IslandModel& model() const { return m_model; }

    // Paints the island (without the widget's background) into any painter.
    void paintIsland(QPainter& painter);
    // The island's rectangle in the widget as it is drawn now.
    QRectF islandRect() const;
    // The shown item with the identity ("0.input", "search.row.1"), or none.
    ViewItem* item(const std::string& identity) const;
    // The rectangle of the item with the identity, in the widget, when it is shown.
    std::optional<QRectF> itemRect(const std::string& identity) const;
    // Where the open card shows its blocks (in the widget), when they are taller than it allows
    // and scroll; none otherwise.
    std::optional<QRectF> scrolledBlocks() const;
    // The sign beside scrolled blocks that more of them is there (a bar, where the shown part
    // lies in all of them), in the widget; none while they do not scroll.
    std::optional<QRectF> scrollSign() const;
    // The point (in the widget) lies inside the island's outline as it is drawn now; outside it
    // the panel lets clicks through, and the context menu and drag do not start.
    bool containsPoint(QPointF point) const { return insideOutline(point); }
    // The island's outline as it is drawn now (in the widget); empty while the island is
    // hidden or fading out.
    QPainterPath outline() const;
    // The frame timer runs (something moves, or a clock-driven item is shown).
    bool isAnimating() const { return m_frames.isActive(); }
    // Milliseconds between frames while it runs.
    int frameInterval() const { return m_frames.interval(); }
    static constexpr int frameMs = 16;
    // Jumps every animation to its end (screenshots, tests).
    void settle();
    // For a preview among other views: what moves with the clock alone stops while none of it is
    // on screen (its page hidden, scrolled away, the window minimised) and goes on once it is
    // drawn again. A view that others paint (hidden, its frames driving theirs) keeps it off.
    void setPausesUnseen(bool pauses) { m_pausesUnseen = pauses; }
    // For a preview: only the compact glyphs with these identities move with the clock (those its
    // widget moves in the island); the others are drawn at rest, and the card's clock-driven
    // blocks stand still. None (the default): everything moves.
    void setMoving(std::optional<std::set<std::string>> identities);
    // What a screen reader reads of the painted island (the close button, the open card's title,
    // blocks, rows and key hints, the launcher's rows), rectangles in the widget; fields are
    // child widgets of their own.
    // Made once per layout and kept until the island changes: a screen reader asks part by part.
    const std::vector<AccessiblePart>& accessibleParts();
    const AccessiblePart* accessiblePart(const std::string& key);
    // Counts the times the parts were made anew.
    quint64 accessibleGeneration() const { return m_partsGeneration; }
    // Presses the shown button part with the key as a click on it would; false when none shows.
    bool pressPart(const std::string& key);
    // The island's context menu, built as it would be for a right click now.
    std::unique_ptr<QMenu> contextMenu();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutContent();
    void startFrames();
    void tick();
    // How often what is shown changes with the clock alone; none when nothing does.
    std::optional<double> clockPeriod() const;
    QRegion clockArea();
    bool seen(const QRegion& area) const;
    // Starts the clock-driven frames a pause while unseen stopped.
    void resumeSeen();
    void followIsland();
    ViewEnv env() const;
    QPainterPath outlinePath(const QRectF& rect) const;
    double targetLeft() const;
    ViewItem* itemAt(QPointF islandPoint);
    void setHovered(ViewItem* item, QPointF islandPoint);
    bool insideOutline(QPointF widgetPoint) const;
    ViewItem* findItem(const std::string& identity) const;
    bool isLive(const ViewItem* item) const;

    IslandModel& m_model;
    ImageStore& m_images;

    // The retained tree.
    KeyedChildren m_leading;  // the leading glyph (or the card's header icon)
    KeyedChildren m_trailing; // the trailing glyph
    KeyedChildren m_cards;    // the open card (at most one live)
    std::unique_ptr<RingDotsItem> m_dots;
    std::unique_ptr<IdeasStripItem> m_ideas;
    std::unique_ptr<SearchHintItem> m_searchHint;
    std::unique_ptr<SymbolButtonItem> m_close;
    bool m_showsDots = false;
    bool m_showsIdeas = false;
    bool m_showsSearchHint = false;
    bool m_showsClose = false;
    bool m_showsTopRow = true;
    bool m_pillRow = false;
    QString m_pillTitle;
    QString m_oldPillTitle;
    TimedValue m_pillTitleChange{1}; // 0 → 1: the pill's title cross-fades from the old one
    QRectF m_titleRect;

    // Targets and animated values of the island itself.
    double m_targetWidth = 0;
    double m_targetHeight = 0;
    SpringValue m_width;
    SpringValue m_height;
    SpringValue m_left;
    SpringValue m_topRadius;
    SpringValue m_bottomRadius;
    SpringValue m_cornerRadius;
    SpringValue m_opacity{1};
    SpringValue m_scale{1};
    bool m_notch = true;
    double m_top = 0;
    bool m_first = true;
    int m_lastLevel = 0;

    QPointF m_fieldOrigin{-1e9, -1e9};
    QTimer m_frames;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    bool m_moved = false; // the last frame moved springs or fades: the next is drawn whole
    bool m_pausesUnseen = false;
    std::optional<std::set<std::string>> m_moving;
    QRect m_exposed; // what the paint event at hand draws; none outside one

    // What a screen reader was last told, until the next layout, scroll or frame of motion.
    std::optional<std::vector<AccessiblePart>> m_parts;
    std::unordered_map<std::string, std::size_t> m_partIndex;
    quint64 m_partsGeneration = 0;

    // Pointer.
    ViewItem* m_hovered = nullptr;
    ViewItem* m_pressed = nullptr;
    std::optional<QPointF> m_dragStart;
    bool m_dragging = false;
};

} // namespace tessellon::app
