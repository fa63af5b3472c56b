// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/GeneralSettings.h"

#include "IslandSpec/ShortcutClash.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/MainWindow/WrappedText.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandColors.h"
#include "TessellonCore/DataPaths.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <set>

namespace tessellon::app {

namespace {

// A small drawn symbol of a fixed size.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// The "Other shortcuts" row: its whole rectangle takes the click.
class DisclosureRow : public QAbstractButton {
public:
    explicit DisclosureRow(QWidget* parent)
        : QAbstractButton(parent)
    {
        setMinimumHeight(48);
        setFocusPolicy(Qt::TabFocus);
        setText(QStringLiteral("Other shortcuts"));
        setFont(systemFont(13));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->addStretch(1);
        chevron = new SymbolMark(QStringLiteral("chevron.right"), secondaryColor(parent), 11, this);
        layout->addWidget(chevron);
    }
    SymbolMark* chevron;

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 16 + 16 + 11 + 16, 48}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(primaryColor(this));
        painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QWidget* indented(QWidget* child)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    return holder;
}

} // namespace

LauncherClash::LauncherClash(const QString& owner, const QString& keys, bool ownerIsDesktop, QWidget* parent)
    : LauncherClash(text(owner, keys, ownerIsDesktop), parent)
{
}

LauncherClash::LauncherClash(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(new WrappedText(text, systemFont(12), tintColor(Tint::orange), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor orange = tintColor(Tint::orange);
    auto* symbol = new SymbolMark(QStringLiteral("exclamationmark.triangle.fill"), orange, 14, this);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

QString LauncherClash::text(const QString& owner, const QString& keys, bool ownerIsDesktop)
{
    if (ownerIsDesktop)
        return owner + QStringLiteral(" also uses ") + keys + QStringLiteral(" for one of its shortcuts. Record another one for Tessellon.");
    return owner + QStringLiteral(" also opens with ") + keys + QStringLiteral(". Record another shortcut, or change ") + owner + QStringLiteral("'s.");
}

QString LauncherClash::text() const
{
    return m_text->text();
}

GeneralSettings::GeneralSettings(AppModel& app, widgets::WidgetController& widgets,
                                 std::function<QWidget*()> updatesSection, QWidget* parent)
    : SettingsPage(QStringLiteral("General"), 900, parent)
    , m_app(app)
    , m_widgets(widgets)
{
    auto* card = new Surface;
    auto* rows = card->rows();
    rows->addWidget(new OptionRow(QStringLiteral("Open Tessellon"), new ShortcutButton(widgets, widgets::WidgetController::launcherID)));
    rows->addWidget(new Divider);
    auto* disclosure = new DisclosureRow(card);
    m_chevron = disclosure->chevron;
    rows->addWidget(disclosure);
    auto* group = new QWidget;
    auto* groupRows = new QVBoxLayout(group);
    groupRows->setContentsMargins(0, 0, 0, 0);
    groupRows->setSpacing(0);
    groupRows->addWidget(new Divider);
    groupRows->addWidget(new OptionRow(QStringLiteral("Previous widget"), new ShortcutButton(widgets, "switch.previous")));
    groupRows->addWidget(new Divider);
    groupRows->addWidget(new OptionRow(QStringLiteral("Next widget"), new ShortcutButton(widgets, "switch.next")));
    m_otherShortcuts = indented(group);
    m_otherShortcuts->hide();
    rows->addWidget(m_otherShortcuts);
    connect(disclosure, &QAbstractButton::clicked, this, [this] { setOtherShortcutsShown(!otherShortcutsShown()); });
    rows->addWidget(new Divider);

    m_login = new Switch(QStringLiteral("Start at login"));
    connect(m_login, &QAbstractButton::clicked, this, [this](bool on) { m_app.setStartsAtLogin(on); });
    rows->addWidget(new OptionRow(QStringLiteral("Start at login"), m_login));
    rows->addWidget(new Divider);
    m_records = new Switch(QStringLiteral("Record activity"));
    connect(m_records, &QAbstractButton::clicked, this, [this](bool on) { m_app.setRecordsActivity(on); });
    rows->addWidget(new OptionRow(QStringLiteral("Record activity"), m_records));
    rows->addWidget(new Divider);

    auto* status = new QWidget;
    status->setMinimumHeight(48);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(16, 0, 16, 0);
    statusRow->setSpacing(10);
    m_dot = new Dot(status);
    statusRow->addWidget(m_dot);
    m_status = new WrappedText(QString(), systemFont(13), primaryColor(this), status);
    m_status->setSelectable(true);
    // Read with the row, selected and copied by the pointer: no keyboard stop of its own, which a
    // click alone would reach and Tab never.
    m_status->setFocusPolicy(Qt::NoFocus);
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    statusRow->addWidget(m_status, 1);
    statusRow->addSpacing(16 - 10);
    auto* open = new TessButton(QStringLiteral("Open Data Folder"), status);
    open->setControlSize(TessButton::ControlSize::small);
    connect(open, &QAbstractButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(core::DataPaths::directory().string()))); });
    statusRow->addWidget(open);
    rows->addWidget(status);
    addContent(card);

    m_clashHolder = new QWidget;
    auto* clashLayout = new QVBoxLayout(m_clashHolder);
    clashLayout->setContentsMargins(0, 0, 0, 0);
    addContent(m_clashHolder);

    m_notice = new Notice(QStringLiteral("exclamationmark.triangle.fill"), Tint::orange,
                          QStringLiteral("Activity recording is off. The Activity page stays empty and Tessellon can't find "
                                         "widget ideas in what you do. Widgets keep working."),
                          QStringLiteral("Turn On"), true);
    connect(static_cast<Notice*>(m_notice), &QAbstractButton::clicked, this, [this] { m_app.setRecordsActivity(true); });
    addContent(m_notice);

    if (updatesSection) {
        if (QWidget* section = updatesSection()) {
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 8, 0, 0);
            layout->addWidget(section);
            addContent(holder);
        }
    }

    for (auto signal : {&AppModel::recordsActivityChanged, &AppModel::writeErrorChanged, &AppModel::loginItemChanged})
        connect(&m_app, signal, this, &GeneralSettings::evaluate);
    // The controller's notice comes before its change is stored.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &GeneralSettings::evaluate, Qt::QueuedConnection);
    connect(&m_widgets, &widgets::WidgetController::recordingShortcutChanged, this, &GeneralSettings::evaluate);
    connect(&m_widgets, &widgets::WidgetController::launcherClashChanged, this, &GeneralSettings::evaluate);

    m_statusTimer.setInterval(std::chrono::seconds(3));
    m_statusTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_statusTimer, &QTimer::timeout, this, &GeneralSettings::updateStatus);
    evaluate();
}

QString GeneralSettings::statusText(const std::optional<QString>& writeError, bool recordsActivity, std::int64_t events,
                                    const QLocale& locale)
{
    if (writeError)
        return QStringLiteral("Not saving: ") + *writeError;
    if (recordsActivity)
        return QStringLiteral("Recording · ") + locale.toString(qlonglong(events))
            + (events == 1 ? QStringLiteral(" event") : QStringLiteral(" events")) + QStringLiteral(" this session");
    return QStringLiteral("Not recording");
}

bool GeneralSettings::otherShortcutsShown() const
{
    return !m_otherShortcuts->isHidden();
}

void GeneralSettings::setOtherShortcutsShown(bool shown)
{
    m_otherShortcuts->setVisible(shown);
    static_cast<SymbolMark*>(m_chevron)->setTurned(shown);
}

QString GeneralSettings::shownStatus() const
{
    return m_status->text();
}

bool GeneralSettings::showsClash() const
{
    return !m_clashHolder->isHidden();
}

bool GeneralSettings::showsRecordingNotice() const
{
    return !m_notice->isHidden();
}

void GeneralSettings::evaluate()
{
    m_login->setChecked(m_app.loginItem());
    m_records->setChecked(m_app.recordsActivity());
    m_notice->setVisible(!m_app.recordsActivity());
    updateStatus();

    // Against the desktop's shortcuts as last read (each time the page is shown).
    while (QLayoutItem* item = m_clashHolder->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (const auto owner = m_widgets.launcherClash()) {
        QString keys;
        if (const auto combo = m_widgets.shortcut(widgets::WidgetController::launcherID)) {
            QStringList caps;
            for (const QString& cap : keycaps(*combo))
                caps << cap;
            keys = caps.join(QLatin1Char('+'));
        }
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        const std::string desktopName = spec::ShortcutClash::desktopName(desktop ? std::optional<std::string>(desktop) : std::nullopt);
        // The desktop, or a program that holds the key without saying which, owns "one of its shortcuts".
        const bool unnamed = *owner == desktopName || *owner == "another program";
        QString ownerText = QString::fromStdString(*owner);
        if (unnamed)
            ownerText[0] = ownerText[0].toUpper();
        m_clashHolder->layout()->addWidget(new LauncherClash(ownerText, keys, unnamed));
    }
    // Against Tessellon's own shortcuts, each pair once.
    std::set<std::pair<std::string, std::string>> said;
    for (const std::string name : {widgets::WidgetController::launcherID, "switch.previous", "switch.next"}) {
        const auto clash = m_widgets.ownClash(name);
        if (!clash || said.count({clash->other, name}))
            continue;
        said.insert({name, clash->other});
        m_clashHolder->layout()->addWidget(new LauncherClash(ShortcutButton::clashText(m_widgets, name)));
    }
    m_clashHolder->setVisible(m_clashHolder->layout()->count() > 0);
}

void GeneralSettings::updateStatus()
{
    const auto& error = m_app.writeError();
    m_status->setText(statusText(error, m_app.recordsActivity(), m_app.recorder().eventsThisSession()));
    QPalette colors = m_status->palette();
    colors.setColor(QPalette::WindowText, error ? tintColor(Tint::red) : secondaryColor(this));
    m_status->setPalette(colors);
    static_cast<Dot*>(m_dot)->setColor(error ? tintColor(Tint::red)
                                             : m_app.recordsActivity() ? tintColor(Tint::green)
                                                                       : secondaryColor(this));
}

void GeneralSettings::showEvent(QShowEvent* event)
{
    // The count moves only while someone can read it; the desktop's shortcuts may have changed meanwhile.
    updateStatus();
    m_statusTimer.start();
    m_widgets.readDesktopShortcuts();
    SettingsPage::showEvent(event);
}

void GeneralSettings::hideEvent(QHideEvent* event)
{
    m_statusTimer.stop();
    SettingsPage::hideEvent(event);
}

} // namespace tessellon::app

#include "moc_GeneralSettings.cpp"
