// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/SymbolSearchField.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tessellon::app {

namespace {

constexpr int glyphSide = 13;

class Glyph final : public QWidget {
public:
    Glyph(const char* symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setFixedSize(glyphSide, glyphSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolSet::standard().paint(painter, rect(), m_symbol, secondaryColor(this));
    }

private:
    const char* m_symbol;
};

class ClearButton final : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(glyphSide + 2, glyphSide + 2);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Clear search"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolSet::standard().paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1), "xmark.circle.fill",
            isDown() ? primaryColor(this, 0.75) : secondaryColor(this));
    }
};

} // namespace

SymbolSearchField::SymbolSearchField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new ClearButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(6);
    layout->addWidget(new Glyph("magnifyingglass", this));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Search symbols"));
    m_edit->setAccessibleName(QStringLiteral("Search symbols"));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    setFocusProxy(m_edit);

    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateClear();
        emit textEdited(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_edit->clear();
        updateClear();
        emit textEdited(QString());
    });
    updateClear();
}

QString SymbolSearchField::text() const
{
    return m_edit->text();
}

void SymbolSearchField::setText(const QString& text)
{
    if (text != m_edit->text())
        m_edit->setText(text);
    updateClear();
}

void SymbolSearchField::updateClear()
{
    m_clear->setVisible(!m_edit->text().isEmpty());
}

void SymbolSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(primaryColor(this, 0.10), 1));
    painter.setBrush(primaryColor(this, 0.06));
    painter.drawRoundedRect(box, 8, 8);
}

void SymbolSearchField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the field is on screen: a focus set while it is still being shown would be lost.
    QTimer::singleShot(0, this, [edit = QPointer<QLineEdit>(m_edit)] {
        if (edit && edit->isVisible())
            edit->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tessellon::app

#include "moc_SymbolSearchField.cpp"
