// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/MainWindow.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon::app {

namespace {

const QString frameKey = QStringLiteral("mainWindowFrame");

void addWindowShortcuts(QWidget* window)
{
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), window);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), window);
    QObject::connect(quit, &QShortcut::activated, window, [] { QCoreApplication::quit(); });
}

void centre(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

bool isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

} // namespace

void bringToFront(QWidget& window)
{
    // To Qt a minimised window is still shown, so show() leaves it iconic, and on X11 the
    // activation waits for a map that never comes: leaving the minimised state maps it.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

MainWindow::MainWindow(AppModel& app, widgets::WidgetController& widgets, platform::Defaults& defaults,
                       std::function<QWidget*()> updatesSection, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_app(app)
    , m_defaults(defaults)
    , m_view(new MainView(app, widgets, std::move(updatesSection), this))
{
    setWindowTitle(QStringLiteral("Tessellon"));
    setFont(systemFont(13));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(1100, 760);
    addWindowShortcuts(this);
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveFrame);
}

MainWindow::~MainWindow() = default;

void MainWindow::present()
{
    if (!m_placed) {
        m_placed = true;
        const auto saved = m_defaults.string(frameKey);
        const bool restored = saved && restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
        fitScreen();
        if (!restored)
            centre(this);
    }
    m_app.refresh();
    bringToFront(*this);
    // On the next turn, once the window is up: no field holds the focus.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
    });
}

void MainWindow::fitScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame comes off the room too; until it framed the window, a title bar
    // and borders as the style draws them stand in for it.
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty()) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        frame = frame.expandedTo(QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border));
    }
    const QSize room = (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
    m_view->setMinimumSize(MainView::preferredMinimum.boundedTo(room));
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
    // And all of it on the screen.
    const QRect area = screen->availableGeometry();
    QRect placed = frameGeometry();
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    if (placed.topLeft() != frameGeometry().topLeft())
        move(pos() + placed.topLeft() - frameGeometry().topLeft());
}

bool MainWindow::event(QEvent* event)
{
    // The window manager's frame is known once it framed the window, which moves the window; a
    // window that grows to its new least size afterwards may reach past the work area's foot.
    if (event->type() == QEvent::ScreenChangeInternal || (isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)))
        fitScreen();
    return QWidget::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A click on anything but the field being edited ends the editing; the click goes on as it was.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* target = qobject_cast<QWidget*>(watched);
        QWidget* focused = QApplication::focusWidget();
        if (target && target->window() == this && focused && focused->window() == this && isTextField(focused)
            && target != focused && !focused->isAncestorOf(target))
            focused->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveFrame();
    QWidget::closeEvent(event);
}

void MainWindow::saveFrame()
{
    if (m_placed)
        m_defaults.setString(frameKey, QString::fromLatin1(saveGeometry().toBase64()));
}

} // namespace tessellon::app

#include "moc_MainWindow.cpp"
