// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/ShortcutButton.h"

#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace tessellon::app {

namespace {

class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setToolTip(QStringLiteral("Remove shortcut"));
        setAccessibleName(QStringLiteral("Remove shortcut"));
        setFixedSize(18, 18);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()).adjusted(2, 2, -2, -2), QStringLiteral("xmark.circle.fill"),
                    isDown() ? primaryColor(this, 0.7) : secondaryColor(this));
    }
};

// The key names of the shortcut texts by Qt key; shifted digits and "<" are the keys under them
// on a US layout, the layout the texts are written for.
std::optional<std::string> keyName(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::string(1, char('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string(1, char('0' + (key - Qt::Key_0)));
    static constexpr std::pair<int, const char*> named[] = {
        {Qt::Key_Comma, ","}, {Qt::Key_Less, ","}, {Qt::Key_Return, "return"}, {Qt::Key_Enter, "return"},
        {Qt::Key_Tab, "tab"}, {Qt::Key_Backtab, "tab"}, {Qt::Key_Space, "space"}, {Qt::Key_Backspace, "delete"},
        {Qt::Key_Escape, "esc"}, {Qt::Key_Left, "left"}, {Qt::Key_Right, "right"}, {Qt::Key_Up, "up"},
        {Qt::Key_Down, "down"}, {Qt::Key_Exclam, "1"}, {Qt::Key_At, "2"}, {Qt::Key_NumberSign, "3"},
        {Qt::Key_Dollar, "4"}, {Qt::Key_Percent, "5"}, {Qt::Key_AsciiCircum, "6"}, {Qt::Key_Ampersand, "7"},
        {Qt::Key_Asterisk, "8"}, {Qt::Key_ParenLeft, "9"}, {Qt::Key_ParenRight, "0"},
    };
    for (const auto& [qtKey, name] : named)
        if (qtKey == key)
            return std::string(name);
    return std::nullopt;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown: return true;
    default: return false;
    }
}

} // namespace

std::optional<spec::KeyCombo> ShortcutButton::comboOf(const QKeyEvent& event)
{
    if (isModifierKey(event.key()))
        return std::nullopt;
    spec::KeyCombo combo;
    // A code no named key has: the combination stays unnamed.
    combo.keyCode = 0xffff;
    if (const auto name = keyName(event.key()))
        if (const auto parsed = spec::KeyCombo::parse(*name))
            combo.keyCode = parsed->keyCode;
    using Modifier = spec::KeyCombo::Modifier;
    const Qt::KeyboardModifiers held = event.modifiers();
    if (held & Qt::ControlModifier)
        combo.modifiers.insert(Modifier::control);
    if (held & Qt::AltModifier)
        combo.modifiers.insert(Modifier::option);
    if (held & Qt::ShiftModifier)
        combo.modifiers.insert(Modifier::shift);
    if (held & Qt::MetaModifier)
        combo.modifiers.insert(Modifier::command);
    return combo;
}

ShortcutButton::ShortcutButton(widgets::WidgetController& widgets, std::string id, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
    , m_id(std::move(id))
    , m_button(new TessButton(QString(), this))
    , m_remove(new RemoveButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_button);
    layout->addWidget(m_remove);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        emit m_widgets.willChange();
        m_widgets.setRecordingShortcut(recording() ? std::nullopt : std::optional<std::string>(m_id));
    });
    connect(static_cast<RemoveButton*>(m_remove), &QAbstractButton::clicked, this,
            [this] { m_widgets.setShortcut(std::nullopt, m_id); });
    if (m_id == widgets::WidgetController::launcherID)
        m_subject = QStringLiteral("Open Tessellon");
    else if (m_id == "switch.previous")
        m_subject = QStringLiteral("Previous widget");
    else if (m_id == "switch.next")
        m_subject = QStringLiteral("Next widget");
    else
        m_subject = QString::fromStdString(m_id);
    connect(&m_widgets, &widgets::WidgetController::recordingShortcutChanged, this, &ShortcutButton::refresh);
    // The notice comes before the change is stored.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &ShortcutButton::refresh, Qt::QueuedConnection);
    refresh();
}

void ShortcutButton::setSubject(const QString& subject)
{
    m_subject = subject;
    refresh();
}

bool ShortcutButton::recording() const
{
    return m_widgets.recordingShortcut() == m_id;
}

QString ShortcutButton::label() const
{
    if (recording()) {
        if (const auto& refused = m_widgets.recordingRefused())
            return QStringLiteral("Another program holds ") + written(*refused) + QStringLiteral(": press others…");
        return QStringLiteral("Press keys…");
    }
    if (const auto combo = m_widgets.shortcut(m_id))
        return written(*combo);
    return QStringLiteral("Record Shortcut");
}

QString ShortcutButton::written(const spec::KeyCombo& combo)
{
    // Linux key caps are words (Ctrl, Space), so they are joined the way the desktop writes them.
    QStringList caps;
    for (const QString& cap : keycaps(combo))
        caps << cap;
    return caps.join(QLatin1Char('+'));
}

QString ShortcutButton::clashText(const widgets::WidgetController& widgets, const std::string& id)
{
    const auto clash = widgets.ownClash(id);
    const auto combo = widgets.shortcut(id);
    if (!clash || !combo)
        return {};
    // What the keys do for the one they act for.
    const auto only = [&widgets](const std::string& name) -> QString {
        if (name == "switch.previous")
            return QStringLiteral("only switches to the previous widget");
        if (name == "switch.next")
            return QStringLiteral("only switches to the next widget");
        return QStringLiteral("opens only ") + QString::fromStdString(widgets.shortcutTitle(name));
    };
    const QString other = QString::fromStdString(widgets.shortcutTitle(clash->other));
    const QString keys = written(*combo);
    QString said;
    if (clash->otherActs)
        said = other + QStringLiteral(" already has ") + keys + QStringLiteral(", which ") + only(clash->other);
    else
        said = other + QStringLiteral(" also has ") + keys + QStringLiteral(", which now ") + only(id);
    return said + QStringLiteral(". Record another shortcut, or change ") + other + QStringLiteral("'s.");
}

bool ShortcutButton::showsRemove() const
{
    return !recording() && m_widgets.shortcut(m_id).has_value();
}

ShortcutButton::~ShortcutButton()
{
    endRecording();
}

void ShortcutButton::endRecording()
{
    if (!recording())
        return;
    emit m_widgets.willChange();
    m_widgets.setRecordingShortcut(std::nullopt);
}

void ShortcutButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A recording nobody can see would take keys the user means for something else.
    endRecording();
}

bool ShortcutButton::eventFilter(QObject* watched, QEvent* event)
{
    if (!recording())
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate && watched == window()) {
        endRecording();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto combo = comboOf(*key);
    if (!combo)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // A deciding combination must arrive as a key press, not trigger a window's shortcut.
        const std::string text = combo->text();
        const bool decides = combo->modifiers.empty() ? text == "esc" || text == "delete" : combo->isNamed();
        if (decides)
            key->accept();
        return decides;
    }
    if (!m_widgets.recordKey(*combo))
        return false; // ignored: the window keeps it (Tab still moves the focus)
    key->accept();
    return true;
}

void ShortcutButton::refresh()
{
    // Keys are taken only while this button's recording runs.
    const bool listen = recording();
    if (listen != m_listening) {
        m_listening = listen;
        if (listen)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    m_button->setText(label());
    // Named by what it records; the keys (or "Press keys…") are what it says.
    m_button->setAccessibleName(m_subject + QStringLiteral(" shortcut"));
    m_button->setAccessibleDescription(label());
    m_remove->setAccessibleName(QStringLiteral("Remove the ") + m_subject + QStringLiteral(" shortcut"));
    m_remove->setToolTip(m_remove->accessibleName());
    m_button->updateGeometry();
    m_button->setLabelColor(recording() ? std::optional<QColor>(tintColor(Tint::blue)) : std::nullopt);
    m_remove->setVisible(showsRemove());
    update();
}

void ShortcutButton::paintEvent(QPaintEvent*)
{
    if (!recording())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = tintColor(Tint::blue);
    accent.setAlphaF(0.8f);
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(m_button->geometry()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.drawRoundedRect(box, 8, 8);
}

} // namespace tessellon::app

#include "moc_ShortcutButton.cpp"
