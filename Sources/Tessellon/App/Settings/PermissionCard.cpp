// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/PermissionCard.h"

#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/MainWindow/WrappedText.h"
#include "Tessellon/Stats/AppIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

using Status = AppModel::AppPermission::Status;

// The icon of an installed application, or the lock for one that is not installed.
class AppIconView : public QWidget {
public:
    AppIconView(QString id, stats::AppIcons* icons, QWidget* parent)
        : QWidget(parent)
        , m_id(std::move(id))
        , m_icons(icons)
    {
        setFixedSize(26, 26);
        if (m_icons)
            connect(m_icons, &stats::AppIcons::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        stats::paintAppIcon(painter, QRectF(rect()), m_id.toStdString(), m_icons, palette(), 14);
    }

private:
    QString m_id;
    stats::AppIcons* m_icons;
};

TessButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new TessButton(title, parent);
    button->setControlSize(TessButton::ControlSize::small);
    button->setAccessibleName(title);
    return button;
}

} // namespace

QWidget* appIconView(const QString& id, stats::AppIcons* icons, QWidget* parent)
{
    return new AppIconView(id, icons, parent);
}

QWidget* statusMark(const QString& symbol, const QString& text, bool good, QWidget* parent)
{
    auto* mark = new QWidget(parent);
    auto* layout = new QHBoxLayout(mark);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const QColor color = tintColor(good ? Tint::green : Tint::orange);
    layout->addWidget(new SymbolMark(symbol, color, 16, 14, mark));
    auto* label = textLabel(text, systemFont(13, QFont::Medium), color, mark, false);
    layout->addWidget(label);
    mark->setAccessibleName(text);
    return mark;
}

PermissionCard::PermissionCard(const QString& symbol, const QString& name, const QString& detail, bool granted,
                               const QString& hint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_granted(granted)
{
    setMinimumHeight(170);
    setAccessibleName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    // The tile is painted by the card; this keeps its room.
    auto* tile = new SymbolMark(symbol, primaryColor(this), 34, 16, this);
    layout->addWidget(tile, 0, Qt::AlignLeft);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new WrappedText(name, systemFont(13, QFont::DemiBold), primaryColor(this), this));
    texts->addWidget(new WrappedText(detail, systemFont(11), secondaryColor(this), this));
    layout->addLayout(texts);
    layout->addStretch(1);
    if (granted) {
        auto* mark = statusMark(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Granted"), true, this);
        mark->setFixedHeight(28);
        layout->addWidget(mark, 0, Qt::AlignLeft);
        return;
    }
    m_explanation = new WrappedText(hint.isEmpty() ? QStringLiteral("Tessellon can't read this on this desktop.") : hint,
                              systemFont(11), secondaryColor(this), this);
    m_explanation->hide();
    layout->addWidget(m_explanation);
    m_grant = new TessButton(QStringLiteral("Grant…"), this);
    m_grant->setProminent(true);
    m_grant->setAccessibleName(QStringLiteral("Grant ") + name);
    layout->addWidget(m_grant, 0, Qt::AlignLeft);
    connect(m_grant, &QAbstractButton::clicked, this, [this] { m_explanation->show(); });
}

void PermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, 0.05));
    painter.drawRoundedRect(box, 14, 14);
    painter.setBrush(primaryColor(this, 0.08));
    painter.drawRoundedRect(QRectF(16, 16, 34, 34), 9, 9);
    if (!m_granted) {
        QColor orange = tintColor(Tint::orange);
        orange.setAlphaF(0.7f);
        painter.setPen(QPen(orange, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 13.25, 13.25);
    }
}

PermissionRow::PermissionRow(const QString& name, const QString& detail, QWidget* icon, const QList<QWidget*>& trailing,
                             QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(48);
    setAccessibleName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 9, 16, 9);
    layout->setSpacing(12);
    auto* iconBox = new QWidget(this);
    iconBox->setFixedSize(26, 26);
    if (icon) {
        icon->setParent(iconBox);
        icon->move((26 - icon->width()) / 2, (26 - icon->height()) / 2);
    }
    layout->addWidget(iconBox, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new WrappedText(name, systemFont(13), primaryColor(this), this));
    auto* detailLabel = new WrappedText(detail, systemFont(11), secondaryColor(this), this);
    detailLabel->setObjectName(QStringLiteral("detail"));
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    auto* ends = new QHBoxLayout;
    ends->setSpacing(10);
    for (QWidget* view : trailing) {
        view->setParent(this);
        ends->addWidget(view, 0, Qt::AlignVCenter);
    }
    layout->addLayout(ends);
}

namespace {

QList<QWidget*> appTrailing(const AppModel::AppPermission& permission, QWidget*& button)
{
    QList<QWidget*> views;
    button = nullptr;
    switch (permission.status) {
    case Status::granted:
        views << statusMark(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Allowed"), true, nullptr);
        break;
    case Status::denied:
        views << statusMark(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Not allowed"), false, nullptr);
        button = smallButton(QStringLiteral("Open Settings"), nullptr);
        views << button;
        break;
    case Status::notAsked: button = smallButton(QStringLiteral("Allow…"), nullptr); views << button; break;
    case Status::notOpen: {
        views << textLabel(QStringLiteral("Open %1 to check").arg(permission.name), systemFont(13),
                           secondaryColor(nullptr), nullptr, false);
        break;
    }
    case Status::unknown: button = smallButton(QStringLiteral("Open Settings"), nullptr); views << button; break;
    }
    // One such row per browser: a screen reader tells the buttons apart by the browser they are for.
    if (button)
        button->setAccessibleName(QStringLiteral("%1 for %2").arg(button->accessibleName().remove(u'…'), permission.name));
    return views;
}

QWidget* appIcon(const AppModel::AppPermission& permission, stats::AppIcons* icons)
{
    return new AppIconView(QString::fromStdString(permission.id), icons, nullptr);
}

} // namespace

AppPermissionRow::AppPermissionRow(const AppModel::AppPermission& permission, stats::AppIcons* icons, QWidget* parent)
    : PermissionRow(permission.name, permission.usedFor, appIcon(permission, icons),
                    [&] {
                        QWidget* button = nullptr;
                        auto views = appTrailing(permission, button);
                        if (button)
                            button->setObjectName(QStringLiteral("request"));
                        return views;
                    }(),
                    parent)
{
    // No settings pane to open here: the button tells what lets the browser answer.
    if (auto* button = findChild<QAbstractButton*>(QStringLiteral("request"))) {
        auto* detail = findChild<QLabel*>(QStringLiteral("detail"));
        const QString hint = permission.hint.isEmpty()
            ? QStringLiteral("Tessellon reads the address bar over the desktop's accessibility bus; start the browser with it on.")
            : permission.hint;
        connect(button, &QAbstractButton::clicked, this, [detail, hint] {
            if (detail)
                detail->setText(hint);
        });
    }
}

} // namespace tessellon::app

#include "moc_PermissionCard.cpp"
