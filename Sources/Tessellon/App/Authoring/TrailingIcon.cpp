// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/TrailingIcon.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tessellon::app {

namespace {

// A symbol as tall as the text around it, in its text colour.
class InlineSymbol : public QWidget {
public:
    InlineSymbol(QString symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override
    {
        const int side = fontMetrics().height() * 3 / 4;
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()), m_symbol, palette().color(foregroundRole()));
    }

private:
    QString m_symbol;
};

} // namespace

TrailingIcon::TrailingIcon(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_icon(new InlineSymbol(symbol, this))
{
    m_title->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

QString TrailingIcon::title() const
{
    return m_title->text();
}

void TrailingIcon::setColor(const QColor& color)
{
    for (QWidget* part : {static_cast<QWidget*>(m_title), m_icon}) {
        QPalette palette = part->palette();
        palette.setColor(QPalette::WindowText, color);
        part->setPalette(palette);
    }
}

void TrailingIcon::changeEvent(QEvent* event)
{
    // The symbol is as tall as the inherited font.
    if (event->type() == QEvent::FontChange)
        m_icon->updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace tessellon::app

#include "moc_TrailingIcon.cpp"
