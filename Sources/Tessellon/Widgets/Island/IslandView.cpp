// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/IslandView.h"

#include "Tessellon/Widgets/Island/BlockItems.h"
#include "Tessellon/Widgets/Island/ChromeItems.h"
#include "Tessellon/Widgets/Island/GlyphItem.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/InputField.h"
#include "Tessellon/Widgets/Island/IslandAccessible.h"
#include "Tessellon/Widgets/Model/IslandColors.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QAccessible>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

// The header icon of an open card as a glyph: its image, else its symbol.
std::optional<spec::Glyph> headerGlyph(const spec::Rendered::Expanded& card)
{
    if (card.image)
        return spec::Glyph{spec::Glyph::Image{*card.image, card.tint}};
    if (card.symbol)
        return spec::Glyph{spec::Glyph::Symbol{*card.symbol, card.tint}};
    return std::nullopt;
}

bool hasHeader(const spec::Rendered::Expanded& card)
{
    return card.symbol || card.image || card.title;
}

} // namespace

IslandView::IslandView(IslandModel& model, ImageStore& images, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_images(images)
    , m_dots(std::make_unique<RingDotsItem>())
    , m_ideas(std::make_unique<IdeasStripItem>())
    , m_searchHint(std::make_unique<SearchHintItem>())
    , m_close(std::make_unique<SymbolButtonItem>("close", "xmark", 11, paint::withAlpha(Qt::white, 0.5)))
{
    static const bool accessible = [] {
        QAccessible::installFactory(islandAccessibleFactory);
        return true;
    }();
    (void)accessible;
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_frames.setInterval(frameMs);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &IslandView::tick);
    m_clock.start();
    connect(&m_model, &IslandModel::changed, this, &IslandView::rebuild);
    connect(&m_images, &ImageStore::loaded, this, [this] {
        layoutContent();
        update();
    });
    m_close->action = [this] { m_model.closeCard(); };
    // The runtime's Escape and the window's Ctrl+digit go to the card's search field.
    auto toFields = [this](const std::function<void(InputFieldItem&)>& deliver) {
        std::function<void(ViewItem&)> visit = [&](ViewItem& item) {
            if (auto* field = dynamic_cast<InputFieldItem*>(&item))
                deliver(*field);
            else
                item.forEachChild(visit);
        };
        m_cards.forEach(visit);
    };
    connect(&m_model, &IslandModel::cancelFill, this, [toFields] { toFields([](InputFieldItem& field) { field.cancelFill(); }); });
    connect(&m_model, &IslandModel::pickResult, this,
        [toFields](int n) { toFields([n](InputFieldItem& field) { field.pickResult(n); }); });
    rebuild();
}

IslandView::~IslandView() = default;

QSize IslandView::sizeHint() const
{
    return QSize(std::max(640, static_cast<int>(m_targetWidth) + 80), static_cast<int>(m_top + m_targetHeight) + 60);
}

ViewEnv IslandView::env() const
{
    ViewEnv env;
    env.images = &m_images;
    env.symbols = SymbolsAtHand::standard();
    env.widths = &m_model.glyphWidths();
    const IslandContent* content = m_model.content();
    env.base = content ? content->base : QStringLiteral("/");
    env.now = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
    env.slowdown = m_model.debug().slowdown;
    env.moving = m_moving ? &*m_moving : nullptr;
    env.rightToLeft = layoutDirection() == Qt::RightToLeft;
    IslandModel* model = &m_model;
    env.onClick = [model](const std::vector<spec::Action>& actions, const ClickValues& values) {
        model->click(actions, values);
    };
    env.finder.find = [model](const QString& text) { return model->searchWidgets(text); };
    env.finder.run = [model](const spec::WidgetMatch& match) { model->runWidgetMatch(match); };
    env.finder.askLabel = [model] { return model->askLabel(); };
    env.finder.check = [model](const spec::WidgetMatch& match) { return model->checkWidgetMatch(match); };
    env.finder.setFilling = [model](bool filling) { model->setFillingCommand(filling); };
    env.host = const_cast<IslandView*>(this);
    env.relayout = [view = QPointer<IslandView>(const_cast<IslandView*>(this))] {
        if (!view)
            return;
        view->layoutContent();
        view->followIsland();
        view->update();
    };
    env.hostOrigin = QPointF(islandRect().center().x() - m_targetWidth / 2, islandRect().top());
    return env;
}

void IslandView::rebuild()
{
    const ViewEnv env = this->env();
    const double slowdown = env.slowdown;
    const IslandContent* content = m_model.content();
    const spec::Rendered::Expanded* card = geometry::openCard(m_model);
    const bool pill = m_model.isPill();

    // The compact glyphs, or the card's header icon on the left.
    m_leading.begin();
    m_trailing.begin();
    std::optional<spec::Glyph> left;
    std::optional<spec::Glyph> right;
    if (card) {
        left = headerGlyph(*card);
    } else if (content) {
        left = content->rendered.leading;
        right = content->rendered.trailing;
    }
    auto place = [&](KeyedChildren& children, const std::optional<spec::Glyph>& glyph, bool header) {
        if (!glyph)
            return;
        const std::string identity = (header ? "header." : "") + glyph->identity();
        auto& item = static_cast<GlyphItem&>(children.take(identity, [&] {
            return std::make_unique<GlyphItem>(*glyph, identity);
        }, slowdown));
        if (item.fade() < 1 && !item.isLeaving())
            item.setEntry(0.6, 0, slowdown);
        item.setClickable(!header);
        if (header && card && glyph->kind() == spec::Glyph::Kind::image)
            item.setTint(colorFromTint(card->tint));
        item.update(*glyph, env);
    };
    place(m_leading, left, card != nullptr);
    place(m_trailing, right, false);
    m_leading.end(slowdown);
    m_trailing.end(slowdown);
    const QString pillTitle = card && pill && card->title ? qs(*card->title) : QString();
    if (pillTitle != m_pillTitle && !m_first) {
        m_oldPillTitle = m_pillTitle;
        m_pillTitleChange.set(0);
        m_pillTitleChange.animateTo(1, 0.25 * slowdown);
    }
    m_pillTitle = pillTitle;

    // The card's controls.
    const std::optional<QString> hint = card ? m_model.searchHint() : std::nullopt;
    m_showsSearchHint = hint.has_value();
    if (hint)
        m_searchHint->update(*hint, [this] { m_model.openLauncher(); }, env);
    m_showsClose = card && hasHeader(*card);

    // The card.
    const bool hadCard = !m_cards.live().empty();
    m_cards.begin();
    if (card) {
        // What a card's views hold (typed text above all) belongs to one widget: another widget's
        // card is a new one, even with a field in the same place.
        const std::string identity = "card:" + (content ? content->base.toStdString() : std::string());
        auto& item = static_cast<CardItem&>(m_cards.take(identity, [&] { return std::make_unique<CardItem>(identity); }, slowdown));
        if (!hadCard && !m_first)
            item.setEntry(0.92, -8, slowdown, 0.04 * slowdown);
        item.update(*card, !pill, content ? content->rendered.keys : std::vector<spec::Rendered::Key>{}, env);
    }
    m_cards.end(slowdown);

    // Ring dots and the ideas strip.
    const bool dots = card && m_model.ringDots();
    if (dots) {
        const auto ring = *m_model.ringDots();
        m_dots->update(ring.index, ring.count, m_model.switchHint(),
            [this, index = ring.index](int picked) { m_model.switchBy(picked - index); }, slowdown);
        if (!m_showsDots && !m_first)
            m_dots->fadeIn(slowdown);
    }
    m_showsDots = dots;
    const bool ideas = m_model.showsIdeas();
    if (ideas) {
        m_ideas->update(m_model.newIdeas(), [this] { m_model.openIdeas(); }, m_showsIdeas && !m_first, slowdown);
        if (!m_showsIdeas && !m_first) {
            m_ideas->fadeIn(slowdown);
            m_ideas->setEntry(1, -6, slowdown);
        }
    }
    m_showsIdeas = ideas;
    m_showsTopRow = !(pill && !content && ideas);
    m_pillRow = geometry::topRow(m_model).pillRow;

    layoutContent();

    // The island's own motion.
    const Spring spring = geometry::islandSpring(m_model);
    const geometry::Outline outline = geometry::islandOutline(m_model);
    const geometry::Visibility visibility = geometry::islandVisibility(m_model);
    m_notch = outline.notch;
    m_top = geometry::islandPlacement(m_model).topPadding;
    auto go = [&](SpringValue& value, double target) {
        if (m_first)
            value.set(target);
        else
            value.animateTo(target, spring);
    };
    go(m_width, m_targetWidth);
    go(m_height, m_targetHeight);
    go(m_topRadius, outline.topRadius);
    go(m_bottomRadius, outline.bottomRadius);
    go(m_cornerRadius, outline.cornerRadius);
    go(m_opacity, visibility.opacity);
    go(m_scale, visibility.scale);
    if (m_model.dragOffset() || m_first)
        m_left.set(targetLeft()); // a drag follows the pointer directly
    else
        m_left.animateTo(targetLeft(), geometry::fixedIslandSpring(slowdown));

    const int level = m_model.level();
    if (!m_first && level != m_lastLevel)
        m_model.shownLevel = level;
    m_lastLevel = level;
    m_first = false;

    // Items that went away may no longer take the pointer.
    if (!isLive(m_hovered))
        m_hovered = nullptr;
    if (!isLive(m_pressed))
        m_pressed = nullptr;
    startFrames();
    followIsland();
    update();
    // A screen reader reads the parts anew.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void IslandView::layoutContent()
{
    m_parts.reset();
    const ViewEnv env = this->env();
    const double width = geometry::islandWidth(m_model);
    const geometry::TopRow row = geometry::topRow(m_model);
    const auto sides = geometry::compactSides(m_model);
    const spec::Rendered::Expanded* card = geometry::openCard(m_model);
    double y = 0;

    if (m_showsTopRow) {
        const double rowTop = row.topPadding;
        const double centre = rowTop + row.height / 2;
        auto centred = [&](ViewItem& item, double x, double w) {
            const QSizeF size = item.measure(w, env);
            item.place(QRectF(x, centre - size.height() / 2, size.width(), size.height()), env);
            return size.width();
        };
        if (m_pillRow) {
            double x = 12;
            for (auto* side : {&m_leading, &m_trailing})
                for (const auto& item : side->live())
                    x += centred(*item, x, 0) + 10;
        } else {
            const double wing = sides ? sides->leading : (width - row.gap) / 2;
            const double trailingWing = sides ? sides->trailing : (width - row.gap) / 2;
            double x = row.outerPadding;
            for (const auto& item : m_leading.live())
                x += centred(*item, x, 0) + 8;
            m_titleRect = QRectF();
            if (!m_pillTitle.isEmpty() || m_pillTitleChange.isMoving()) {
                const QFont font = paint::font(14, FontSpec::Weight::semibold);
                const double h = std::ceil(paint::lineHeight(font));
                m_titleRect = QRectF(x, centre - h / 2, std::max(wing - x - 4, 0.0), h);
            }
            double right = width - row.outerPadding;
            for (const auto& item : m_trailing.live()) {
                const QSizeF size = item->measure(0, env);
                item->place(QRectF(right - size.width(), centre - size.height() / 2, size.width(), size.height()), env);
            }
            if (card) {
                const double closeWidth = m_showsClose ? m_close->measure(0, env).width() : 0;
                if (m_showsClose) {
                    centred(*m_close, right - closeWidth, 0);
                    right -= closeWidth + 10;
                }
                if (m_showsSearchHint) {
                    const double offered = right - (width - trailingWing);
                    m_searchHint->offer(offered);
                    const QSizeF size = m_searchHint->measure(offered, env);
                    m_searchHint->place(QRectF(right - size.width(), centre - size.height() / 2, size.width(),
                                            size.height()),
                        env);
                }
            }
            // Right to left, an open card's header mirrors: its symbol and title at the right end,
            // the close button and the hint at the left.
            if (card && env.rightToLeft) {
                const auto mirror = [&](ViewItem& item) {
                    const QRectF frame = item.frame();
                    item.place(QRectF(width - frame.right(), frame.top(), frame.width(), frame.height()), env);
                };
                for (auto* side : {&m_leading, &m_trailing})
                    for (const auto& item : side->live())
                        mirror(*item);
                if (m_showsClose)
                    mirror(*m_close);
                if (m_showsSearchHint)
                    mirror(*m_searchHint);
                if (!m_titleRect.isEmpty())
                    m_titleRect.moveLeft(width - m_titleRect.right());
            }
        }
        y = rowTop + row.height;
    }

    if (!m_cards.live().empty() || card) {
        const geometry::CardPadding padding = geometry::cardPadding(m_model);
        const double cardWidth = width - 2 * padding.horizontal;
        // The island stays inside its panel, whatever the card holds: an island taller than the
        // panel would be cut, and one past X's 16-bit sizes is not shown at all.
        double below = 0;
        if (m_showsDots)
            below += m_dots->measure(width, env).height() + 4;
        if (m_showsIdeas)
            below += IdeasStripItem::height;
        const double limit = geometry::panelHeight - geometry::islandPlacement(m_model).topPadding - geometry::shadowRoom - y
            - padding.top - padding.bottom - below;
        for (const auto& item : m_cards.live()) {
            static_cast<CardItem&>(*item).setHeightLimit(limit);
            const QSizeF size = item->measure(cardWidth, env);
            item->place(QRectF(padding.horizontal, y + padding.top, cardWidth, size.height()), env);
            y += padding.top + size.height() + padding.bottom;
        }
    }
    if (m_showsDots) {
        const QSizeF size = m_dots->measure(width, env);
        m_dots->place(QRectF((width - size.width()) / 2, y, size.width(), size.height()), env);
        y += size.height() + 4;
    }
    if (m_showsIdeas) {
        m_ideas->place(QRectF(0, y, width, IdeasStripItem::height), env);
        y += IdeasStripItem::height;
    }

    // Leaving items were placed for the old width; the content is drawn centred on the new one.
    if (width != m_targetWidth)
        for (KeyedChildren* children : {&m_leading, &m_trailing, &m_cards})
            children->moveLeavingBy(QPointF((width - m_targetWidth) / 2, 0));
    m_targetWidth = width;
    m_targetHeight = y;
    // The laid-out size goes back to the model; the window moves its pointer zone on a change.
    const QSizeF size(width, y);
    if (size != m_model.size) {
        m_model.size = size;
        emit m_model.resizeWanted();
    }
    if (m_width.target() != width || m_height.target() != y) {
        const Spring spring = geometry::islandSpring(m_model);
        m_width.animateTo(width, spring);
        m_height.animateTo(y, spring);
        if (!m_first)
            startFrames();
    }
}

double IslandView::targetLeft() const
{
    const geometry::Placement placement = geometry::islandPlacement(m_model);
    double left = (width() - m_targetWidth) / 2;
    switch (geometry::islandAlignment(m_model)) {
    case geometry::Alignment::topLeading:
        left = placement.horizontalPadding;
        break;
    case geometry::Alignment::topTrailing:
        left = width() - placement.horizontalPadding - m_targetWidth;
        break;
    case geometry::Alignment::top:
        break;
    }
    return left + placement.offsetX;
}

QRectF IslandView::islandRect() const
{
    // Width changes grow the island about the middle of where it will stand.
    const double w = std::max(m_width.value(), 0.0);
    const double centre = m_left.value() + m_targetWidth / 2;
    return {centre - w / 2, m_top, w, std::max(m_height.value(), 0.0)};
}

QPainterPath IslandView::outlinePath(const QRectF& rect) const
{
    if (m_notch)
        return geometry::notchPath(rect, m_topRadius.value(), std::max(m_bottomRadius.value(), 0.0));
    const double r = std::clamp(m_cornerRadius.value(), 0.0, std::min(rect.width(), rect.height()) / 2);
    return geometry::continuousRoundedRect(rect, r, r);
}

void IslandView::resizeEvent(QResizeEvent*)
{
    m_left.set(targetLeft());
    followIsland();
    update();
}

void IslandView::startFrames()
{
    m_frames.setInterval(frameMs);
    if (m_frames.isActive())
        return;
    m_lastTick = m_clock.elapsed();
    m_frames.start();
}

void IslandView::tick()
{
    const qint64 now = m_clock.elapsed();
    const double seconds = std::clamp(static_cast<double>(now - m_lastTick) / 1000.0, 0.0, 0.1);
    m_lastTick = now;
    bool moving = false;
    for (SpringValue* value : {&m_width, &m_height, &m_left, &m_topRadius, &m_bottomRadius, &m_cornerRadius, &m_opacity,
             &m_scale})
        moving = value->step(seconds) || moving;
    moving = m_pillTitleChange.step(seconds) || moving;
    for (KeyedChildren* children : {&m_leading, &m_trailing, &m_cards})
        moving = children->step(seconds) || moving;
    const std::optional<double> period = clockPeriod();
    moving = m_dots->step(seconds) || moving;
    moving = m_ideas->step(seconds) || moving;
    if (!isLive(m_hovered))
        m_hovered = nullptr;
    if (!isLive(m_pressed))
        m_pressed = nullptr;
    // Springs and fades take every frame; otherwise the clock-driven items set the pace (the
    // logo five times a second, a ticking slider twice), and nothing at all at rest.
    if (moving) {
        m_frames.setInterval(frameMs);
        m_parts.reset();
    }
    else if (period)
        m_frames.setInterval(*period <= everyFrame ? frameMs : static_cast<int>(std::lround(*period * 1000)));
    else
        m_frames.stop();
    followIsland();
    const bool whole = moving || m_moved || !period;
    m_moved = moving;
    if (whole) {
        update();
        return;
    }
    // Only the clock-driven items change: only their pixels are drawn again (a large repaint
    // goes through the raster engine's thread pool, each frame).
    const QRegion area = clockArea();
    if (m_pausesUnseen && !seen(area)) {
        m_frames.stop();
        return;
    }
    update(area);
}

std::optional<double> IslandView::clockPeriod() const
{
    std::optional<double> period = sooner(m_leading.clockPeriod(), m_trailing.clockPeriod());
    if (!m_moving)
        period = sooner(period, m_cards.clockPeriod());
    return period;
}

QRegion IslandView::clockArea()
{
    const QRectF rect = islandRect();
    if (m_scale.value() != 1)
        return QRegion(this->rect());
    const QPointF origin(rect.center().x() - m_targetWidth / 2, rect.top());
    QRegion area;
    // A glyph's frame, with a margin for antialiased edges; a group's members are placed in the
    // island's coordinates too.
    std::function<void(ViewItem&)> visit = [&](ViewItem& item) {
        if (!item.clockPeriod())
            return;
        bool deeper = false;
        item.forEachChild([&](ViewItem& child) {
            if (child.clockPeriod()) {
                deeper = true;
                visit(child);
            }
        });
        if (!deeper)
            area += item.frame().translated(origin).adjusted(-2, -2, 2, 2).toAlignedRect();
    };
    m_leading.forEach(visit);
    m_trailing.forEach(visit);
    // A card's blocks may be drawn shifted (scrolled, scaled): the whole card.
    m_cards.forEach([&](ViewItem& card) {
        if (card.clockPeriod())
            area += card.frame().translated(origin).adjusted(-2, -2, 2, 2).toAlignedRect();
    });
    return area;
}

bool IslandView::seen(const QRegion& area) const
{
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    if (!isVisible() || top->isMinimized() || (handle && !handle->isExposed()))
        return false;
    // Clipped by each widget it lies in (a scroll area's view among them); cheaper than the
    // visible region, which also takes out what siblings cover, at every frame.
    QRect shown = area.boundingRect();
    for (const QWidget* widget = this; !shown.isEmpty(); widget = widget->parentWidget()) {
        shown &= widget->rect();
        if (widget->isWindow())
            break;
        shown.translate(widget->pos());
    }
    return !shown.isEmpty();
}

void IslandView::followIsland()
{
    const QRectF rect = islandRect();
    const QPointF origin(rect.center().x() - m_targetWidth / 2, rect.top());
    if (origin == m_fieldOrigin)
        return;
    m_fieldOrigin = origin;
    std::function<void(ViewItem&)> visit = [&](ViewItem& item) {
        item.followHost(origin);
        item.forEachChild(visit);
    };
    m_cards.forEach(visit);
}

void IslandView::settle()
{
    for (int i = 0; i < 600 && (m_frames.isActive() || i == 0); ++i) {
        m_lastTick -= 100;
        tick();
        const bool clockOnly = clockPeriod().has_value();
        const bool springs = m_width.isMoving() || m_height.isMoving() || m_left.isMoving() || m_opacity.isMoving()
            || m_scale.isMoving() || m_topRadius.isMoving() || m_bottomRadius.isMoving() || m_cornerRadius.isMoving();
        if (clockOnly && !springs && i > 40)
            break;
    }
}

void IslandView::setMoving(std::optional<std::set<std::string>> identities)
{
    if (identities == m_moving)
        return;
    m_moving = std::move(identities);
    // The glyphs take it as they are updated; frames stop at the next tick when nothing moves.
    rebuild();
}

void IslandView::resumeSeen()
{
    if (!m_pausesUnseen || m_frames.isActive())
        return;
    if (clockPeriod())
        startFrames();
}

void IslandView::showEvent(QShowEvent*)
{
    // Shown again (its page, or its window restored): the window keeps its old pixels and
    // may not paint it.
    resumeSeen();
}

void IslandView::paintEvent(QPaintEvent* event)
{
    // Drawn again after a pause while unseen (scrolled back into view).
    resumeSeen();
    QPainter painter(this);
    m_exposed = event->rect();
    paintIsland(painter);
    m_exposed = QRect();
}

void IslandView::paintIsland(QPainter& painter)
{
    const ViewEnv env = this->env();
    const QRectF rect = islandRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(painter.opacity() * std::clamp(m_opacity.value(), 0.0, 1.0));
    if (painter.opacity() > 0.001 && rect.width() > 0 && rect.height() > 0) {
        // Scale about the anchor: top centre, or the top corner of a pill at the side.
        const double scale = m_scale.value();
        if (scale != 1) {
            QPointF anchor(rect.center().x(), rect.top());
            const auto alignment = geometry::islandAlignment(m_model);
            if (alignment == geometry::Alignment::topLeading)
                anchor.setX(rect.left());
            else if (alignment == geometry::Alignment::topTrailing)
                anchor.setX(rect.right());
            painter.translate(anchor);
            painter.scale(scale, scale);
            painter.translate(-anchor);
        }
        QPainterPath shape = outlinePath(rect);
        if (geometry::usesIdeasMask(m_model))
            shape = shape.intersected(geometry::islandMask(rect.size(), true, m_model.isPill()).translated(rect.topLeft()));
        // A frame that draws only a part inside the opaque fill (a glyph that moves with the clock)
        // leaves out the shadow beneath it and the items beside it.
        const bool inside = !m_exposed.isNull() && scale == 1 && shape.contains(QRectF(m_exposed));
        const QPointF origin(rect.center().x() - m_targetWidth / 2, rect.top());
        const std::optional<QRectF> within = inside ? std::optional(QRectF(m_exposed).translated(-origin)) : std::nullopt;
        const double shadow = geometry::islandShadowOpacity(m_model);
        if (shadow > 0 && !inside) {
            painter.save();
            painter.translate(0, 6);
            painter.setBrush(Qt::NoBrush);
            for (int i = 7; i >= 1; --i) {
                painter.setPen(QPen(paint::withAlpha(Qt::black, shadow / 7), i * 2.0));
                painter.drawPath(shape);
            }
            painter.restore();
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(geometry::islandFill(m_model));
        painter.drawPath(shape);

        painter.save();
        // At rest the content lies inside the outline by its paddings; the clip is only needed
        // while the outline moves, and clipping to a path makes every image a blended draw.
        const bool moving = m_width.isMoving() || m_height.isMoving() || m_topRadius.isMoving()
            || m_bottomRadius.isMoving() || m_cornerRadius.isMoving();
        if (moving)
            painter.setClipPath(shape, Qt::IntersectClip);
        // The content was laid out at the target width; it stays centred while the width moves.
        painter.translate(origin);
        const double contentOpacity = m_model.content() ? 1.0 : 0.0;
        if (m_showsTopRow && contentOpacity > 0) {
            m_leading.paint(painter, env, within);
            m_trailing.paint(painter, env, within);
            if (!m_titleRect.isEmpty() && (!within || m_titleRect.intersects(*within))) {
                const QFont font = paint::font(14, FontSpec::Weight::semibold);
                const double change = m_pillTitleChange.value();
                const Qt::Alignment alignment = (env.rightToLeft && geometry::openCard(m_model) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
                if (change < 1)
                    paint::text(painter, m_titleRect, m_oldPillTitle, font, paint::withAlpha(Qt::white, 1 - change), alignment);
                paint::text(painter, m_titleRect, m_pillTitle, font, paint::withAlpha(Qt::white, change), alignment);
            }
            if (geometry::openCard(m_model)) {
                if (m_showsSearchHint)
                    m_searchHint->paintFaded(painter, env);
                if (m_showsClose)
                    m_close->paintFaded(painter, env);
            }
        }
        m_cards.paint(painter, env);
        if (m_showsDots)
            m_dots->paintFaded(painter, env);
        if (m_showsIdeas)
            m_ideas->paintFaded(painter, env);
        painter.restore();

        if (m_model.debug().mouseArea) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::green, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    painter.restore();
    if (m_model.debug().windowBounds) {
        painter.save();
        painter.setPen(QPen(Qt::yellow, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawRect(QRectF(rect.isValid() ? QRectF(this->rect()) : QRectF(this->rect())).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
}

ViewItem* IslandView::findItem(const std::string& identity) const
{
    ViewItem* found = nullptr;
    std::function<void(ViewItem&)> visit = [&](ViewItem& item) {
        if (found)
            return;
        if (item.identity() == identity) {
            found = &item;
            return;
        }
        item.forEachChild(visit);
    };
    for (const KeyedChildren* children : {&m_leading, &m_trailing, &m_cards})
        for (const auto& item : children->live())
            visit(*item);
    if (!found) {
        for (ViewItem* item : std::initializer_list<ViewItem*>{m_dots.get(), m_ideas.get(), m_searchHint.get(), m_close.get()})
            if (item->identity() == identity)
                found = item;
    }
    return found;
}

bool IslandView::isLive(const ViewItem* item) const
{
    // Compared by address only: the item may already be gone.
    if (!item)
        return false;
    bool found = false;
    std::function<void(ViewItem&)> visit = [&](ViewItem& candidate) {
        if (found)
            return;
        if (&candidate == item) {
            found = true;
            return;
        }
        candidate.forEachChild(visit);
    };
    for (const KeyedChildren* children : {&m_leading, &m_trailing, &m_cards})
        for (const auto& child : children->live())
            visit(*child);
    for (const ViewItem* chrome : std::initializer_list<const ViewItem*>{m_dots.get(), m_ideas.get(), m_searchHint.get(),
             m_close.get()})
        found = found || chrome == item;
    return found;
}

ViewItem* IslandView::item(const std::string& identity) const
{
    return findItem(identity);
}

std::optional<QRectF> IslandView::itemRect(const std::string& identity) const
{
    ViewItem* item = findItem(identity);
    if (!item)
        return std::nullopt;
    const QRectF rect = islandRect();
    return item->frame().translated(rect.center().x() - m_targetWidth / 2, rect.top());
}

std::optional<QRectF> IslandView::scrolledBlocks() const
{
    if (m_cards.live().empty())
        return std::nullopt;
    const auto& card = static_cast<const CardItem&>(*m_cards.live().front());
    if (!card.scrolls())
        return std::nullopt;
    const QRectF rect = islandRect();
    return card.blocksViewport().translated(rect.center().x() - m_targetWidth / 2, rect.top());
}

const AccessiblePart* IslandView::accessiblePart(const std::string& key)
{
    accessibleParts();
    const auto it = m_partIndex.find(key);
    return it == m_partIndex.end() ? nullptr : &(*m_parts)[it->second];
}

const std::vector<AccessiblePart>& IslandView::accessibleParts()
{
    if (m_parts)
        return *m_parts;
    std::vector<AccessiblePart> parts;
    if (m_showsClose && geometry::openCard(m_model))
        parts.push_back({"close", AccessiblePart::Kind::button, QStringLiteral("Close"), {}, m_close->frame(), m_close.get()});
    for (const auto& card : m_cards.live())
        if (!card->isLeaving())
            card->accessibleParts(parts, {});
    // Folded, the island is its two compact glyphs; open, the leading one is the card's icon.
    if (!geometry::openCard(m_model))
        for (const KeyedChildren* side : {&m_leading, &m_trailing})
            for (const auto& glyph : side->live())
                if (!glyph->isLeaving())
                    glyph->accessibleParts(parts, "compact.");
    const QRectF rect = islandRect();
    const QPointF origin(rect.center().x() - m_targetWidth / 2, rect.top());
    m_partIndex.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i].rect.translate(origin);
        m_partIndex.emplace(parts[i].key, i);
    }
    m_parts = std::move(parts);
    ++m_partsGeneration;
    return *m_parts;
}

bool IslandView::pressPart(const std::string& key)
{
    const AccessiblePart* part = accessiblePart(key);
    if (!part || part->kind != AccessiblePart::Kind::button || !part->item)
        return false;
    const QRectF rect = islandRect();
    const QPointF point = part->rect.center() - QPointF(rect.center().x() - m_targetWidth / 2, rect.top());
    ViewItem* item = part->item;
    const ViewEnv env = this->env();
    item->press(point, env);
    // The click may replace the item: nothing of it is touched after its release.
    item->release(point, true, env);
    m_parts.reset();
    update();
    return true;
}

std::optional<QRectF> IslandView::scrollSign() const
{
    if (!scrolledBlocks())
        return std::nullopt;
    const QRectF rect = islandRect();
    return static_cast<const CardItem&>(*m_cards.live().front()).scrollBar().translated(rect.center().x() - m_targetWidth / 2, rect.top());
}

ViewItem* IslandView::itemAt(QPointF point)
{
    if (m_showsTopRow && m_model.content()) {
        if (geometry::openCard(m_model)) {
            if (m_showsClose && m_close->itemAt(point))
                return m_close.get();
            if (m_showsSearchHint && m_searchHint->itemAt(point))
                return m_searchHint.get();
        }
        for (KeyedChildren* children : {&m_leading, &m_trailing})
            if (ViewItem* hit = children->itemAt(point))
                return hit;
    }
    if (ViewItem* hit = m_cards.itemAt(point))
        return hit;
    if (m_showsDots && m_dots->itemAt(point))
        return m_dots.get();
    if (m_showsIdeas && m_ideas->itemAt(point))
        return m_ideas.get();
    return nullptr;
}

QPainterPath IslandView::outline() const
{
    return m_opacity.target() > 0 ? outlinePath(islandRect()) : QPainterPath();
}

bool IslandView::insideOutline(QPointF point) const
{
    return m_opacity.target() > 0 && outlinePath(islandRect()).contains(point);
}

void IslandView::setHovered(ViewItem* item, QPointF islandPoint)
{
    const ViewEnv env = this->env();
    if (item != m_hovered && m_hovered)
        m_hovered->hover(std::nullopt, env);
    m_hovered = item;
    if (item)
        item->hover(islandPoint, env);
    update();
}

void IslandView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF origin(islandRect().center().x() - m_targetWidth / 2, islandRect().top());
    const QPointF point = event->position() - origin;
    m_pressed = insideOutline(event->position()) ? itemAt(point) : nullptr;
    if (m_pressed) {
        m_pressed->press(point, env());
        update();
    } else if (insideOutline(event->position()) && m_model.prefersPill() && !m_model.pillOnly) {
        m_dragStart = event->position();
    }
    event->accept();
}

void IslandView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF origin(islandRect().center().x() - m_targetWidth / 2, islandRect().top());
    const QPointF point = event->position() - origin;
    if (m_pressed) {
        m_pressed->drag(point, env());
        update();
        return;
    }
    if (m_dragStart) {
        const double dx = event->position().x() - m_dragStart->x();
        if (m_dragging || std::abs(dx) >= 6) {
            m_dragging = true;
            m_model.setDragOffset(dx);
        }
        return;
    }
    ViewItem* item = insideOutline(event->position()) ? itemAt(point) : nullptr;
    setHovered(item, point);
    if (const auto shape = item ? item->pointerShape() : std::nullopt)
        setCursor(*shape);
    else
        unsetCursor();
}

bool IslandView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // Each item has its own tip, shown for as long as the pointer stays over that item.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPointF origin(islandRect().center().x() - m_targetWidth / 2, islandRect().top());
    const QPointF point = QPointF(help->pos()) - origin;
    ViewItem* item = insideOutline(help->pos()) ? itemAt(point) : nullptr;
    const QString tip = item ? item->toolTip(point) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), tip, this, item->frame().translated(origin).toAlignedRect());
    return true;
}

void IslandView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF origin(islandRect().center().x() - m_targetWidth / 2, islandRect().top());
    const QPointF point = event->position() - origin;
    if (m_pressed) {
        ViewItem* pressed = m_pressed;
        m_pressed = nullptr;
        const bool inside = pressed->frame().contains(point) || pressed->itemAt(point) == pressed;
        pressed->release(point, inside, env());
        update();
        return;
    }
    if (m_dragStart) {
        if (m_dragging) {
            // The panel spans the screen from its left edge, so the widget's x is the screen's.
            const IslandModel::Spot spot = geometry::spotForDrop(event->position().x(), m_model.screenWidth);
            const QRectF before = islandRect();
            m_model.setPillSpot(spot);
            m_model.setDragOffset(std::nullopt);
            // Spring from where the pill was let go to its new spot.
            const double target = targetLeft();
            m_left.set(before.left() + (before.width() - m_targetWidth) / 2);
            m_left.animateTo(target, geometry::fixedIslandSpring(m_model.debug().slowdown));
            startFrames();
        }
        m_dragStart.reset();
        m_dragging = false;
    }
}

void IslandView::wheelEvent(QWheelEvent* event)
{
    // The window takes mostly sideways travel for switching widgets first; the rest scrolls the card.
    const QPointF origin(islandRect().center().x() - m_targetWidth / 2, islandRect().top());
    const QPointF point = event->position() - origin;
    CardItem* card = m_cards.live().empty() ? nullptr : static_cast<CardItem*>(m_cards.live().front().get());
    if (!card || !card->scrolls() || !insideOutline(event->position())) {
        event->ignore();
        return;
    }
    // Points of travel: a pixel delta where the device gives one, else three lines of 16 a notch.
    const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 48;
    if (card->scrollBy(event->inverted() ? delta : -delta)) {
        m_parts.reset();
        card->place(card->frame(), env());
        setHovered(itemAt(point), point);
        update();
    }
    event->accept();
}

void IslandView::keyPressEvent(QKeyEvent* event)
{
    // Keys a card's field leaves alone reach the island: the arrows and the page keys scroll a card
    // taller than it may be.
    CardItem* card = m_cards.live().empty() ? nullptr : static_cast<CardItem*>(m_cards.live().front().get());
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!card || !card->scrolls() || modifiers != Qt::NoModifier) {
        event->ignore();
        return;
    }
    constexpr double line = 40;
    const double page = std::max(card->blocksViewport().height() - line, line);
    double delta = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        delta = -line;
        break;
    case Qt::Key_Down:
        delta = line;
        break;
    case Qt::Key_PageUp:
        delta = -page;
        break;
    case Qt::Key_PageDown:
        delta = page;
        break;
    default:
        event->ignore();
        return;
    }
    if (card->scrollBy(delta)) {
        m_parts.reset();
        card->place(card->frame(), env());
        update();
    }
    event->accept();
}

void IslandView::leaveEvent(QEvent*)
{
    setHovered(nullptr, {});
    unsetCursor();
}

std::unique_ptr<QMenu> IslandView::contextMenu()
{
    auto menu = std::make_unique<QMenu>();
    IslandModel* model = &m_model;
    menu->addAction(QStringLiteral("Open Tessellon…"), this, [model] { model->openApp(); });
    if (m_model.content())
        menu->addAction(QStringLiteral("Dismiss"), this, [model] { model->closeCard(); });
    menu->addSeparator();
    QMenu* widgets = menu->addMenu(QStringLiteral("Show Widget"));
    for (const auto& entry : m_model.widgetList()) {
        // Names are plain text: an "&" stays an ampersand rather than marking a shortcut.
        QString name = QString::fromStdString(entry.name);
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        widgets->addAction(name, this, [model, id = entry.id] { model->openWidget(id); });
    }
    QMenu* style = menu->addMenu(QStringLiteral("Style"));
    auto* group = new QActionGroup(style);
    QAction* notch = style->addAction(QStringLiteral("Notch"));
    QAction* pill = style->addAction(QStringLiteral("Pill Below Menu Bar"));
    for (QAction* action : {notch, pill}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    (m_model.prefersPill() ? pill : notch)->setChecked(true);
    connect(notch, &QAction::triggered, this, [model] { model->setPrefersPill(false); });
    connect(pill, &QAction::triggered, this, [model] { model->setPrefersPill(true); });
    return menu;
}

void IslandView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!insideOutline(event->pos())) {
        event->ignore();
        return;
    }
    std::unique_ptr<QMenu> menu = contextMenu();
    menu->exec(event->globalPos());
}

} // namespace tessellon::app

#include "moc_IslandView.cpp"
