// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/PermissionRows.h"

#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

QWidget* rowView(const PermissionRows::Row& row, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setMinimumHeight(56);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(row.title, systemFont(13, QFont::Medium), primaryColor(parent), view));
    texts->addWidget(plainLabel(row.detail, systemFont(12), secondaryColor(parent), view));
    layout->addLayout(texts, 1);
    auto* status = plainLabel(row.status, systemFont(12, QFont::DemiBold),
                              row.ok ? tintColor(Tint::green) : tintColor(Tint::orange), view);
    status->setWordWrap(false);
    layout->addWidget(status, 0, Qt::AlignVCenter);
    return view;
}

} // namespace

std::vector<PermissionRows::Row> PermissionRows::systemRows(const AppModel::Permissions& permissions)
{
    const auto row = [](const char* title, bool granted, const char* purpose, const QString& hint) {
        Row made{QLatin1String(title), QLatin1String(purpose), QStringLiteral("Granted"), granted};
        if (!granted) {
            made.status = QStringLiteral("Missing");
            if (!hint.isEmpty())
                made.detail = hint;
        }
        return made;
    };
    return {
        row("Accessibility", permissions.accessibility, "Window titles, the focused window and what you click.",
            permissions.accessibilityHint),
        row("Input Monitoring", permissions.inputMonitoring, "Counts of typing and scrolling, and widget shortcuts.",
            permissions.inputMonitoringHint),
        row("Screen Recording", permissions.screenRecording, "The text of the front window, read on this computer.",
            permissions.screenRecordingHint),
    };
}

std::vector<PermissionRows::Row> PermissionRows::browserRows(const std::vector<AppModel::AppPermission>& rows)
{
    using Status = AppModel::AppPermission::Status;
    std::vector<Row> made;
    for (const auto& row : rows) {
        if (!row.recordsWebsites)
            continue;
        Row shown{row.name, row.usedFor, QString(), row.status == Status::granted};
        switch (row.status) {
        case Status::granted: shown.status = QStringLiteral("Readable"); break;
        case Status::denied: shown.status = QStringLiteral("Not readable"); break;
        case Status::notAsked: shown.status = QStringLiteral("Not checked yet"); break;
        case Status::notOpen: shown.status = QStringLiteral("Not running"); break;
        case Status::unknown: shown.status = QStringLiteral("Not checked yet"); break;
        }
        if (!shown.ok && !row.hint.isEmpty())
            shown.detail = row.hint;
        made.push_back(std::move(shown));
    }
    return made;
}

PermissionRows::PermissionRows(AppModel& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(20);
    connect(&m_app, &AppModel::permissionsChanged, this, &PermissionRows::rebuild);
    connect(&m_app, &AppModel::appPermissionsChanged, this, &PermissionRows::rebuild);
    rebuild();
}

void PermissionRows::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto system = systemRows(m_app.permissions());
    const auto browsers = browserRows(m_app.appPermissions());
    m_shown = system;
    m_shown.insert(m_shown.end(), browsers.begin(), browsers.end());

    const auto card = [this](const std::vector<Row>& rows) {
        auto* surface = new Surface(this);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                surface->rows()->addWidget(new Divider(surface));
            surface->rows()->addWidget(rowView(rows[i], surface));
        }
        m_layout->addWidget(surface);
    };
    card(system);
    if (!browsers.empty())
        card(browsers);
    m_layout->addStretch(1);
}

} // namespace tessellon::app

#include "moc_PermissionRows.cpp"
