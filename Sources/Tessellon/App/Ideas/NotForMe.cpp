// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/NotForMe.h"

#include "Tessellon/App/Authoring/FieldBackground.h"
#include "Tessellon/App/Authoring/GrowingTextEdit.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tessellon::app {

NotForMe::NotForMe(InputText& reason, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_reason(reason)
    , m_dismiss(std::move(dismiss))
    , m_field(new GrowingTextEdit(2, 4))
    , m_fieldBox(new FieldBackground(m_field, this))
    , m_problem(textLabel(QString(), systemFont(12), tintColor(Tint::orange), this))
    , m_button(new TessButton(QStringLiteral("Dismiss Idea"), this))
{
    setFixedWidth(formWidth);
    // A pixel of room below the text.
    m_field->setPadding(0, 1);
    m_field->setPlaceholderText(QStringLiteral("Optional, so the next ideas fit better"));
    m_field->setAccessibleName(QStringLiteral("What's not right about it?"));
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
    connect(m_field, &GrowingTextEdit::submitted, this, [this] { m_dismiss(); });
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
    QTimer::singleShot(0, m_field, [field = QPointer<GrowingTextEdit>(m_field)] {
        if (field)
            field->setFocus(Qt::PopupFocusReason);
    });
}

} // namespace tessellon::app

#include "moc_NotForMe.cpp"
