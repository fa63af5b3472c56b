// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/NotForMe.h"

#include "Tessellon/App/Authoring/FieldBackground.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/PermissionCard.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

ReasonField::ReasonField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFont(systemFont(13));
    setPlaceholderText(QStringLiteral("Optional, so the next ideas fit better"));
    setAccessibleName(QStringLiteral("What's not right about it?"));
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, &ReasonField::fit);
    fit();
}

int ReasonField::shownLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, minLines, maxLines);
}

void ReasonField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ReasonField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void ReasonField::fit()
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int height = shownLines() * lineHeight + 2 * int(std::ceil(document()->documentMargin())) + 2;
    if (height != this->height())
        setFixedHeight(height);
    setVerticalScrollBarPolicy(shownLines() >= maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

NotForMe::NotForMe(InputText& reason, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_reason(reason)
    , m_dismiss(std::move(dismiss))
    , m_field(new ReasonField)
    , m_fieldBox(new FieldBackground(m_field, this))
    , m_problem(textLabel(QString(), systemFont(12), tintColor(Tint::orange), this))
    , m_button(new TessButton(QStringLiteral("Dismiss Idea"), this))
{
    setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(textLabel(QStringLiteral("What's not right about it?"), systemFont(13, QFont::DemiBold),
                                primaryColor(this), this));
    column->addWidget(m_fieldBox);
    m_problem->hide();
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_problem);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_button->setProminent(true);
    m_button->setAccessibleName(QStringLiteral("Dismiss Idea"));
    buttons->addWidget(m_button);
    column->addLayout(buttons);

    m_field->setPlainText(m_reason.value());
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_field->toPlainText() != m_reason.value())
            m_reason.setValue(m_field->toPlainText());
    });
    connect(&m_reason, &InputText::valueChanged, this, [this] {
        if (m_field->toPlainText() != m_reason.value())
            m_field->setPlainText(m_reason.value());
    });
    connect(m_field, &ReasonField::submitted, this, [this] { m_dismiss(); });
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
}

void NotForMe::setProblem(const std::optional<QString>& problem)
{
    m_problem->setText(problem.value_or(QString()));
    m_problem->setAccessibleName(m_problem->text());
    m_problem->setVisible(problem.has_value());
}

QString NotForMe::problem() const
{
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void NotForMe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the form is on screen, the field takes the keyboard.
    QTimer::singleShot(0, m_field, [field = QPointer<ReasonField>(m_field)] {
        if (field)
            field->setFocus(Qt::PopupFocusReason);
    });
}

} // namespace tessellon::app

#include "moc_NotForMe.cpp"
