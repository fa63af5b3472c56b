// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/MessageField.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessellon::app {

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(24, 24);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Send"));
}

void SendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = primaryColor(this, isEnabled() ? 1.0 : 0.25);
    m_shape.draw(painter, rect(), {static_cast<double>(fill.rgba())}, [&](QPainter& onImage, const QRectF& area) {
        onImage.setRenderHint(QPainter::Antialiasing);
        onImage.setPen(Qt::NoPen);
        onImage.setBrush(fill);
        onImage.drawEllipse(area);
    });
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor arrow = palette().color(QPalette::Window);
    paintSymbol(painter, QRectF(rect()).adjusted(6, 6, -6, -6), QStringLiteral("arrow.up"), arrow);
}

MessageField::MessageField(const QString& placeholder, InputText& draft, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_editor(new GrowingTextEdit(1, 5, this))
    , m_send(new SendButton(this))
{
    m_editor->setPadding(3, 3);
    m_editor->setPlaceholderText(placeholder);
    m_editor->setAccessibleName(placeholder);
    setAccessibleName(placeholder);
    m_editor->setPlainText(draft.value());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(m_editor, 1, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (text != m_draft.value())
            m_draft.setValue(text);
        refresh();
    });
    connect(&m_draft, &InputText::valueChanged, this, [this] {
        if (m_draft.value() != m_editor->toPlainText())
            m_editor->setPlainText(m_draft.value());
        refresh();
    });
    connect(m_editor, &GrowingTextEdit::submitted, this, &MessageField::send);
    connect(m_send, &QAbstractButton::clicked, this, &MessageField::send);
    refresh();
}

void MessageField::keyPressEvent(QKeyEvent* event)
{
    // It has the keyboard only while the agent works: keys change nothing then.
    event->accept();
}

bool MessageField::isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

void MessageField::setWorking(bool working)
{
    // The card tells it at every change of the transcript, once a frame while a reply streams.
    if (working == m_working)
        return;
    m_working = working;
    refresh();
}

void MessageField::refresh()
{
    // Disabling the focused editor would hand the keyboard on to the page's next field, where
    // the next keys would land: the field holds the keyboard until the agent is done, then gives
    // it back to the editor.
    QWidget* focused = window()->focusWidget();
    if (m_working && focused == m_editor)
        setFocus(Qt::OtherFocusReason);
    m_editor->setEnabled(!m_working);
    if (!m_working && focused == this)
        m_editor->setFocus(Qt::OtherFocusReason);
    m_send->setEnabled(!m_working && !isBlank(m_draft.value()));
    m_send->update();
}

void MessageField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = primaryColor(this, 0.06);
    const QColor edge = primaryColor(this, 0.10);
    m_shape.draw(painter, rect(), {static_cast<double>(fill.rgba()), static_cast<double>(edge.rgba())},
        [&](QPainter& onImage, const QRectF& area) {
            onImage.setRenderHint(QPainter::Antialiasing);
            const QRectF frame = area.adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath shape;
            shape.addRoundedRect(frame, 12, 12);
            onImage.fillPath(shape, fill);
            onImage.setPen(QPen(edge, 1));
            onImage.drawPath(shape);
        });
}

} // namespace tessellon::app

#include "moc_MessageField.cpp"
