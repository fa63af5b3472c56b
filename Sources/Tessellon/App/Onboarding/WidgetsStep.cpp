// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/WidgetsStep.h"

#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/OnboardingPieces.h"
#include "Tessellon/App/Onboarding/WidgetPreview.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/TextLayout.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr int previewHeight = 72;

// A description of at most two lines, cut with "…" at the end; the whole text is its tooltip.
class TwoLines : public QLabel {
public:
    TwoLines(const QString& text, const QFont& font, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setFixedHeight(QFontMetrics(font).lineSpacing() * 2);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(text);
        // A screen reader reads the whole text, not the two lines it was cut to.
        setAccessibleName(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        setText(layoutLines(m_full, font(), width(), 2).join(u'\n'));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

} // namespace

WidgetStepCard::WidgetStepCard(widgets::WidgetController& widgets, std::string id, std::optional<QString> badge,
                       DesktopPicture& desktop, ImageStore& images, const GlyphWidths& widths, QWidget* parent)
    : QAbstractButton(parent)
    , m_widgets(widgets)
    , m_id(std::move(id))
{
    const auto& loaded = m_widgets.runtime().widgets();
    const auto found = loaded.find(m_id);
    const spec::WidgetSpec* spec = found != loaded.end() ? &found->second.spec : nullptr;
    const QString name = spec && spec->name && !spec->name->empty() ? QString::fromStdString(*spec->name) : QString::fromStdString(m_id);
    setText(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_preview = new WidgetPreview(desktop, images, widths, 2.5, 16, this);
    m_preview->setFixedHeight(previewHeight);
    m_preview->setTopCornerRadius(14);
    layout->addWidget(m_preview);

    auto* body = new QWidget(this);
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* texts = new QVBoxLayout(body);
    texts->setContentsMargins(12, 10, 12, 12);
    texts->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(plainLabel(name, systemFont(13, QFont::DemiBold), body), 1);
    m_shortcut = plainLabel(QString(), systemFont(11, QFont::Medium), body);
    setTextColor(m_shortcut, secondaryColor(body));
    top->addWidget(m_shortcut);
    texts->addLayout(top);
    if (spec && spec->description && !spec->description->empty()) {
        auto* description = new TwoLines(QString::fromStdString(*spec->description), systemFont(11), body);
        setAccessibleDescription(QString::fromStdString(*spec->description));
        setTextColor(description, secondaryColor(body));
        texts->addWidget(description);
    }
    if (badge) {
        auto* note = new QHBoxLayout;
        note->setSpacing(4);
        note->addWidget(new SymbolMark(QStringLiteral("hand.raised.fill"), systemOrange(), 12, symbolBox(9), body));
        auto* label = plainLabel(*badge, systemFont(11, QFont::Medium), body);
        setTextColor(label, systemOrange());
        note->addWidget(label, 1);
        texts->addLayout(note);
        setToolTip(QStringLiteral("Asks for access the first time it runs"));
    }
    texts->addStretch(1);
    layout->addWidget(body, 1);

    if (switchable()) {
        m_switch = new Switch(QStringLiteral("Turn ") + name + QStringLiteral(" on or off"), this);
        m_switch->resize(m_switch->sizeHint());
        connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { m_widgets.setEnabled(m_id, on); });
    }
    connect(this, &QAbstractButton::clicked, this, &WidgetStepCard::flip);
    evaluate();
}

bool WidgetStepCard::switchable() const
{
    return m_id != widgets::WidgetController::launcherID;
}

void WidgetStepCard::flip()
{
    if (switchable())
        m_widgets.setEnabled(m_id, !m_widgets.isOn(m_id));
}

QString WidgetStepCard::menuItemText() const
{
    return m_widgets.isOn(m_id) ? QStringLiteral("Turn Off") : QStringLiteral("Turn On");
}

void WidgetStepCard::contextMenuEvent(QContextMenuEvent* event)
{
    if (!switchable())
        return;
    QMenu menu(this);
    menu.addAction(menuItemText(), this, &WidgetStepCard::flip);
    menu.exec(event->globalPos());
}

QString WidgetStepCard::shortcutText() const
{
    return m_shortcut->text();
}

void WidgetStepCard::evaluate()
{
    const bool on = m_widgets.isOn(m_id);
    if (m_switch) {
        m_switch->setChecked(on);
        m_switch->move(width() - m_switch->width() - 8, 8);
        m_switch->raise();
    }
    m_preview->setMuted(!on);
    m_preview->show(m_widgets, m_id);
    QString keys;
    if (on)
        if (const auto combo = m_widgets.shortcut(m_id)) {
            QStringList caps;
            for (const QString& cap : keycaps(*combo))
                caps << cap;
            keys = caps.join(QLatin1Char('+'));
        }
    m_shortcut->setText(keys);
    m_shortcut->setVisible(!keys.isEmpty());
}

void WidgetStepCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, underMouse() ? 0.07 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    if (m_switch)
        m_switch->move(width() - m_switch->width() - 8, 8);
}

WidgetsStep::WidgetsStep(widgets::WidgetController& widgets, DesktopPicture& desktop, ImageStore& images,
                         const GlyphWidths& widths, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
    , m_desktop(desktop)
    , m_images(images)
    , m_widths(widths)
{
    m_grid = tileStep(this, QStringLiteral("Choose your widgets"),
        QStringLiteral("They show up in the island when they're useful."));

    // The controller announces before it changes: read it once the change is made.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &WidgetsStep::rebuild, Qt::QueuedConnection);
    // A reload changes which widgets are offered.
    connect(&m_widgets.runtime(), &widgets::WidgetRuntime::reloaded, this, &WidgetsStep::rebuild, Qt::QueuedConnection);
    rebuild();
}

void WidgetsStep::rebuild()
{
    const auto rows = m_widgets.onboardingList();
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row.id);
    // Cards are made anew only when the list changed; otherwise each reads the controller again.
    if (ids == m_shownIDs) {
        for (WidgetStepCard* card : m_cards)
            card->evaluate();
        return;
    }
    m_shownIDs = ids;
    for (WidgetStepCard* card : m_cards) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    QWidget* parent = m_grid->parentWidget();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        auto* card = new WidgetStepCard(m_widgets, row.id, row.ask.empty() ? std::nullopt : std::optional(QString::fromStdString(row.ask)),
            m_desktop, m_images, m_widths, parent);
        m_grid->addWidget(card, int(i / 2), int(i % 2), Qt::AlignTop);
        m_cards.push_back(card);
    }
}

} // namespace tessellon::app

#include "moc_WidgetsStep.cpp"
