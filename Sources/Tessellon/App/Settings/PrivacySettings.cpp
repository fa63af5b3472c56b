// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/PrivacySettings.h"

#include "Platform/Applications.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/MainWindow/WrappedText.h"
#include "Tessellon/App/Settings/AdaptiveGrid.h"
#include "Tessellon/App/Settings/PermissionCard.h"
#include "Tessellon/App/Settings/PrivateChip.h"
#include "Tessellon/Base/HandOff.h"
#include "Tessellon/Stats/AppIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tessellon::app {

namespace {

constexpr int chipColumn = 190;
constexpr int chipSpacing = 10;

// A section: a column of children 10 pixels apart, leading-aligned.
QWidget* section(QWidget* parent, QVBoxLayout*& layout)
{
    auto* view = new QWidget(parent);
    layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return view;
}

QWidget* header(const QString& title, const QString& note, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* lines = new QVBoxLayout(view);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(new WrappedText(title, systemFont(13, QFont::DemiBold), primaryColor(parent), view));
    lines->addWidget(new WrappedText(note, systemFont(12), secondaryColor(parent), view));
    return view;
}

// A header with a button at its right, aligned at the bottoms.
QWidget* headerRow(const QString& title, const QString& note, QAbstractButton* button, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header(title, note, row), 1, Qt::AlignBottom);
    button->setParent(row);
    layout->addWidget(button, 0, Qt::AlignBottom);
    return row;
}

void clearRows(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearRows(inner);
        delete item;
    }
}

// The widgets that take Tab under `layout`, in the order its items stand.
void tabStops(QLayout* layout, QList<QWidget*>& stops)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            if (widget->focusPolicy() & Qt::TabFocus)
                stops << widget;
            if (widget->layout())
                tabStops(widget->layout(), stops);
        } else if (QLayout* inner = item->layout()) {
            tabStops(inner, stops);
        }
    }
}

QStringList without(const QStringList& list, const QString& value)
{
    QStringList result = list;
    result.removeAll(value);
    return result;
}

} // namespace

PrivacySettings::PrivacySettings(AppModel& app, const platform::Applications* applications, QWidget* parent)
    : SettingsPage(QStringLiteral("Privacy"), 900, parent)
    , m_app(app)
    , m_applications(applications)
    , m_icons(std::make_unique<stats::AppIcons>(app.applications))
{
    QVBoxLayout* layout = nullptr;

    // Permissions.
    auto* permissions = section(column(), layout);
    auto* note = new WrappedText(QStringLiteral("Your activity is kept on this computer. Screen images are never saved, only "
                                          "their text. Screen text, copied text, what you click and full web addresses "
                                          "are kept for %1 days; which apps and sites you used, and for how long, stay "
                                          "for your stats.")
                               .arg(keptDays),
                           systemFont(12), secondaryColor(this), permissions);
    layout->addWidget(note);
    layout->addSpacing(8);
    layout->addWidget(new WrappedText(QStringLiteral("Permissions"), systemFont(13, QFont::DemiBold), primaryColor(this), permissions));
    m_cards = new QWidget(permissions);
    new QHBoxLayout(m_cards);
    m_cards->layout()->setContentsMargins(0, 0, 0, 0);
    m_cards->layout()->setSpacing(12);
    layout->addWidget(m_cards);
    addContent(permissions);

    // Asked when needed.
    addSpacing(8);
    auto* asked = section(column(), layout);
    layout->addWidget(header(QStringLiteral("Asked when needed"),
                             QStringLiteral("Checked the first time Tessellon or a widget needs them."), asked));
    auto* surface = new Surface(asked);
    m_rows = surface;
    layout->addWidget(surface);
    addContent(asked);

    // Private apps.
    addSpacing(8);
    auto* apps = section(column(), layout);
    auto* addApp = new TessButton(QStringLiteral("Add App…"));
    addApp->setAccessibleName(QStringLiteral("Add App…"));
    m_addApp = addApp;
    layout->addWidget(headerRow(QStringLiteral("Private apps"), QStringLiteral("Nothing is recorded while these are in front."),
                                addApp, apps));
    m_appGrid = new QWidget(apps);
    new AdaptiveGrid(chipColumn, chipSpacing, m_appGrid);
    layout->addWidget(m_appGrid);
    addContent(apps);
    connect(addApp, &QAbstractButton::clicked, this, [this] { m_app.addPrivateApp(); });

    // Private sites.
    addSpacing(8);
    auto* sites = section(column(), layout);
    auto* addSite = new TessButton(QStringLiteral("Add Site…"));
    addSite->setAccessibleName(QStringLiteral("Add Site…"));
    m_addSite = addSite;
    layout->addWidget(headerRow(QStringLiteral("Private sites"),
                                QStringLiteral("Nothing is recorded while one is the front tab, nor in private browser windows."),
                                addSite, sites));
    m_siteGrid = new QWidget(sites);
    new AdaptiveGrid(chipColumn, chipSpacing, m_siteGrid);
    layout->addWidget(m_siteGrid);
    // A browser's tree is what tells its private windows from normal ones; one that started
    // before Tessellon shows none, so its windows stay private until it starts again.
    layout->addSpacing(4);
    layout->addWidget(new WrappedText(QStringLiteral("A Chromium-family browser that was running before Tessellon started counts as "
                                                     "private until it is started again. To have it recorded from its start, start it "
                                                     "with --force-renderer-accessibility or with ACCESSIBILITY_ENABLED=1 set."),
        systemFont(12), secondaryColor(this), sites));
    addContent(sites);
    connect(addSite, &QAbstractButton::clicked, this, &PrivacySettings::openAddSite);

    connect(&m_app, &AppModel::permissionsChanged, this, &PrivacySettings::buildCards);
    connect(&m_app, &AppModel::appPermissionsChanged, this, &PrivacySettings::buildRows);
    connect(&m_app, &AppModel::privateAppsChanged, this, &PrivacySettings::buildAppChips);
    connect(&m_app, &AppModel::privateAppsChanged, this, &PrivacySettings::lookUpNames);
    connect(&m_app, &AppModel::privateSitesChanged, this, &PrivacySettings::buildSiteChips);
    for (auto signal : {&AppModel::permissionsChanged, &AppModel::appPermissionsChanged, &AppModel::privateAppsChanged,
             &AppModel::privateSitesChanged})
        connect(&m_app, signal, this, &PrivacySettings::orderTabs);
    buildCards();
    buildRows();
    buildAppChips();
    buildSiteChips();
    lookUpNames();
    orderTabs();
}

void PrivacySettings::orderTabs()
{
    // Rebuilt rows and chips join the end of the window's focus chain, below the buttons made
    // before them.
    QList<QWidget*> stops;
    if (QWidget* content = widget(); content && content->layout())
        tabStops(content->layout(), stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        setTabOrder(stops[i - 1], stops[i]);
}

PrivacySettings::~PrivacySettings()
{
    if (m_popup)
        m_popup->close();
}

void PrivacySettings::buildCards()
{
    clearRows(m_cards->layout());
    const auto& granted = m_app.permissions();
    struct Card {
        const char* symbol;
        const char* name;
        const char* detail;
        bool granted;
        QString hint;
    };
    const Card cards[] = {
        {"accessibility", "Accessibility", "Window titles, clicks and widget shortcuts", granted.accessibility,
         granted.accessibilityHint},
        {"keyboard", "Input Monitoring", "Typing, scrolling and shortcut counts", granted.inputMonitoring,
         granted.inputMonitoringHint},
        {"rectangle.dashed.badge.record", "Screen Recording", "Text on the window you're in, read without keeping images",
         granted.screenRecording, granted.screenRecordingHint},
    };
    auto* row = static_cast<QHBoxLayout*>(m_cards->layout());
    for (const Card& card : cards)
        row->addWidget(new PermissionCard(QLatin1String(card.symbol), QLatin1String(card.name), QLatin1String(card.detail),
                                          card.granted, card.hint, m_cards),
                       1, Qt::AlignTop);
}

void PrivacySettings::buildRows()
{
    auto* rows = static_cast<Surface*>(m_rows)->rows();
    clearRows(rows);
    for (const auto& permission : m_app.appPermissions()) {
        rows->addWidget(new AppPermissionRow(permission, m_icons.get(), m_rows));
        rows->addWidget(new Divider(m_rows));
    }
    // Files have no permission of their own here: what the user's account may open, widgets and
    // agents may open. The row says so; there is nothing to grant.
    rows->addWidget(new PermissionRow(QStringLiteral("Files and Folders"),
        QStringLiteral("There is no separate permission for files on this desktop: widgets and agents open what your user "
                       "account may open."),
        new SymbolMark(QStringLiteral("folder"), QColor(), 26, 15), {}, m_rows));
}

void PrivacySettings::buildAppChips()
{
    auto* grid = m_appGrid->layout();
    clearRows(grid);
    for (const QString& id : m_app.privateApps()) {
        auto* chip = new PrivateChip(m_names.value(id, id), QStringLiteral("Record %1 again"),
                                     appIconView(id, m_icons.get(), nullptr),
                                     [this, id] { m_app.setPrivateApps(without(m_app.privateApps(), id)); }, m_appGrid);
        chip->setProperty("id", id);
        grid->addWidget(chip);
    }
}

void PrivacySettings::buildSiteChips()
{
    auto* grid = m_siteGrid->layout();
    clearRows(grid);
    for (const QString& site : m_app.privateSites()) {
        // Stored in the ASCII form; shown as the user wrote it.
        grid->addWidget(new PrivateChip(QUrl::fromAce(site.toLatin1(), QUrl::IgnoreIDNWhitelist), QStringLiteral("Record %1 again"),
                                        new SymbolMark(QStringLiteral("globe"), QColor(), 26, 14),
                                        [this, site] { m_app.setPrivateSites(without(m_app.privateSites(), site)); },
                                        m_siteGrid));
    }
}

void PrivacySettings::lookUpNames()
{
    if (!m_applications)
        return;
    const int request = ++m_namesRequest;
    const QStringList ids = m_app.privateApps();
    // Desktop entries are files: read off the main thread. The list outlives every page.
    QPointer<PrivacySettings> self(this);
    handOff(QtConcurrent::run([applications = m_applications, ids] {
        QHash<QString, QString> names;
        for (const QString& id : ids) {
            if (const auto found = applications->find(id); found && !found->name.trimmed().isEmpty())
                names.insert(id, found->name.trimmed());
        }
        return names;
    }), this, [self, request](const QHash<QString, QString>& names) {
        if (!self || request != self->m_namesRequest)
            return;
        self->m_names = names;
        for (PrivateChip* chip : self->appChips()) {
            const QString id = chip->property("id").toString();
            chip->setName(names.value(id, id));
        }
    });
}

QList<PermissionCard*> PrivacySettings::cards() const
{
    QList<PermissionCard*> result;
    for (int i = 0; i < m_cards->layout()->count(); ++i)
        if (auto* card = qobject_cast<PermissionCard*>(m_cards->layout()->itemAt(i)->widget()))
            result << card;
    return result;
}

namespace {

QList<PrivateChip*> chipsOf(QWidget* grid)
{
    QList<PrivateChip*> result;
    for (int i = 0; i < grid->layout()->count(); ++i)
        if (auto* chip = qobject_cast<PrivateChip*>(grid->layout()->itemAt(i)->widget()))
            result << chip;
    return result;
}

} // namespace

QList<PrivateChip*> PrivacySettings::appChips() const
{
    return chipsOf(m_appGrid);
}

QList<PrivateChip*> PrivacySettings::siteChips() const
{
    return chipsOf(m_siteGrid);
}

AddSite* PrivacySettings::addSiteForm() const
{
    return m_popup ? m_popup->findChild<AddSite*>() : nullptr;
}

void PrivacySettings::openAddSite()
{
    if (m_popup)
        return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setAccessibleName(QStringLiteral("Add Site"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QFrame> guard(popup);
    layout->addWidget(new AddSite([this](const QString& text) { return m_app.addPrivateSite(text); },
                                  [guard] {
                                      if (guard)
                                          guard->close();
                                  },
                                  popup));
    m_popup = popup;
    popup->adjustSize();
    // Below the button, its right edge at the button's right when room is short.
    const QPoint below = m_addSite->mapToGlobal(QPoint(m_addSite->width() / 2 - popup->width() / 2, m_addSite->height() + 4));
    popup->move(below);
    popup->show();
}

} // namespace tessellon::app

#include "moc_PrivacySettings.cpp"
