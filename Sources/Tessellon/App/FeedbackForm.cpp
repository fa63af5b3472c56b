// SPDX-License-Identifier: MIT
#include "Tessellon/App/FeedbackForm.h"

#include "Tessellon/App/AppWindows.h"
#include "Tessellon/App/Feedback/FeedbackModel.h"
#include "Tessellon/App/Feedback/FeedbackView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

QWidget* makeWindow(const QString& title, QSize size)
{
    auto* window = new QWidget;
    window->setWindowTitle(title);
    window->resize(size);
    // Ctrl+W closes, Ctrl+Q ends the application; closing the last window leaves the
    // application running in the tray.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    QObject::connect(quitKey, &QShortcut::activated, window, [] { QCoreApplication::quit(); });
    addMinimizeKey(*window);
    return window;
}

void centre(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

void bringForward(QWidget& window)
{
    bringToFront(window);
    // No field holds the focus when the window comes up.
    if (QWidget* focused = window.focusWidget())
        focused->clearFocus();
}

} // namespace

FeedbackForm::FeedbackForm(platform::Defaults& defaults)
    : m_defaults(defaults)
{
}

FeedbackForm::~FeedbackForm()
{
    delete m_window.data();
}

FeedbackRequest FeedbackForm::defaultRequest(const QString& prefill)
{
    FeedbackRequest request = defaultFeedbackRequest();
    request.prefill = prefill;
    return request;
}

void FeedbackForm::show(const FeedbackRequest& request)
{
    if (m_window) {
        if (m_request == request) {
            bringForward(*m_window);
            return;
        }
        m_window->close();
        m_window->deleteLater();
        m_window = nullptr;
    }
    m_request = request;
    QWidget* window = makeWindow(QStringLiteral("Send Feedback"), QSize(480, 420));
    // Closing forgets the window, its model and what was typed into it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* model = new FeedbackModel(request, m_defaults, FeedbackModel::buildAddress(), window);
    const QPointer<QWidget> closing(window);
    const auto close = [closing] {
        if (closing)
            closing->close();
    };
    model->onDone = close;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FeedbackView(*model, close, window));
    centre(*window);
    m_window = window;
    bringForward(*window);
}

} // namespace tessellon::app
