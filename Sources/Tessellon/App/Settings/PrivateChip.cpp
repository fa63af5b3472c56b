// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/PrivateChip.h"

#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

class ChipRemove : public QAbstractButton {
public:
    ChipRemove(const PrivateChip& chip, QWidget* parent)
        : QAbstractButton(parent)
        , m_chip(chip)
    {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Invisible until the pointer is over the chip, but keeps its place (and stays reachable
        // from the keyboard).
        if (!m_chip.hovered() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()).adjusted(1, 1, -1, -1), QStringLiteral("xmark.circle.fill"),
                    isDown() ? secondaryColor(this) : tertiaryColor(this));
    }

private:
    const PrivateChip& m_chip;
};

} // namespace

PrivateChip::PrivateChip(const QString& name, const QString& help, QWidget* icon, std::function<void()> remove,
                         QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_label(textLabel(name, systemFont(13), primaryColor(this), this, false))
    , m_remove(new ChipRemove(*this, this))
{
    setMinimumHeight(46);
    setAccessibleName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    if (icon) {
        icon->setParent(this);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    }
    m_label->setMinimumWidth(20);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_label, 1);
    layout->addSpacing(4);
    m_remove->setToolTip(help);
    m_remove->setAccessibleName(help);
    m_remove->setAccessibleDescription(name);
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
    connect(m_remove, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

void PrivateChip::setName(const QString& name)
{
    m_name = name;
    setAccessibleName(name);
    m_remove->setAccessibleDescription(name);
    elide();
}

QSize PrivateChip::minimumSizeHint() const
{
    return {120, 46};
}

void PrivateChip::elide()
{
    m_label->setText(m_label->fontMetrics().elidedText(m_name, Qt::ElideMiddle, std::max(0, m_label->width())));
}

void PrivateChip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void PrivateChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, m_hover ? 0.08 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), 11, 11);
}

void PrivateChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHover(true);
}

void PrivateChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHover(false);
}

void PrivateChip::setHover(bool on)
{
    if (m_hover == on)
        return;
    m_hover = on;
    update();
    m_remove->update();
}

AddSite::AddSite(std::function<bool(const QString& text)> add, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_adds(std::move(add))
    , m_dismiss(std::move(dismiss))
    , m_field(new QLineEdit(this))
    , m_refusal(textLabel(QStringLiteral("That doesn't look like a site."), systemFont(13), tintColor(Tint::orange), this))
    , m_button(new TessButton(QStringLiteral("Add Site"), this))
{
    setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(textLabel(QStringLiteral("Which site?"), systemFont(13, QFont::DemiBold), primaryColor(this), this));
    m_field->setPlaceholderText(QStringLiteral("example.com or a link to it"));
    m_field->setAccessibleName(QStringLiteral("Site"));
    m_field->setFrame(false);
    m_field->setTextMargins(10, 7, 10, 7);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 8px; background: %1; border: 1px solid %2; }")
                               .arg(primaryColor(this, 0.06).name(QColor::HexArgb), primaryColor(this, 0.1).name(QColor::HexArgb)));
    layout->addWidget(m_field);
    m_refusal->hide();
    layout->addWidget(m_refusal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_button->setProminent(true);
    m_button->setAccessibleName(QStringLiteral("Add Site"));
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_refusal->hide(); });
    connect(m_field, &QLineEdit::returnPressed, this, &AddSite::submit);
    connect(m_button, &QAbstractButton::clicked, this, &AddSite::submit);
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::PopupFocusReason); });
}

bool AddSite::showsRefusal() const
{
    return !m_refusal->isHidden();
}

void AddSite::submit()
{
    if (m_adds(m_field->text()))
        m_dismiss();
    else
        m_refusal->show();
}

} // namespace tessellon::app

#include "moc_PrivateChip.cpp"
