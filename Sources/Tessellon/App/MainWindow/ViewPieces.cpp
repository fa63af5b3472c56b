// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace tessellon::app {

QColor tintColor(Tint tint)
{
    switch (tint) {
    case Tint::yellow: return QColor(0xff, 0xcc, 0x00);
    case Tint::orange: return QColor(0xff, 0x95, 0x00);
    case Tint::blue: return QColor(0x00, 0x7a, 0xff);
    case Tint::red: return QColor(0xff, 0x3b, 0x30);
    case Tint::green: return QColor(0x34, 0xc7, 0x59);
    }
    return QColor(0x00, 0x7a, 0xff);
}

namespace {

class PlaceholderColor final : public QObject {
public:
    using QObject::QObject;

    static void apply(QLineEdit* field)
    {
        QPalette colors = field->palette();
        QColor text = colors.color(QPalette::Text);
        text.setAlphaF(text.alphaF() * 0.5f);
        if (colors.color(QPalette::PlaceholderText) == text)
            return;
        colors.setColor(QPalette::PlaceholderText, text);
        field->setPalette(colors);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            apply(static_cast<QLineEdit*>(watched));
        return false;
    }
};

} // namespace

void keepPlaceholderReadable(QLineEdit* field)
{
    PlaceholderColor::apply(field);
    field->installEventFilter(new PlaceholderColor(field));
}

QColor primaryColor(const QWidget* widget, double opacity)
{
    QColor color = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont systemFont(double pixels, QFont::Weight weight)
{
    // The island's typeface, so the windows and the island read as one program.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(int(pixels + 0.5));
    font.setWeight(weight);
    return font;
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    if (name.isEmpty())
        paintRobot(painter, rect, color);
    else
        SymbolSet::standard().paint(painter, rect, name.toStdString(), color);
}

void paintRobot(QPainter& painter, const QRectF& rect, const QColor& color)
{
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 15.0, side / 15.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(6, 0, 3, 3));
    painter.drawRect(QRectF(6.9, 2, 1.2, 2.5));
    QPainterPath head;
    head.setFillRule(Qt::OddEvenFill);
    head.addRoundedRect(QRectF(1.5, 4.5, 12, 9.5), 3, 3);
    head.addEllipse(QRectF(4.2, 7.6, 2.3, 2.3));
    head.addEllipse(QRectF(8.5, 7.6, 2.3, 2.3));
    painter.drawPath(head);
    painter.drawRoundedRect(QRectF(0, 7.5, 1, 3.5), 0.5, 0.5);
    painter.drawRoundedRect(QRectF(14, 7.5, 1, 3.5), 0.5, 0.5);
    painter.restore();
}

SymbolMark::SymbolMark(QString name, Color color, int side, double drawn, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_color(std::move(color))
    , m_drawn(drawn)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

SymbolMark::SymbolMark(QString name, QColor color, int side, double drawn, QWidget* parent)
    : SymbolMark(std::move(name),
                 color.isValid() ? Color([color](const QWidget*) { return color; })
                                 : Color([](const QWidget* widget) { return secondaryColor(widget); }),
                 side, drawn, parent)
{
}

SymbolMark::SymbolMark(QString name, QColor color, int side, QWidget* parent)
    : SymbolMark(std::move(name), color, side, side, parent)
{
}

void SymbolMark::setTurned(bool turned)
{
    m_turned = turned;
    update();
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_turned) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(90);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    paintSymbol(painter, QRectF((width() - m_drawn) / 2, (height() - m_drawn) / 2, m_drawn, m_drawn), m_name,
                m_color(this));
}

Divider::Divider(QWidget* parent, int inset)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(m_inset, 0, width() - 2 * m_inset, 1), primaryColor(this, 0.1));
}

QLabel* plainTextLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color) {
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, *color);
        label->setPalette(colors);
    }
    return label;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wraps)
{
    QLabel* label = plainTextLabel(text, font, color, parent);
    label->setWordWrap(wraps);
    return label;
}

} // namespace tessellon::app
