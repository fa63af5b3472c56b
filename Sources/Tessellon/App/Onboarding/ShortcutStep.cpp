// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/ShortcutStep.h"

#include "IslandSpec/ShortcutClash.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/GeneralSettings.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/OnboardingPieces.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace tessellon::app {

namespace {

// One large key cap: purple on a faint purple fill with a border, white on green once tried.
class KeyCap : public QWidget {
public:
    KeyCap(const QString& text, bool tried, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_tried(tried)
    {
        setAccessibleName(text);
        const QFont font = systemFont(22, QFont::Medium);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        const int padding = text.size() >= 2 ? 14 : 0;
        setFixedSize(std::max(56, textWidth + 16 + 2 * padding), 56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_tried ? systemGreen() : systemPurple();
        if (!m_tried)
            fill.setAlphaF(0.14f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        if (!m_tried) {
            QColor border = systemPurple();
            border.setAlphaF(0.35f);
            painter.setPen(QPen(border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        }
        painter.setFont(systemFont(22, QFont::Medium));
        painter.setPen(m_tried ? QColor(Qt::white) : systemPurple());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
    bool m_tried;
};

void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* view = child->widget()) {
                    view->hide();
                    view->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
}

} // namespace

QString ShortcutStep::detail(const std::optional<QString>& agent)
{
    return QStringLiteral("Search your widgets, run their commands, or ask ") + agent.value_or(QStringLiteral("your coding agent"))
        + QStringLiteral(". Right-clicking the island opens Tessellon too.");
}

bool ShortcutStep::tried(const QString& before, int presses)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(before).hasMatch())
        return false;
    bool ok = false;
    const qlonglong count = before.toLongLong(&ok);
    return ok && presses > count;
}

ShortcutStep::ShortcutStep(widgets::WidgetController& widgets, AppModel& app, const AgentSettings& agents, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
    , m_app(app)
    , m_agents(agents)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    m_title = new StepTitle(QStringLiteral("Open Tessellon from anywhere"), QString(), this);
    layout->addWidget(m_title);
    updateDetail();
    // A relaunch may resume here while the search for agents still runs.
    connect(&m_agents, &AgentSettings::detectedChanged, this, &ShortcutStep::updateDetail);
    connect(&m_agents, &AgentSettings::selectedIDChanged, this, &ShortcutStep::updateDetail);

    m_tryBlock = new Card(surfaceFill(), 14, this);
    m_tryLayout = new QVBoxLayout(m_tryBlock);
    m_tryLayout->setContentsMargins(0, 28, 0, 28);
    m_tryLayout->setSpacing(18);
    layout->addWidget(m_tryBlock);

    auto* settings = new QVBoxLayout;
    settings->setSpacing(10);
    auto* row = new Card(surfaceFill(), 14, this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->addWidget(plainLabel(QStringLiteral("Shortcut"), systemFont(13, QFont::DemiBold), row));
    line->addStretch(1);
    line->addWidget(new ShortcutButton(m_widgets, widgets::WidgetController::launcherID, row));
    settings->addWidget(row);
    m_warning = new QWidget(this);
    m_warningLayout = new QVBoxLayout(m_warning);
    m_warningLayout->setContentsMargins(0, 0, 0, 0);
    settings->addWidget(m_warning);
    layout->addLayout(settings);
    layout->addStretch(1);

    const auto queue = [this] {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            evaluate();
        });
    };
    // The controller announces before it changes; the presses and permissions after.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, queue);
    // Later, and only the try block: a press is counted while the key tap waits for the decision
    // to withhold it, and the clash check reads the desktop's bindings, which takes its time.
    connect(&m_widgets, &widgets::WidgetController::launcherPressesChanged, this, &ShortcutStep::updateTry, Qt::QueuedConnection);
    connect(&m_widgets, &widgets::WidgetController::recordingShortcutChanged, this, queue);
    connect(&m_widgets, &widgets::WidgetController::launcherClashChanged, this, &ShortcutStep::evaluate);
    connect(&m_app, &AppModel::permissionsChanged, this, &ShortcutStep::evaluate);
    evaluate();
}

bool ShortcutStep::tried() const
{
    return tried(m_before, m_widgets.launcherPresses());
}

QStringList ShortcutStep::caps() const
{
    return m_caps;
}

QString ShortcutStep::hint() const
{
    return m_hint;
}

QString ShortcutStep::warning() const
{
    return m_warningText;
}

void ShortcutStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_widgets.readDesktopShortcuts();
    if (m_before.isEmpty()) {
        m_before = QString::number(m_widgets.launcherPresses());
        evaluate();
    }
}

void ShortcutStep::updateDetail()
{
    const auto agent = m_agents.selected();
    m_title->setDetail(detail(agent ? std::optional<QString>(QString::fromStdString(agent->name)) : std::nullopt));
}

void ShortcutStep::evaluate()
{
    updateTry();
    updateWarning();
}

void ShortcutStep::updateTry()
{
    clear(m_tryLayout);
    const auto combo = m_widgets.shortcut(widgets::WidgetController::launcherID);
    const bool done = tried();
    m_caps.clear();
    if (combo) {
        for (const QString& cap : keycaps(*combo))
            m_caps << cap;
        auto* capsRow = new QHBoxLayout;
        capsRow->setSpacing(8);
        capsRow->addStretch(1);
        for (const QString& cap : m_caps)
            capsRow->addWidget(new KeyCap(cap, done, m_tryBlock));
        capsRow->addStretch(1);
        m_tryLayout->addLayout(capsRow);
        m_hint = done ? QStringLiteral("That's it. Press it anytime.") : QStringLiteral("Press it now to try it.");
        auto* hint = plainLabel(m_hint, systemFont(14, QFont::Medium), m_tryBlock);
        setTextColor(hint, done ? systemGreen() : secondaryColor(this));
        m_tryLayout->addWidget(hint, 0, Qt::AlignHCenter);
    } else {
        m_hint = QStringLiteral("No shortcut. Record one, or right-click the island to open Tessellon.");
        auto* hint = plainLabel(m_hint, systemFont(13), m_tryBlock, true);
        hint->setAlignment(Qt::AlignHCenter);
        setTextColor(hint, secondaryColor(this));
        m_tryLayout->addWidget(hint);
    }
}

void ShortcutStep::updateWarning()
{
    clear(m_warningLayout);
    m_warningText.clear();
    const auto& permissions = m_app.permissions();
    if (!permissions.inputMonitoring && !permissions.accessibility) {
        // X11 asks for no permission: the action reads the desktop again.
        m_warningText = QStringLiteral("Tessellon needs Input Monitoring to hear its shortcut.");
        auto* notice = new Notice(QStringLiteral("keyboard"), Tint::orange, m_warningText, QStringLiteral("Check Again"), true, m_warning);
        connect(notice, &Notice::clicked, &m_app, &AppModel::refresh);
        m_warningLayout->addWidget(notice);
    } else if (const auto owner = m_widgets.launcherClash()) {
        const QString keys = m_caps.join(QLatin1Char('+'));
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        const std::string desktopName = spec::ShortcutClash::desktopName(desktop ? std::optional<std::string>(desktop) : std::nullopt);
        const bool unnamed = *owner == desktopName || *owner == "another program";
        QString ownerText = QString::fromStdString(*owner);
        if (unnamed && !ownerText.isEmpty())
            ownerText[0] = ownerText[0].toUpper();
        auto* clash = new LauncherClash(ownerText, keys, unnamed, m_warning);
        m_warningText = clash->text();
        m_warningLayout->addWidget(clash);
    } else if (const QString own = ShortcutButton::clashText(m_widgets, widgets::WidgetController::launcherID); !own.isEmpty()) {
        m_warningText = own;
        m_warningLayout->addWidget(new LauncherClash(own, m_warning));
    }
    m_warning->setVisible(!m_warningText.isEmpty());
}

} // namespace tessellon::app

#include "moc_ShortcutStep.cpp"
