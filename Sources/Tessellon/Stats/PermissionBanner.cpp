// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/PermissionBanner.h"

#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::stats {

namespace {

// The prominent button: white text on a blue capsule.
class GrantButton : public QAbstractButton {
public:
    explicit GrantButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Grant\u2026"));
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(pageFont(13, QFont::Medium));
        return {int(metrics.horizontalAdvance(text())) + 28, 26};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(hasFocus() ? QPen(primaryColor(palette(), 0.6), 2) : Qt::NoPen);
        painter.setBrush(isDown() ? blueTint().darker(120) : blueTint());
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(pageFont(13, QFont::Medium));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

// The symbol of a row on orange at 15 % in a 32 square.
class GapSymbol : public QWidget {
public:
    GapSymbol(QString symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = orangeTint();
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        paintSymbol(painter, QRectF(8, 8, 16, 16), m_symbol, primaryColor(palette()));
    }

private:
    QString m_symbol;
};

class Line : public QWidget {
public:
    explicit Line(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(60, 0, std::max(0, width() - 76), 1), primaryColor(palette(), 0.12));
    }
};

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* made = new QLabel(text, parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    QPalette colors = made->palette();
    colors.setColor(QPalette::WindowText, color);
    made->setPalette(colors);
    return made;
}

} // namespace

PermissionBanner::PermissionBanner(std::vector<PermissionGap> gaps, QWidget* parent)
    : QWidget(parent)
    , m_gaps(std::move(gaps))
{
    setAccessibleName(QStringLiteral("Recording is missing data"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 4);
    headerRow->setSpacing(6);
    auto* warning = new QWidget(header);
    warning->setFixedSize(16, 16);
    warning->setObjectName(QStringLiteral("warning"));
    headerRow->addWidget(warning);
    headerRow->addWidget(label(QStringLiteral("Recording is missing data"), pageFont(13, QFont::DemiBold), primaryColor(palette()), header));
    headerRow->addStretch(1);
    column->addWidget(header);

    for (std::size_t i = 0; i < m_gaps.size(); ++i) {
        const PermissionGap& gap = m_gaps[i];
        if (i > 0)
            column->addWidget(new Line(this));
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        line->addWidget(new GapSymbol(gap.symbol, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(gap.name, pageFont(13, QFont::DemiBold), primaryColor(palette()), row));
        texts->addWidget(label(gap.loses, pageFont(12), secondaryColor(palette()), row));
        line->addLayout(texts, 1);
        auto* grant = new GrantButton(row);
        grant->setAccessibleName(QStringLiteral("Grant ") + gap.name);
        line->addWidget(grant);
        m_grants.push_back(grant);
        connect(grant, &QAbstractButton::clicked, this, [this, i] { emit grantRequested(m_gaps[i]); });
        column->addWidget(row);
    }
}

void PermissionBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = orangeTint();
    fill.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), surfaceRadius, surfaceRadius);
    // The header's warning sign, where its placeholder stands.
    if (const auto* warning = findChild<QWidget*>(QStringLiteral("warning")))
        paintSymbol(painter, QRectF(warning->mapTo(this, QPoint(0, 0)), warning->size()),
            QStringLiteral("exclamationmark.triangle.fill"), orangeTint());
}

} // namespace tessellon::stats

#include "moc_PermissionBanner.cpp"
