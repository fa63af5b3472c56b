// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/BehaviorSection.h"

#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/App/Authoring/BehaviorPicture.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

using Kind = spec::WidgetBehavior::Kind;

constexpr int tilePadding = 10;
constexpr int tileSpacing = 8;
constexpr double tileRadius = 10;

QLabel* wrappingLine(const QString& text, const QWidget* colours)
{
    auto* label = plainTextLabel(text, systemFont(12), secondaryColor(colours));
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

} // namespace

BehaviorOption::BehaviorOption(spec::WidgetBehavior::Kind kind, const QString& title, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_selected(!selected)
{
    setText(title);
    setAccessibleName(title);
    setSelected(selected);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(systemFont(12, QFont::DemiBold));
}

void BehaviorOption::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

QSize BehaviorOption::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {BehaviorPicture::pictureSize.width() + 2 * tilePadding,
        BehaviorPicture::pictureSize.height() + tileSpacing + metrics.height() + 2 * tilePadding};
}

void BehaviorOption::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void BehaviorOption::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void BehaviorOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect());
    const double fill = m_selected ? 0.08 : m_hover ? 0.04 : 0;
    if (fill > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryColor(this, fill));
        painter.drawRoundedRect(tile, tileRadius, tileRadius);
    }
    const double border = m_selected ? 1.5 : 1;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primaryColor(this, m_selected ? 0.5 : 0.12), border));
    const double inset = border / 2;
    painter.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), tileRadius - inset, tileRadius - inset);

    const QFontMetricsF metrics(font());
    const double height = BehaviorPicture::pictureSize.height() + tileSpacing + metrics.height();
    const double top = (tile.height() - height) / 2;
    painter.translate((tile.width() - BehaviorPicture::pictureSize.width()) / 2, top);
    BehaviorPicture::paint(painter, m_kind, primaryColor(this));
    painter.resetTransform();
    painter.setFont(font());
    painter.setPen(m_selected ? primaryColor(this) : secondaryColor(this));
    const QRectF titleRect(tilePadding, top + BehaviorPicture::pictureSize.height() + tileSpacing, tile.width() - 2 * tilePadding,
        metrics.height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, titleRect.width()));
}

BehaviorSection::BehaviorSection(const spec::WidgetBehavior& behavior, const spec::WidgetSpec& spec, Choose choose,
    QWidget* parent)
    : EditorSection(QStringLiteral("Shows up"), nullptr, parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(EditorSection::spacing);

    // The file's own show_when decides, also where only_when_opened keeps it from applying.
    if (spec.showWhen) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        const Kind own = spec.startsAsTask() ? Kind::popsUp : Kind::ambient;
        auto* onDemand = new BehaviorOption(Kind::onDemand, title(Kind::onDemand), behavior.kind == Kind::onDemand);
        auto* byItself = new BehaviorOption(own, title(own), behavior.kind != Kind::onDemand);
        connect(onDemand, &QAbstractButton::clicked, this, [choose] { choose(false); });
        connect(byItself, &QAbstractButton::clicked, this, [choose] { choose(true); });
        row->addWidget(onDemand, 1);
        row->addWidget(byItself, 1);
        m_options = {onDemand, byItself};
        column->addLayout(row);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new BehaviorPicture(behavior.kind), 0, Qt::AlignTop);
        auto* name = plainTextLabel(title(behavior.kind), systemFont(13, QFont::DemiBold));
        row->addWidget(name, 1, Qt::AlignTop);
        column->addLayout(row);
    }

    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    m_lines.push_back(wrappingLine(detail(behavior), this));
    for (const auto& trigger : behavior.comesBack)
        m_lines.push_back(wrappingLine(triggerLine(trigger), this));
    for (QLabel* line : m_lines)
        lines->addWidget(line);
    column->addLayout(lines);
    setContent(content);
}

void BehaviorSection::setBehavior(const spec::WidgetBehavior& behavior)
{
    if (m_options.size() == 2) {
        m_options[0]->setSelected(behavior.kind == Kind::onDemand);
        m_options[1]->setSelected(behavior.kind != Kind::onDemand);
    }
    if (m_lines.size() != behavior.comesBack.size() + 1)
        return;
    m_lines[0]->setText(detail(behavior));
    for (std::size_t i = 0; i < behavior.comesBack.size(); ++i)
        m_lines[i + 1]->setText(triggerLine(behavior.comesBack[i]));
}

QString BehaviorSection::title(spec::WidgetBehavior::Kind kind)
{
    switch (kind) {
    case Kind::onDemand: return QStringLiteral("When you open it");
    case Kind::ambient: return QStringLiteral("On its own");
    case Kind::alwaysOn: return QStringLiteral("Always there");
    case Kind::popsUp: return QStringLiteral("Pops up");
    }
    return {};
}

QString BehaviorSection::joined(const std::vector<std::string>& phrases)
{
    QStringList list;
    for (const auto& phrase : phrases)
        list.push_back(QString::fromStdString(phrase));
    // The sentence around the list is English, so its joining words are too: the C locale, which
    // many sessions run in, joins with bare commas ("a, b"), and another language's "and" would
    // stand alone in an English sentence.
    return QLocale(QLocale::English, QLocale::UnitedStates).createSeparatedList(list);
}

QString BehaviorSection::detail(const spec::WidgetBehavior& behavior)
{
    switch (behavior.kind) {
    case Kind::onDemand: return QStringLiteral("With its shortcut, from search, or when your agent opens it.");
    case Kind::ambient:
        return QStringLiteral("While ") + joined(behavior.when) + QStringLiteral(". Anything you open goes in front of it.");
    case Kind::alwaysOn:
        return QStringLiteral("Your fallback: it fills the island whenever nothing else is showing. Change it in Settings.");
    case Kind::popsUp:
        return QStringLiteral("Comes to the front when ") + joined(behavior.when)
            + QStringLiteral(", and stays until it's done or you dismiss it.");
    }
    return {};
}

QString BehaviorSection::triggerLine(const spec::WidgetBehavior::Trigger& trigger)
{
    return QStringLiteral("Jumps to ") + PreviewStage::title(trigger.state) + QStringLiteral(" when ") + joined(trigger.when)
        + QLatin1Char('.');
}

} // namespace tessellon::app

#include "moc_BehaviorSection.cpp"
