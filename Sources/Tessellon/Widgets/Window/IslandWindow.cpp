// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Window/IslandWindow.h"

#include "Platform/Defaults.h"
#include "Platform/OverviewWatch.h"
#include "Platform/PanelWindows.h"
#include "Platform/Screens.h"
#include "Platform/WindowTracker.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Window/PointerZone.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tessellon::widgets {

namespace {

using core::IslandScreen::Choice;

constexpr double zoneMargin = 40;
constexpr double notchReach = 20; // the island's rectangle runs this far above the display
constexpr double swipeThreshold = 40;
constexpr double ideasBand = 24;

QLineEdit* firstField(QWidget* root)
{
    for (auto* field : root->findChildren<QLineEdit*>()) {
        if (field->isVisible() && field->isEnabled())
            return field;
    }
    return nullptr;
}

} // namespace

IslandWindow::IslandWindow(app::IslandModel& model, app::ImageStore& images, Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint)
    , m_model(model)
    , m_parts(parts)
    , m_choice(savedScreenChoice(parts.defaults))
{
    setWindowTitle(QStringLiteral("Tessellon Island"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Qt shows tooltips only in the active window, and the panel almost never is one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_translucent = m_parts.panels.hasCompositor();

    m_view = new app::IslandView(m_model, images, this);
    m_view->installEventFilter(this);
    // Shown just after the window: a child shown with it is announced to accessibility before the
    // window maps, and Qt's first announcement waits for the session bus.
    m_view->hide();
    connect(this, &IslandWindow::pickResult, &m_model, &app::IslandModel::pickResult);
    qApp->installEventFilter(this);

    m_pointerScreenTimer.setInterval(pointerScreenIntervalMs);
    m_pointerScreenTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_pointerScreenTimer, &QTimer::timeout, this, [this] {
        if (m_model.isExpanded())
            return; // an open card never moves
        const auto screen = chosenScreen();
        const std::optional<QString> id = screen ? std::optional(QString::fromStdString(screen->id)) : std::nullopt;
        if (id != m_screenID)
            arrive();
    });
    m_swipeEnd.setSingleShot(true);
    m_swipeEnd.setInterval(swipeGestureEndMs);
    connect(&m_swipeEnd, &QTimer::timeout, this, [this] { endSwipeGesture(); });

    // The native window exists before it is shown, so the window manager reads it as a panel.
    m_parts.panels.makePanel(winId());
    place();
    show();
    m_view->show();
    raise();
    m_parts.panels.setHiddenFromCaptures(winId(), !m_shownInCaptures);

    QPointer<IslandWindow> self(this);
    connect(&m_model, &app::IslandModel::contentSet, this, [this] {
        watchPresses();
        keyboardFollowsContent();
        updateInputRegion();
        updateMouse();
    });
    if (m_parts.pointer) {
        m_zone = std::make_unique<PointerZone>(
            *m_parts.pointer, [self] { if (self) self->updateMouse(); },
            [self](QPoint at, quint32 time) {
                if (!self)
                    return;
                self->clickedOutside(at, time);
                self->clickedEmptyNotch(at);
            });
    }
    connect(&m_model, &app::IslandModel::resizeWanted, this, [this] {
        moveZone();
        updateInputRegion();
    });
    connect(&m_model, &app::IslandModel::changed, this, [this] {
        watchPresses();
        updateInputRegion();
        updateShape();
    });
    watchPresses();
    moveZone();
    connect(&m_parts.screens, &platform::Screens::changed, this, [this] { place(); });
    connect(&m_parts.panels, &platform::PanelWindows::compositorChanged, this, [this] {
        m_translucent = m_parts.panels.hasCompositor();
        m_shape = QRegion();
        if (m_translucent)
            clearMask();
        else
            updateShape();
    });
    if (m_parts.overview)
        connect(m_parts.overview, &platform::OverviewWatch::changed, this, [this] { watchOverview(); });
    followPointer();
    updateInputRegion();
    updateShape();
}

IslandWindow::~IslandWindow()
{
    qApp->removeEventFilter(this);
    // The model outlives the window; nothing of the window may answer it once it is going.
    disconnect(&m_model, nullptr, this, nullptr);
}

bool IslandWindow::isLaptopPanel(const QString& outputName)
{
    for (const auto prefix : {QLatin1String("eDP"), QLatin1String("LVDS"), QLatin1String("DSI")})
        if (outputName.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

Choice IslandWindow::savedScreenChoice(const platform::Defaults& defaults)
{
    const auto text = defaults.string(QString::fromLatin1(screenKey));
    if (!text)
        return Choice::builtIn();
    if (*text == QLatin1String("main"))
        return Choice::main();
    if (*text == QLatin1String("cursor"))
        return Choice::cursor();
    if (text->startsWith(QLatin1String("display:")))
        return Choice::display(text->mid(8).toStdString());
    return Choice::builtIn();
}

QString IslandWindow::choiceText(const Choice& choice)
{
    switch (choice.kind) {
    case Choice::Kind::builtIn:
        return QStringLiteral("builtIn");
    case Choice::Kind::main:
        return QStringLiteral("main");
    case Choice::Kind::cursor:
        return QStringLiteral("cursor");
    case Choice::Kind::display:
        break;
    }
    return QStringLiteral("display:") + QString::fromStdString(choice.id);
}

void IslandWindow::setScreenChoice(const Choice& choice)
{
    m_choice = choice;
    m_parts.defaults.setString(QString::fromLatin1(screenKey), choiceText(choice));
    place();
    followPointer();
}

std::optional<core::IslandScreen::Display> IslandWindow::chosenScreen() const
{
    std::vector<core::IslandScreen::Display> displays;
    const auto all = m_parts.screens.displays();
    for (int i = 0; i < all.size(); ++i) {
        const QRect f = all[i].frame;
        // No display of the X server has a camera housing: "Built-in Display" is the laptop's
        // own panel (an eDP, LVDS or DSI output), else the primary display.
        displays.push_back({all[i].identifier.toStdString(), {double(f.x()), double(f.y()), double(f.width()), double(f.height())},
            isLaptopPanel(all[i].name), i == 0});
    }
    core::IslandScreen::Point pointer;
    if (m_choice.kind == Choice::Kind::cursor) {
        if (const auto at = m_parts.screens.pointerPosition())
            pointer = {double(at->x()), double(at->y())};
    }
    return core::IslandScreen::pick(m_choice, displays, pointer);
}

void IslandWindow::place()
{
    const auto picked = chosenScreen();
    if (!picked)
        return;
    const auto all = m_parts.screens.displays();
    const QString id = QString::fromStdString(picked->id);
    const auto found = std::find_if(all.begin(), all.end(), [&id](const platform::Display& d) { return d.identifier == id; });
    if (found == all.end())
        return;
    m_screenID = id;
    // The displays come in the screen's own pixels; the panel is placed, and the island drawn, in Qt's.
    const QRect native = found->frame;
    m_pixels = NativePixels::at(native.topLeft());
    const QRectF frame = m_pixels.toLogical(QRectF(native));
    const double ratio = m_pixels.ratio;
    const double menuBar = found->workArea.isValid() ? (found->workArea.top() - native.top()) / ratio : 0;
    m_model.setMenuBarHeight(menuBar);
    const double notchHeight = menuBar > 0 ? menuBar : platform::Screens::topPanelHeight(all.first()) / ratio;
    m_model.setNotch(QSizeF(185, notchHeight));
    m_model.setHasNotch(false);
    m_model.screenWidth = frame.width();
    // A scaled screen may be less than the panel's height tall: the cards are sized to fit it.
    const QRect panel = QRectF(frame.topLeft(), QSizeF(frame.width(), std::min<double>(panelHeight, frame.height()))).toAlignedRect();
    if (geometry() != panel) {
        setGeometry(panel);
        m_view->setGeometry(rect());
    }
    update();
    moveZone();
    updateInputRegion();
    updateShape();
}

QRectF IslandWindow::islandRect() const
{
    const QRectF panel = geometry();
    const double w = m_model.size.width();
    const double h = m_model.size.height();
    double x = panel.center().x() - w / 2 + m_model.islandOffset();
    if (m_model.prefersPill() && !m_model.pillOnly) {
        switch (m_model.pillSpot()) {
        case app::IslandModel::Spot::left:
            x = panel.left() + 8;
            break;
        case app::IslandModel::Spot::right:
            x = panel.left() + panel.width() - 8 - w;
            break;
        case app::IslandModel::Spot::center:
            break;
        }
    }
    if (m_model.isPill())
        return QRectF(x, panel.top() + m_model.menuBarHeight() + 6, w, h);
    return QRectF(x, panel.top() - notchReach, w, h + notchReach);
}

void IslandWindow::followPointer()
{
    m_pointerScreenTimer.stop();
    if (m_choice.kind == Choice::Kind::cursor)
        m_pointerScreenTimer.start();
}

void IslandWindow::arrive()
{
    if (m_model.hasWidget() && !m_model.stowed()) {
        // Vanish at once, move, and come back on the new display with the usual animation.
        m_model.setStowed(true);
        m_view->settle();
        place();
        QPointer<IslandWindow> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->m_model.setStowed(false); }, Qt::QueuedConnection);
        return;
    }
    place();
}

void IslandWindow::watchOverview()
{
    if (!m_parts.overview)
        return;
    const bool open = m_parts.overview->isOpen();
    if (!m_model.hasWidget() && !m_model.stowed())
        return;
    if (open != m_model.stowed())
        m_model.setStowed(open);
}

void IslandWindow::moveZone()
{
    if (m_zone)
        m_zone->watch(m_pixels.toNative(islandRect().adjusted(-zoneMargin, -zoneMargin, zoneMargin, zoneMargin)));
}

void IslandWindow::updateInputRegion()
{
    const bool takes = m_model.content() || m_model.showsIdeas();
    QList<QRect> region;
    if (takes) {
        const double ratio = devicePixelRatioF();
        const QRectF local = islandRect().intersected(QRectF(geometry())).translated(-QPointF(geometry().topLeft()));
        const QRectF native(local.x() * ratio, local.y() * ratio, local.width() * ratio, local.height() * ratio);
        region.append(native.toAlignedRect());
    }
    m_takesPointer = takes && !region.first().isEmpty();
    if (region == m_inputRegion)
        return;
    m_inputRegion = region;
    m_parts.panels.setInputRegion(winId(), region);
}

void IslandWindow::updateShape()
{
    if (m_translucent)
        return;
    // Without a compositor the transparent parts would show black: cut the panel to the island.
    // The outline's flares overlap its body: under the odd-even rule that overlap would be a hole.
    QRegion shape(m_view->outline().toFillPolygon().toPolygon(), Qt::WindingFill);
    if (shape.isEmpty())
        shape = QRegion(-1, -1, 1, 1);
    if (shape == m_shape)
        return;
    m_shape = shape;
    setMask(shape);
    // Paints outside the old shape were clipped away: what it now uncovers needs drawing.
    m_view->update();
}

void IslandWindow::updateMouse()
{
    if (m_model.dragOffset())
        return; // a pill drag runs
    if (!m_model.content() && !m_model.showsIdeas())
        return; // the panel lets everything through; hovering keeps its value
    const auto pointer = m_parts.screens.pointerPosition();
    if (!pointer)
        return;
    const QRectF r = islandRect();
    const QPointF at = m_pixels.toLogical(QPointF(*pointer));
    const bool inside = at.x() >= r.left() && at.x() < r.right() && at.y() >= r.top() && at.y() < r.bottom();
    if (m_model.hovering() != inside)
        m_model.setHovering(inside);
    if (m_model.showsIdeas() && !m_model.isExpanded() && inside && at.y() > r.bottom() - ideasBand)
        return; // the ideas strip opens no card
    if (!inside) {
        if (m_model.isExpanded() && m_model.openedByHover) {
            m_model.setExpanded(false);
            m_model.openedByHover = false;
        }
        return;
    }
    const auto* content = m_model.content();
    if (!m_model.isExpanded() && content && content->hasCard()) {
        m_model.setExpanded(true);
        m_model.openedByHover = true;
    }
}

bool IslandWindow::isOwnWindowAt(QPointF at) const
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || window->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (QRectF(window->frameGeometry()).contains(at))
            return true;
    }
    return false;
}

void IslandWindow::watchPresses()
{
    // What the two below answer, before the pill's and the notch's finer tests.
    if (m_zone)
        m_zone->watchPresses(m_model.content() || (m_model.hasNotch() && !m_model.stowed()));
}

void IslandWindow::clickedOutside(QPoint at, quint32 pressedAt)
{
    if (!m_model.content())
        return;
    // The session's watch may hear a press after a window of ours acted on it (a click that closed
    // that window and opened this content): the press it got is no click outside.
    if (pressedAt != 0 && pressedAt == m_ownWindowPress)
        return;
    // Where the pointer is now: a warped pointer leaves no motion for the watch to follow.
    const QPointF logical = m_pixels.toLogical(QPointF(m_parts.screens.pointerPosition().value_or(at)));
    if (islandRect().contains(logical) || isOwnWindowAt(logical))
        return;
    m_model.clickOutside();
}

void IslandWindow::clickedEmptyNotch(QPoint at)
{
    if (m_model.content() || m_model.isPill() || !m_model.hasNotch() || m_model.stowed())
        return;
    const QPointF logical = m_pixels.toLogical(QPointF(m_parts.screens.pointerPosition().value_or(at)));
    const QRectF panel = geometry();
    const QSizeF notch = m_model.notch();
    const QRectF rect(panel.center().x() - notch.width() / 2, panel.top(), notch.width(), notch.height());
    if (rect.contains(logical))
        m_model.openLauncher();
}

void IslandWindow::endSwipeGesture()
{
    m_swipe = 0.0;
}

bool IslandWindow::swiped(QWheelEvent* event)
{
    if (!m_model.isExpanded() || !m_model.ringDots())
        return false;
    const Qt::ScrollPhase phase = event->phase();
    if (phase == Qt::ScrollMomentum)
        return !m_swipe.has_value();
    // Wheels report no phases: a pause ends the gesture.
    if (phase == Qt::NoScrollPhase)
        m_swipeEnd.start();
    if (phase == Qt::ScrollBegin)
        m_swipe = 0.0;
    const bool ends = phase == Qt::ScrollEnd;
    if (!m_swipe) {
        if (ends)
            m_swipe = 0.0;
        return true;
    }
    // Points of travel: a pixel delta where the device gives one, else an eighth of the angle.
    const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 8.0;
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        const double d = event->inverted() ? delta.x() : -delta.x();
        const double s = *m_swipe + d;
        m_swipe = s;
        if (std::abs(s) > swipeThreshold) {
            m_swipe.reset();
            m_model.switchBy(s < 0 ? 1 : -1);
        }
        if (ends)
            m_swipe = 0.0;
        return true;
    }
    if (ends)
        m_swipe = 0.0;
    return false;
}

void IslandWindow::takeKeyboardIfNeeded()
{
    m_keepsForUser = false;
    const auto* content = m_model.content();
    if (!content)
        return;
    // Only a field takes the keyboard: a card's plain keys act under the pointer, and typed into
    // another window they are that window's.
    if (content->wantsKeyboard())
        takeKeyboard(nullptr);
}

void IslandWindow::takeKeyboardAhead()
{
    m_awaitsField = true;
    m_keptKeys.clear();
    takeKeyboard(nullptr);
}

void IslandWindow::keepKeyboard()
{
    m_keepsForUser = true;
}

void IslandWindow::settleKeyboard()
{
    m_keepsForUser = false;
    stopAwaitingField();
    const auto* content = m_model.content();
    // Settled without a field, the keyboard is given back for good: a field that a key or the
    // widget brings later does not take it again from the window that has it.
    if (!content || !content->wantsKeyboard())
        m_holdsKeyboard = false;
    // A content without a field may have let it go already.
    if ((content && content->wantsKeyboard()) || m_resigningOurselves)
        return;
    if (isActiveWindow()) {
        m_resigningOurselves = true;
        giveUpKeyboard();
    } else if (m_previousFront) {
        giveUpKeyboard(); // asked for and not come yet
    }
}

void IslandWindow::dropKeyboard()
{
    m_keepsForUser = false;
    stopAwaitingField();
    // Asked for and not come yet: it must not come after the click gave it to another window.
    if (!isActiveWindow()) {
        m_holdsKeyboard = false;
        m_previousFront.reset();
    }
}

// Takes the keyboard for `field`, or for the first field of the card when none is named.
void IslandWindow::takeKeyboard(QWidget* field)
{
    m_holdsKeyboard = true;
    m_resigningOurselves = false;
    if (!isActiveWindow() && m_parts.windows) {
        if (const auto front = m_parts.windows->frontWindow(); front && !front->isOwn)
            m_previousFront = front->id;
    }
    raise();
    // Focused directly: the window manager does not know the panel and would not focus it.
    m_parts.panels.focus(winId());
    setTypingHere(true);
    // The field may come with the content being laid out now.
    QPointer<IslandWindow> self(this);
    QPointer<QWidget> named(field);
    QMetaObject::invokeMethod(
        this,
        [self, named] {
            if (!self)
                return;
            QWidget* target = named ? named.data() : firstField(self->m_view);
            if (target && !target->hasFocus())
                target->setFocus(Qt::OtherFocusReason);
            self->handKeptKeysSoon();
        },
        Qt::QueuedConnection);
}

// A field of a card that is already up keeps the focus the user gave it; else the first one takes it.
void IslandWindow::focusFieldSoon()
{
    QPointer<IslandWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || qobject_cast<QLineEdit*>(self->focusWidget()))
                return;
            if (QWidget* target = firstField(self->m_view))
                target->setFocus(Qt::OtherFocusReason);
            self->handKeptKeysSoon();
        },
        Qt::QueuedConnection);
}

// The kept keys go to the focused field in the order they were typed, before any key typed
// after them: until they are handed over, new keys are kept behind them.
void IslandWindow::handKeptKeysSoon()
{
    if (!m_awaitsField)
        return;
    QPointer<IslandWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_awaitsField)
                return;
            QPointer<QLineEdit> field = qobject_cast<QLineEdit*>(self->focusWidget());
            if (!field || !field->hasFocus())
                return;
            self->m_awaitsField = false;
            const auto keys = std::exchange(self->m_keptKeys, {});
            // A kept Return may run the field's action, which may take the field away.
            for (const auto& key : keys) {
                if (!field)
                    break;
                std::unique_ptr<QKeyEvent> again(key->clone());
                QCoreApplication::sendEvent(field, again.get());
            }
        },
        Qt::QueuedConnection);
}

void IslandWindow::stopAwaitingField()
{
    m_awaitsField = false;
    m_keptKeys.clear();
}

bool IslandWindow::hasKeyboard() const
{
    return isActiveWindow();
}

QString IslandWindow::focusedFieldText() const
{
    if (const auto* field = qobject_cast<const QLineEdit*>(focusWidget()))
        return field->text();
    return {};
}

void IslandWindow::setShownInCaptures(bool shown)
{
    m_shownInCaptures = shown;
    m_parts.panels.setHiddenFromCaptures(winId(), !shown);
}

void IslandWindow::keyboardFollowsContent()
{
    const auto* content = m_model.content();
    // The widget the user opened loads: the controller says when it settled (settleKeyboard).
    if (!content && !m_awaitsField)
        m_holdsKeyboard = false;
    if (content && content->wantsKeyboard()) {
        if (m_holdsKeyboard && !isActiveWindow()) {
            QPointer<IslandWindow> self(this);
            QMetaObject::invokeMethod(
                this, [self] { if (self && self->m_holdsKeyboard) self->takeKeyboardIfNeeded(); }, Qt::QueuedConnection);
        } else if (m_holdsKeyboard && m_awaitsField) {
            focusFieldSoon();
        }
        return;
    }
    if (m_awaitsField || m_keepsForUser)
        return;
    if (isActiveWindow()) {
        m_resigningOurselves = true;
        giveUpKeyboard();
    }
}

void IslandWindow::giveUpKeyboard()
{
    // The window manager never saw the keyboard leave, so the window gets it back directly.
    const auto previous = std::exchange(m_previousFront, std::nullopt);
    m_parts.panels.focus(previous.value_or(0));
    setTypingHere(false);
}

platform::WindowInfo IslandWindow::windowInfo() const
{
    platform::WindowInfo info;
    info.id = winId();
    info.title = windowTitle();
    info.pid = QCoreApplication::applicationPid();
    info.frame = m_pixels.toNative(QRectF(geometry())).toAlignedRect();
    info.isOwn = true;
    return info;
}

void IslandWindow::setTypingHere(bool here)
{
    if (here == m_typingHere)
        return;
    m_typingHere = here;
    emit typingGoesHereChanged(here);
}

bool IslandWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        // The keyboard went elsewhere: by our own decision it stays promised to the content.
        if (!m_resigningOurselves) {
            m_holdsKeyboard = false;
            m_keepsForUser = false;
            stopAwaitingField();
        }
        m_resigningOurselves = false;
        setTypingHere(false);
        if (m_keyboardChanged)
            m_keyboardChanged();
        break;
    case QEvent::WindowActivate:
        setTypingHere(true);
        handKeptKeysSoon();
        if (m_keyboardChanged)
            m_keyboardChanged();
        break;
    case QEvent::Resize:
        m_view->setGeometry(rect());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool IslandWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_view) {
        if (type == QEvent::Paint && !m_keptAbove) {
            // Only once the panel shows: restacking it earlier loses its first exposure.
            m_keptAbove = true;
            m_parts.panels.keepAbove(winId());
        }
        if (type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::Leave)
            updateMouse();
        else if (type == QEvent::Paint && !m_translucent) {
            QMetaObject::invokeMethod(this, [this] { updateShape(); }, Qt::QueuedConnection);
        }
    }
    if (type != QEvent::Wheel && type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::FocusIn
        && type != QEvent::Show)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (type == QEvent::Show && widget && widget != this && widget->isWindow() && widget->windowModality() == Qt::ApplicationModal) {
        // Qt blocks every other window of the program under an application-modal one (the
        // default of QDialog::exec), the island too: its field would show and never get a key.
        // Shown modal to the window it belongs to, a dialog leaves the island a surface of its own.
        widget->setWindowModality(Qt::WindowModal);
        // WORKAROUND (Qt 6.4): the native window keeps the modality it was made with when the
        // widget was modal before; it is shown right after this event.
        if (QWindow* native = widget->windowHandle())
            native->setModality(Qt::WindowModal);
    }
    if (m_awaitsField && widget && widget->window() == this) {
        if (type == QEvent::FocusIn && qobject_cast<QLineEdit*>(widget))
            handKeptKeysSoon();
        // The awaited field may show after its content was set, once the card is laid out.
        if (type == QEvent::Show && qobject_cast<QLineEdit*>(widget))
            focusFieldSoon();
        // Typed before the field could take it: kept for the field, never lost to the window behind.
        if (type == QEvent::KeyPress) {
            if (int(m_keptKeys.size()) < keptKeysCap)
                m_keptKeys.emplace_back(static_cast<QKeyEvent*>(event)->clone());
            return true;
        }
    }
    if (type == QEvent::FocusIn || type == QEvent::Show)
        return false;
    if (widget && type == QEvent::MouseButtonPress && widget->window() != this)
        m_ownWindowPress = quint32(static_cast<QMouseEvent*>(event)->timestamp());
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // A press into a text field is the user asking to type there: the window manager never
        // focuses the panel, so it takes the keyboard itself.
        if ((widget->focusPolicy() & Qt::ClickFocus) && widget->isEnabled() && !isActiveWindow())
            takeKeyboard(widget);
        return false;
    }
    if (type == QEvent::Wheel)
        return swiped(static_cast<QWheelEvent*>(event));
    // Ctrl and a digit pick a search result by its number; the edit shortcuts are the fields' own.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::ControlModifier && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
        emit pickResult(key->key() - Qt::Key_0);
        return true;
    }
    return false;
}

} // namespace tessellon::widgets

#include "moc_IslandWindow.cpp"
