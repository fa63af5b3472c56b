// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/ShortcutButton.h"

#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QAbstractButton>
#include <QHBoxLayout>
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

} // namespace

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
    connect(&m_widgets, &widgets::WidgetController::recordingShortcutChanged, this, &ShortcutButton::refresh);
    // The notice comes before the change is stored.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &ShortcutButton::refresh, Qt::QueuedConnection);
    refresh();
}

bool ShortcutButton::recording() const
{
    return m_widgets.recordingShortcut() == m_id;
}

QString ShortcutButton::label() const
{
    if (recording())
        return QStringLiteral("Press keys…");
    if (const auto combo = m_widgets.shortcut(m_id)) {
        // Linux key caps are words (Ctrl, Space), so they are joined the way the desktop writes them.
        QStringList caps;
        for (const QString& cap : keycaps(*combo))
            caps << cap;
        return caps.join(QLatin1Char('+'));
    }
    return QStringLiteral("Record Shortcut");
}

bool ShortcutButton::showsRemove() const
{
    return !recording() && m_widgets.shortcut(m_id).has_value();
}

void ShortcutButton::refresh()
{
    m_button->setText(label());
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
