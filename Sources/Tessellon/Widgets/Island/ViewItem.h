// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/UnicodeText.h"
#include "Tessellon/Widgets/Island/WidgetFinder.h"
#include "TessellonCore/JSONValue.h"
#include "Tessellon/Widgets/Island/Spring.h"
#include "Tessellon/Widgets/Model/TextMeasurer.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace tessellon::app {

class GlyphWidths;
class ImageStore;
class SymbolSet;

using ClickValues = core::JSONValue::Object;
using ClickHandler = std::function<void(const std::vector<spec::Action>&, const ClickValues&)>;

// The island's symbol set, taken at its first use, not when the view is made: the launch reads it
// on a worker while the island first shows. Empty, it draws no symbols.
class SymbolsAtHand {
public:
    static SymbolsAtHand standard()
    {
        SymbolsAtHand standard;
        standard.m_standard = true;
        return standard;
    }
    explicit operator bool() const { return m_standard; }
    // Waits for the read when it has not ended.
    const SymbolSet* operator->() const;

private:
    bool m_standard = false;
};

// What the island's view items share while they are laid out, painted and clicked: the stores
// they draw from, the widget's folder, the clock, and the way back to the widget. Main thread.
struct ViewEnv {
    ImageStore* images = nullptr;
    SymbolsAtHand symbols;
    const GlyphWidths* widths = nullptr;
    QString base = QStringLiteral("/");
    double now = 0;      // seconds on a monotonic clock
    double slowdown = 1; // factor on animation times
    // The identities of the compact glyphs that move with the clock; the others are drawn at rest.
    // None: all of them move.
    const std::set<std::string>* moving = nullptr;
    ClickHandler onClick = [](const std::vector<spec::Action>&, const ClickValues&) {};
    WidgetFinder finder;
    QWidget* host = nullptr;               // the widget that child fields live in
    QPointF hostOrigin;                    // the island's top-left corner in the host
    // Where a scrolled card shows its blocks (island coordinates): child widgets show only there.
    // None: wherever they are placed.
    std::optional<QRectF> shownArea;
    // A right-to-left layout (Arabic, Hebrew): rows run from the right, and blocks narrower than
    // the card sit at its right edge.
    bool rightToLeft = false;
    // Lays the island out again and repaints it: an item whose size changed by itself (the
    // search field's results as the user types) asks for it.
    std::function<void()> relayout = [] {};
};

// What a screen reader is told of one painted part of the island: a text, a button (pressed by
// the item's own click at the centre of `rect`) or a key hint.
struct AccessiblePart {
    enum class Kind { text, button, hint };
    std::string key; // unique among the parts the island shows at a time
    Kind kind = Kind::text;
    QString name;
    QString description;
    QRectF rect; // island coordinates
    class ViewItem* item = nullptr;
};

// The words a screen reader says for a button that shows only a symbol ("backward.fill":
// backward).
QString symbolWords(const QString& symbol);

// One node of the island's retained view tree. It is kept while its identity stays the same
// across renderings (so hover, drag and loading state survive a new value) and replaced with a
// fade when the identity changes. Coordinates are the island's, y downwards.
class ViewItem {
public:
    explicit ViewItem(std::string identity = {});
    virtual ~ViewItem();
    ViewItem(const ViewItem&) = delete;
    ViewItem& operator=(const ViewItem&) = delete;

    const std::string& identity() const { return m_identity; }

    // The size the item takes when offered `width` (its height may depend on the width).
    virtual QSizeF measure(double width, const ViewEnv& env) = 0;
    // Places the item (and its children) in `rect`.
    virtual void place(const QRectF& rect, const ViewEnv& env);
    QRectF frame() const { return m_frame; }
    // Paints at the frame; the painter's opacity already carries the parents'.
    virtual void paint(QPainter& painter, const ViewEnv& env) = 0;
    // Paints with this item's own fade applied.
    void paintFaded(QPainter& painter, const ViewEnv& env);

    // Advances the item's own animations by `seconds`; true while something still moves.
    virtual bool step(double seconds);
    // How often the item changes with the clock alone, in seconds (a spinner or a bouncing
    // equaliser every frame, the logo every 0.19 s, a ticking slider every 0.5 s); none when it
    // changes only with its values.
    virtual std::optional<double> clockPeriod() const { return std::nullopt; }

    // The deepest item under the point that takes the pointer, or none.
    virtual ViewItem* itemAt(QPointF point);
    virtual bool takesPointer() const { return false; }
    virtual void hover(std::optional<QPointF> point, const ViewEnv& env);
    virtual void press(QPointF point, const ViewEnv& env);
    virtual void drag(QPointF point, const ViewEnv& env);
    // The end of a press: `inside` when the pointer was let go over the item (a click).
    virtual void release(QPointF point, bool inside, const ViewEnv& env);
    virtual QString toolTip(QPointF point) const;
    // The pointer's shape over the item; none for the arrow.
    virtual std::optional<Qt::CursorShape> pointerShape() const { return std::nullopt; }
    virtual void forEachChild(const std::function<void(ViewItem&)>& visit);
    // Appends the parts a screen reader reads of this item, keys starting with `prefix`; by
    // default its children's.
    virtual void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix);
    // Shifts the item and its children (a leaving item stays where it was drawn while the
    // content around it is laid out anew).
    void moveBy(QPointF delta);
    // The island moved inside its host: child widgets (text fields) follow.
    virtual void followHost(QPointF hostOrigin);

    // Insert and remove transitions.
    void fadeIn(double slowdown);
    void fadeOut(double slowdown);
    // The item (or one above it) started to leave: widgets it placed in the host (text fields)
    // go at once rather than with the fading picture, so they take no keys meanwhile.
    virtual void leave();
    bool isLeaving() const { return m_leaving; }
    bool isGone() const { return m_leaving && !m_fade.isMoving(); }
    double fade() const { return m_fade.value(); }
    // How it enters: glyphs grow from 0.6; the card grows from 0.92 and drops in from 8 points
    // above; the ideas strip slides in from 6 points above.
    void setEntry(double scaleFrom, double offsetFrom, double slowdown, double delay = 0);
    double scale() const { return m_scale.value(); }
    double offsetY() const { return m_offsetY.value(); }

protected:
    QRectF m_frame;

private:
    std::string m_identity;
    SpringValue m_fade{1};
    SpringValue m_scale{1};
    SpringValue m_offsetY{0};
    double m_delay = 0;
    bool m_leaving = false;
};

// Children kept by identity: a child whose identity stays is updated in place; a new identity
// enters with a fade and an old one leaves with one, painted where it was until it is gone.
class KeyedChildren {
public:
    using Factory = std::function<std::unique_ptr<ViewItem>()>;

    // Starts a new rendering; then `take` once per child in order.
    void begin();
    // The child with this identity, reused or made (fading in unless this is the first rendering).
    ViewItem& take(const std::string& identity, const Factory& make, double slowdown);
    // Ends the rendering: children not taken start to leave.
    void end(double slowdown);

    const std::vector<std::unique_ptr<ViewItem>>& live() const { return m_live; }
    bool step(double seconds);
    // With `within`, only the children whose frames reach into it (island coordinates).
    void paint(QPainter& painter, const ViewEnv& env, const std::optional<QRectF>& within = std::nullopt);
    ViewItem* itemAt(QPointF point);
    void forEach(const std::function<void(ViewItem&)>& visit);
    std::optional<double> clockPeriod() const;
    void moveLeavingBy(QPointF delta);

private:
    std::vector<std::unique_ptr<ViewItem>> m_live;
    std::vector<std::unique_ptr<ViewItem>> m_leaving;
    std::vector<std::unique_ptr<ViewItem>> m_previous;
    bool m_started = false;
};

// A widget's text as Qt holds it.
inline QString qs(const spec::UnicodeText& text) { return QString::fromStdString(text.str()); }

// The shorter of two clock periods.
std::optional<double> sooner(std::optional<double> a, std::optional<double> b);
constexpr double everyFrame = 1.0 / 60;

// Painting helpers shared by the island's views.
namespace paint {
QColor withAlpha(QColor color, double alpha);
inline QColor white(double alpha) { return withAlpha(Qt::white, alpha); }
void fillContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
void strokeContinuousInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width);
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color);
// One line of plain text in the rect, elided at the tail when it does not fit.
void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// One line of plain text as it stands, its top-left corner at the point.
void line(QPainter& painter, QPointF topLeft, const QString& text, const QFont& font, const QColor& color);
double textWidth(const QString& text, const QFont& font);
double lineHeight(const QFont& font);
QFont font(double size, FontSpec::Weight weight = FontSpec::Weight::regular,
    FontSpec::Design design = FontSpec::Design::standard, bool monospacedDigits = false);
} // namespace paint

} // namespace tessellon::app
