// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/OnboardingWindow.h"

#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/AgentStep.h"
#include "Tessellon/App/Onboarding/DoneStep.h"
#include "Tessellon/App/Onboarding/FallbackStep.h"
#include "Tessellon/App/Onboarding/RecordingStep.h"
#include "Tessellon/App/Onboarding/ShortcutStep.h"
#include "Tessellon/App/Onboarding/WelcomeStep.h"
#include "Tessellon/App/Onboarding/WidgetsStep.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr double dotHeight = 6;
constexpr double dotSmall = 6;
constexpr double dotWide = 16;
constexpr double dotSpacing = 6;

} // namespace

StepDots::StepDots(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Step 1 of 7"));
    m_animation.setDuration(200);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void StepDots::setCurrent(OnboardingModel::Step step)
{
    if (step == m_current)
        return;
    m_previous = m_current;
    m_current = step;
    m_animation.stop();
    if (isVisible())
        m_animation.start();
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(OnboardingModel::position(step) + 1).arg(OnboardingModel::allSteps.size()));
    update();
}

QSize StepDots::sizeHint() const
{
    const auto count = double(OnboardingModel::allSteps.size());
    return QSize(int(dotWide + (count - 1) * dotSmall + (count - 1) * dotSpacing), int(dotHeight));
}

void StepDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // How far the change of step has come: 1 once it has settled.
    const double progress = isAnimating() ? m_animation.currentValue().toDouble() : 1.0;
    double x = 0;
    const double y = (height() - dotHeight) / 2;
    for (const auto step : OnboardingModel::allSteps) {
        double level = step == m_current ? progress : 0.0;
        if (step == m_previous && m_previous != m_current)
            level = 1.0 - progress;
        const double w = dotSmall + (dotWide - dotSmall) * level;
        painter.setBrush(primaryColor(this, 0.15 + (0.7 - 0.15) * level));
        painter.drawRoundedRect(QRectF(x, y, w, dotHeight), dotHeight / 2, dotHeight / 2);
        x += w + dotSpacing;
    }
}

OnboardingWindow::OnboardingWindow(OnboardingParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_parts(parts)
    , m_model(new OnboardingModel(parts.defaults, this))
{
    setWindowTitle(QStringLiteral("Welcome to Tessellon"));
    setFont(systemFont(13));
    // Where the screen has too few lines for the whole window (768 lines at 125 %, 1080 at
    // 200 %), it takes what the screen has, title bar included, and its step scrolls above the
    // bar: a window taller than the screen hides its Continue below the screen's edge.
    const QSize wanted(600, 620);
    QSize size = wanted;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    if (screen) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(QSize(room.width(), room.height() - titleBar));
    }
    setFixedSize(size);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stepArea = new QWidget(this);
    auto* area = new QVBoxLayout(m_stepArea);
    area->setContentsMargins(40, 44, 40, 0);
    area->setSpacing(0);
    if (size == wanted) {
        layout->addWidget(m_stepArea, 1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(m_stepArea);
        layout->addWidget(scroll, 1);
    }

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 18, 24, 18);
    m_dots = new StepDots(bar);
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_back = new TessButton(QStringLiteral("Back"), bar);
    m_back->setControlSize(TessButton::ControlSize::large);
    connect(m_back, &TessButton::clicked, m_model, &OnboardingModel::back);
    row->addWidget(m_back);
    m_continue = new TessButton(QStringLiteral("Continue"), bar);
    m_continue->setProminent(true);
    m_continue->setControlSize(TessButton::ControlSize::large);
    connect(m_continue, &TessButton::clicked, this, &OnboardingWindow::next);
    row->addWidget(m_continue);
    layout->addWidget(bar);

    // Return is the window's default action; it does nothing while Continue is disabled.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_continue->isEnabled())
                next();
        });
    }
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(quit, &QShortcut::activated, this, [] { QCoreApplication::quit(); });

    connect(m_model, &OnboardingModel::stepChanged, this, &OnboardingWindow::showStep);
    connect(&m_parts.app, &AppModel::permissionsChanged, this, &OnboardingWindow::updateBar);
    connect(&m_parts.agents, &AgentSettings::detectedChanged, this, &OnboardingWindow::updateBar);
    connect(&m_parts.agents, &AgentSettings::detectingChanged, this, &OnboardingWindow::updateBar);
    showStep();

    // Centred with its title bar, which the window manager adds above the position asked for.
    if (screen) {
        QRect frame(QPoint(), size + QSize(0, titleBar));
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::present()
{
    // A minimised window stays iconic when only shown: leaving that state maps it again.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

QString OnboardingWindow::continueTitle() const
{
    return OnboardingModel::continueTitle(m_model->step(), !m_parts.agents.detected().empty(), m_parts.agents.detecting());
}

bool OnboardingWindow::continueEnabled() const
{
    return OnboardingModel::continueEnabled(m_model->step(), m_parts.app.permissions().missing());
}

void OnboardingWindow::next()
{
    if (m_model->step() != OnboardingModel::Step::done)
        m_model->next();
    else
        m_model->finish();
}

void OnboardingWindow::updateBar()
{
    m_dots->setCurrent(m_model->step());
    m_back->setVisible(m_model->step() != OnboardingModel::Step::welcome);
    m_continue->setText(continueTitle());
    m_continue->setEnabled(continueEnabled());
    m_continue->updateGeometry();
}

void OnboardingWindow::showStep()
{
    if (m_stepView) {
        m_stepView->hide();
        m_stepView->deleteLater();
        m_stepView = nullptr;
    }
    const bool wentBack = OnboardingModel::position(m_model->step()) < OnboardingModel::position(m_shownStep);
    m_shownStep = m_model->step();
    m_stepView = makeStep(m_model->step());
    m_stepArea->layout()->addWidget(m_stepView);
    m_stepView->show();
    updateBar();
    // The keyboard was on a control of the step that went, and would fall to the next one in the
    // chain (Back): it goes to the step's main button, unless the new step took it or Back was
    // just pressed from the keyboard.
    const QWidget* focus = focusWidget();
    if (!(focus && m_stepView->isAncestorOf(focus)) && !(wentBack && focus == m_back))
        m_continue->setFocus(Qt::OtherFocusReason);
}

QString OnboardingWindow::launcherKeys() const
{
    const auto combo = m_parts.widgets.shortcut(widgets::WidgetController::launcherID);
    if (!combo)
        return {};
    QStringList caps;
    for (const QString& cap : keycaps(*combo))
        caps << cap;
    return caps.join(QStringLiteral(" + "));
}

QWidget* OnboardingWindow::makeStep(OnboardingModel::Step step)
{
    using Step = OnboardingModel::Step;
    switch (step) {
    case Step::welcome: return new WelcomeStep(m_parts.desktop, m_stepArea);
    case Step::recording: return new RecordingStep(m_parts.app, [model = m_model] { model->next(); }, m_stepArea);
    case Step::agent: {
        AppModel& app = m_parts.app;
        AgentSettings& agents = m_parts.agents;
        return new AgentStep(agents, m_parts.widgets, [&app, &agents] { app.sendFeedback(agents.missingAgentRequest()); }, m_stepArea);
    }
    case Step::widgets: return new WidgetsStep(m_parts.widgets, m_parts.desktop, m_parts.images, m_parts.widths, m_stepArea);
    case Step::fallback: return new FallbackStep(m_parts.widgets, m_parts.desktop, m_parts.images, m_parts.widths, m_stepArea);
    case Step::shortcut: return new ShortcutStep(m_parts.widgets, m_parts.app, m_parts.agents, m_stepArea);
    case Step::done: return new DoneStep(*m_model, launcherKeys(), m_stepArea);
    }
    return new QWidget(m_stepArea);
}

} // namespace tessellon::app

#include "moc_OnboardingWindow.cpp"
