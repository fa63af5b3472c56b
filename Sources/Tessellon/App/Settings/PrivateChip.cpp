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
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    if (icon) {
        icon->setParent(this);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    }
    // A screen reader reads the name whole, not the lines it is broken into.
    m_label->setAccessibleName(name);
    m_label->setMinimumWidth(20);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name is broken into lines at the room the label has once the chip's layout gave it: the
    // chip's own resize comes before that.
    m_label->installEventFilter(this);
    layout->addWidget(m_label, 1);
    layout->addSpacing(4);
    m_help = help;
    // Each chip's button names its app or site: a list of "Record this app again" says nothing.
    m_remove->setToolTip(help.arg(name));
    m_remove->setAccessibleName(help.arg(name));
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
    connect(m_remove, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

void PrivateChip::setName(const QString& name)
{
    m_name = name;
    setAccessibleName(name);
    m_remove->setToolTip(m_help.arg(name));
    m_remove->setAccessibleName(m_help.arg(name));
    m_label->setAccessibleName(name);
    wrap();
}

QSize PrivateChip::minimumSizeHint() const
{
    return {120, 46};
}

void PrivateChip::wrap()
{
    m_label->setText(wrappedName(m_name, m_label->fontMetrics(), std::max(0, m_label->width())));
}

QString PrivateChip::wrappedName(const QString& name, const QFontMetrics& metrics, int width)
{
    if (width <= 0 || metrics.horizontalAdvance(name) <= width)
        return name;
    // The parts, each with the mark that ends it.
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (QStringView(u".-_ ").contains(name[i])) {
            parts << name.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < name.size())
        parts << name.mid(start);
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text.trimmed()) <= width; };
    QStringList lines;
    QString line;
    const auto place = [&](const QString& piece) {
        if (!line.isEmpty() && !fits(line + piece)) {
            lines << line.trimmed();
            line.clear();
        }
        line += piece;
    };
    for (const QString& part : parts) {
        if (fits(part)) {
            place(part);
            continue;
        }
        // A part too wide for a line of its own breaks between its words (WhatsApp|Desktop), and
        // a word too wide where the line ends.
        qsizetype from = 0;
        for (qsizetype i = 1; i <= part.size(); ++i) {
            if (i < part.size() && !(part[i].isUpper() && part[i - 1].isLower()))
                continue;
            QString word = part.mid(from, i - from);
            from = i;
            if (!fits(word)) {
                if (!line.isEmpty())
                    lines << line.trimmed();
                while (!fits(word)) {
                    qsizetype room = 1;
                    while (room < word.size() && metrics.horizontalAdvance(word.left(room + 1)) <= width)
                        ++room;
                    lines << word.left(room);
                    word = word.mid(room);
                }
                line.clear();
            }
            place(word);
        }
    }
    if (!line.trimmed().isEmpty())
        lines << line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

bool PrivateChip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::Resize)
        wrap();
    return QWidget::eventFilter(watched, event);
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
    keepPlaceholderReadable(m_field);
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
