// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"
#include "Support/PicturesFolder.h"
#include "Settings/SettingsSupport.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakePointerWatch.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Recorder/ActivityRecording.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/Settings/ApplicationPicker.h"
#include "Tessellon/App/Settings/PermissionCard.h"
#include "Tessellon/App/Settings/PrivacySettings.h"
#include "Tessellon/App/Settings/PrivateChip.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/PrivateApps.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEnterEvent>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tessellon::app::testing {
namespace {

using Status = AppModel::AppPermission::Status;

QPalette darkColors()
{
    QPalette colors = QApplication::style()->standardPalette();
    colors.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    colors.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    colors.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
    colors.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    colors.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
    colors.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    return colors;
}

QStringList names(const QList<PrivateChip*>& chips)
{
    QStringList result;
    for (const auto* chip : chips)
        result << chip->name();
    return result;
}

// Rows replaced by a change are hidden until their deletion.
template <typename View>
QList<View*> visibleOf(const QWidget& widget)
{
    QList<View*> result;
    for (auto* view : widget.findChildren<View*>())
        if (!view->isHidden() && !(view->parentWidget() && view->parentWidget()->isHidden()))
            result << view;
    return result;
}

QStringList buttonTexts(const QWidget& widget)
{
    QStringList result;
    for (const auto* button : visibleOf<QAbstractButton>(widget))
        if (!button->text().isEmpty())
            result << button->text();
    return result;
}

QStringList labelTexts(const QWidget& widget)
{
    QStringList result;
    for (const auto* label : widget.findChildren<QLabel*>())
        result << label->text();
    return result;
}

class PrivacyPageTest : public MainWindowSetup {
protected:
    ~PrivacyPageTest() override { page.reset(); }

    PrivacySettings& makePage()
    {
        page = std::make_unique<PrivacySettings>(model(), &applications);
        page->resize(900, 1400);
        page->show();
        waitFor([] { return false; }, 30);
        return *page;
    }

    platform::FakeApplications applications;
    std::unique_ptr<PrivacySettings> page;
};

TEST_F(PrivacyPageTest, CardsShowWhatIsGrantedAndExplainWhatIsMissing)
{
    auto permissions = testing::permissions(true, false, true);
    permissions.inputMonitoringHint = QStringLiteral("Typing can be counted only in an X11 session.");
    model().setPermissions(permissions);
    makePage();
    auto cards = page->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards[0]->granted());
    EXPECT_FALSE(cards[0]->grantButton());
    EXPECT_TRUE(labelTexts(*cards[0]).contains(QStringLiteral("Granted")));
    ASSERT_TRUE(cards[1]->grantButton());
    EXPECT_EQ(cards[1]->grantButton()->text(), QStringLiteral("Grant…"));
    EXPECT_TRUE(cards[1]->explanation()->isHidden());
    QTest::mouseClick(cards[1]->grantButton(), Qt::LeftButton);
    EXPECT_FALSE(cards[1]->explanation()->isHidden());
    EXPECT_EQ(cards[1]->explanation()->text(), permissions.inputMonitoringHint);

    // The same card shows its button again as soon as the model reports it missing.
    model().setPermissions(testing::permissions(false, true, true));
    waitFor([] { return false; }, 30);
    cards = page->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards[0]->grantButton());
    EXPECT_FALSE(cards[1]->grantButton());
}

TEST_F(PrivacyPageTest, BrowserRowsByStatusThenTheFilesRow)
{
    makePage();
    // Without browser rows, the card holds the files row alone: there is no such permission here,
    // which it says at once, with nothing to click.
    EXPECT_EQ(visibleOf<AppPermissionRow>(*page->permissionRows()).size(), 0);
    EXPECT_TRUE(buttonTexts(*page->permissionRows()).isEmpty());
    EXPECT_TRUE(labelTexts(*page->permissionRows()).contains(QStringLiteral(
        "There is no separate permission for files on this desktop: widgets and agents open what your user account may open.")));

    struct Case {
        Status status;
        QStringList buttons;
        QString text;
    };
    const Case cases[] = {
        {Status::granted, {}, QStringLiteral("Allowed")},
        {Status::denied, {QStringLiteral("Open Settings")}, QStringLiteral("Not allowed")},
        {Status::notAsked, {QStringLiteral("Allow…")}, QString()},
        {Status::notOpen, {}, QStringLiteral("Open Firefox to check")},
        {Status::unknown, {QStringLiteral("Open Settings")}, QString()},
    };
    for (const Case& c : cases) {
        model().setAppPermissions({appRow("firefox", "Firefox", "Addresses of the sites you visit", true, c.status,
                                         "Start Firefox with accessibility on.")});
        waitFor([] { return false; }, 30);
        const auto rows = visibleOf<AppPermissionRow>(*page->permissionRows());
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(buttonTexts(*rows[0]), c.buttons) << int(c.status);
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(labelTexts(*rows[0]).contains(c.text)) << int(c.status);
        }
        if (auto* button = rows[0]->findChild<QAbstractButton*>(QStringLiteral("request"))) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(labelTexts(*rows[0]).contains(QStringLiteral("Start Firefox with accessibility on.")));
        }
    }

    // Two browsers that cannot be read: each button is named for its own browser.
    model().setAppPermissions({appRow("firefox", "Firefox", "Addresses of the sites you visit", true, Status::denied, ""),
        appRow("chromium", "Chromium", "Addresses of the sites you visit", true, Status::unknown, ""),
        appRow("brave", "Brave", "Addresses of the sites you visit", true, Status::notAsked, "")});
    waitFor([] { return false; }, 30);
    QStringList names;
    for (auto* row : visibleOf<AppPermissionRow>(*page->permissionRows()))
        for (auto* button : row->findChildren<QAbstractButton*>())
            names << button->accessibleName();
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Allow for Brave"), QStringLiteral("Open Settings for Chromium"),
                         QStringLiteral("Open Settings for Firefox")}));
}

// A chip shows the whole name, on as many lines as it needs, broken only between the parts of an
// id or a site (or the words of a part too wide for a line), and tells a screen reader the whole name: the default applications (their ids
// while no entries name them) and a long site, on a wide page and a narrow one.
TEST_F(PrivacyPageTest, ChipNamesAreWholeAndBrokenOnlyBetweenTheirParts)
{
    QStringList ids;
    for (const std::string& id : core::PrivateApps::defaults())
        ids << QString::fromStdString(id);
    model().setPrivateApps(ids);
    const QString longSite = QStringLiteral("a-very-long-subdomain-of-an-online-bank-that-goes-on-and-on.example.com");
    model().setPrivateSites({QStringLiteral("bank.com"), longSite});
    makePage();
    for (const int width : {900, 420}) {
        page->resize(width, 1400);
        waitFor([] { return false; }, 30);
        int broken = 0;
        for (auto* chip : page->appChips() + page->siteChips()) {
            const auto* label = chip->findChild<QLabel*>();
            ASSERT_TRUE(label);
            SCOPED_TRACE(chip->name().toStdString() + " at " + std::to_string(width));
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            EXPECT_EQ(lines.join(QString()), chip->name()) << "nothing left out";
            // Between parts, or between the words of a part too wide for a line.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                EXPECT_TRUE(QStringView(u".-_").contains(lines[i].back()) || (lines[i].back().isLower() && lines[i + 1].front().isUpper()))
                    << "broken inside a word: " << lines[i].toStdString() << " | " << lines[i + 1].toStdString();
            for (const QString& line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width()) << line.toStdString();
            EXPECT_GE(label->height(), label->fontMetrics().lineSpacing() * int(lines.size())) << "every line shows";
            EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label))->text(QAccessible::Name), chip->name());
            broken += lines.size() > 1;
        }
        EXPECT_GT(broken, 0) << "some names need a second line";
    }
    EXPECT_EQ(PrivateChip::wrappedName(QStringLiteral("com.bitwarden.desktop"), QFontMetrics(QFont()), 1000),
              QStringLiteral("com.bitwarden.desktop"));
}

TEST_F(PrivacyPageTest, AppChipsAreNamedFromDesktopEntriesAndRemoveEveryCopy)
{
    applications.setInstalled({{QStringLiteral("org.gnome.Calculator"), QStringLiteral("Calculator.app Tools"),
                                QStringLiteral("/usr/share/applications/org.gnome.Calculator.desktop"), QString(), QString()}});
    model().setPrivateApps({QStringLiteral("org.gnome.Calculator"), QStringLiteral("gone.app"),
                            QStringLiteral("org.gnome.Calculator")});
    makePage();
    // Names arrive from the entries off the main thread; a name keeps its ".app"; an id without an
    // entry stays the id.
    EXPECT_TRUE(waitFor([&] { return names(page->appChips()).first() == QStringLiteral("Calculator.app Tools"); }));
    EXPECT_EQ(names(page->appChips()),
              (QStringList{QStringLiteral("Calculator.app Tools"), QStringLiteral("gone.app"), QStringLiteral("Calculator.app Tools")}));

    auto chips = page->appChips();
    QTest::mouseClick(chips[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(model().privateApps(), QStringList{QStringLiteral("gone.app")});
    EXPECT_EQ(recorder.bundles, (std::set<std::string>{"gone.app"}));
    waitFor([] { return false; }, 30);
    EXPECT_EQ(page->appChips().size(), 1);

    model().pickApplications = [] { return QStringList{QStringLiteral("org.gnome.Calculator"), QStringLiteral("gone.app")}; };
    QTest::mouseClick(page->addAppButton(), Qt::LeftButton);
    EXPECT_EQ(model().privateApps(), (QStringList{QStringLiteral("gone.app"), QStringLiteral("org.gnome.Calculator")}));
    EXPECT_TRUE(waitFor([&] { return names(page->appChips()).last() == QStringLiteral("Calculator.app Tools"); }));
}

// Tab runs down the page as it reads, also after lists were rebuilt under it; each chip's button
// names the app or site it records again.
TEST_F(PrivacyPageTest, TabRunsTopToBottomAndEachChipButtonNamesItsEntry)
{
    applications.setInstalled({{QStringLiteral("org.gnome.Calculator"), QStringLiteral("Calculator"),
                                QStringLiteral("/usr/share/applications/org.gnome.Calculator.desktop"), QString(), QString()}});
    model().setPrivateApps({QStringLiteral("org.gnome.Calculator"), QStringLiteral("gone.app")});
    model().setPrivateSites({QStringLiteral("bank.example")});
    makePage();
    ASSERT_TRUE(waitFor([&] { return names(page->appChips()).first() == QStringLiteral("Calculator"); }));
    // Rebuilt after the page was made: the new chips come last in the window's focus chain.
    model().setPrivateSites({QStringLiteral("bank.example"), QStringLiteral("mail.example")});
    model().setPrivateApps({QStringLiteral("org.gnome.Calculator"), QStringLiteral("gone.app"), QStringLiteral("late.app")});
    waitFor([] { return false; }, 30);

    // The stops Tab visits, from the page's first, as laid out.
    QList<QWidget*> stops;
    QWidget* content = page->widget();
    for (QWidget* at = content->nextInFocusChain(); at != content; at = at->nextInFocusChain())
        if (content->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(content) && at->isEnabled())
            stops << at;
    ASSERT_GE(stops.size(), 7) << "Add App, Add Site and five chips";
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QPoint before = stops[i - 1]->mapTo(content, QPoint(0, 0));
        const QPoint after = stops[i]->mapTo(content, QPoint(0, 0));
        EXPECT_TRUE(after.y() > before.y() || (after.y() == before.y() && after.x() > before.x()))
            << QAccessible::queryAccessibleInterface(stops[i - 1])->text(QAccessible::Name).toStdString() << " then "
            << QAccessible::queryAccessibleInterface(stops[i])->text(QAccessible::Name).toStdString();
    }

    QStringList buttons;
    for (PrivateChip* chip : page->appChips() + page->siteChips()) {
        const QString name = QAccessible::queryAccessibleInterface(chip->removeButton())->text(QAccessible::Name);
        EXPECT_TRUE(name.contains(chip->name())) << name.toStdString();
        buttons << name;
    }
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Record Calculator again"), QStringLiteral("Record gone.app again"),
                           QStringLiteral("Record late.app again"), QStringLiteral("Record bank.example again"),
                           QStringLiteral("Record mail.example again")}));
}

TEST_F(PrivacyPageTest, AddSiteRefusesUntilEditedThenClosesAndStoresOneForm)
{
    model().setPrivateSites({QStringLiteral("bank.com"), QStringLiteral("mail.example"), QStringLiteral("bank.com")});
    makePage();
    EXPECT_EQ(names(page->siteChips()), (QStringList{QStringLiteral("bank.com"), QStringLiteral("mail.example"), QStringLiteral("bank.com")}));

    QTest::mouseClick(page->addSiteButton(), Qt::LeftButton);
    AddSite* form = page->addSiteForm();
    ASSERT_TRUE(form);
    for (const char* text : {"", "two words.com", "localhost"}) {
        form->field()->setText(QString::fromUtf8(text));
        QTest::mouseClick(form->addButton(), Qt::LeftButton);
        EXPECT_TRUE(form->showsRefusal()) << text;
        EXPECT_EQ(page->addSiteForm(), form) << text;
        form->field()->setText(form->field()->text() + QStringLiteral("x"));
        EXPECT_FALSE(form->showsRefusal()) << text;
    }
    form->field()->setText(QStringLiteral("  https://www.B\u00fccher.example/konto?x=1 "));
    QTest::keyClick(form->field(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !page->addSiteForm(); }));
    EXPECT_EQ(model().privateSites().last(), QStringLiteral("xn--bcher-kva.example"));
    ASSERT_TRUE(recorder.sites);
    EXPECT_EQ(recorder.sites->back(), "xn--bcher-kva.example");
    waitFor([] { return false; }, 30);
    EXPECT_EQ(page->siteChips().size(), 4);
    EXPECT_EQ(page->siteChips().last()->name(), QStringLiteral("b\u00fccher.example"));

    // Removing a chip whose site is listed twice removes both, in one assignment.
    QTest::mouseClick(page->siteChips()[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(model().privateSites(), (QStringList{QStringLiteral("mail.example"), QStringLiteral("xn--bcher-kva.example")}));
}

TEST_F(PrivacyPageTest, ChipShowsItsRemoveButtonOnlyUnderThePointer)
{
    model().setPrivateSites(
        {QStringLiteral("a-rather-long-name.that-will-not-fit-in-a-small-chip.not-even-on-two-lines.of-it.example.org")});
    makePage();
    page->resize(420, 900);
    waitFor([] { return false; }, 30);
    PrivateChip* chip = page->siteChips().first();
    EXPECT_FALSE(chip->hovered());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(chip, &enter);
    EXPECT_TRUE(chip->hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chip, &leave);
    EXPECT_FALSE(chip->hovered());
    // Too long for two lines: whole, on more.
    const QString shown = chip->findChild<QLabel*>()->text();
    EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), chip->name());
    EXPECT_GT(shown.count(QLatin1Char('\n')), 1) << shown.toStdString();
}

TEST(ApplicationPicker, ListsTheDesktopEntriesByNameAndGivesTheChosenIds)
{
    platform::FakeApplications applications;
    applications.setInstalled({{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), QString(), QString(), QString()},
                               {QStringLiteral("firefox"), QStringLiteral("Firefox"), QString(), QString(), QString()},
                               {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), QString(), QString(), QString()}});
    ApplicationPicker picker(applications);
    ASSERT_TRUE(waitFor([&] { return picker.loaded(); }));
    ASSERT_EQ(picker.list()->count(), 3);
    EXPECT_EQ(picker.list()->item(0)->text(), QStringLiteral("Firefox"));
    EXPECT_EQ(picker.list()->item(2)->text(), QStringLiteral("Text Editor"));
    picker.list()->item(0)->setSelected(true);
    picker.list()->item(1)->setSelected(true);
    EXPECT_EQ(picker.chosen(), (QStringList{QStringLiteral("firefox"), QStringLiteral("org.keepassxc.KeePassXC")}));
    picker.findChild<QLineEdit*>()->setText(QStringLiteral("kee"));
    EXPECT_TRUE(picker.list()->item(0)->isHidden());
    EXPECT_EQ(picker.chosen(), QStringList{QStringLiteral("org.keepassxc.KeePassXC")}) << "only what the search shows";
}

// From the search field, Down and Up choose among the applications the search shows and Return
// adds: the chosen one, else the first shown; with none shown, nothing.
TEST(ApplicationPicker, TheSearchFieldChoosesAndAddsFromTheKeyboard)
{
    platform::FakeApplications applications;
    applications.setInstalled({{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), QString(), QString(), QString()},
                               {QStringLiteral("firefox"), QStringLiteral("Firefox"), QString(), QString(), QString()},
                               {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), QString(), QString(), QString()},
                               {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), QString(), QString(), QString()}});
    struct Case {
        const char* name;
        const char* search;
        std::vector<Qt::Key> keys;
        QStringList added; // empty: not accepted
    };
    const Case cases[] = {
        {"return alone adds the first", "", {Qt::Key_Return}, {QStringLiteral("firefox")}},
        {"down chooses the first", "", {Qt::Key_Down, Qt::Key_Return}, {QStringLiteral("firefox")}},
        {"down twice, the second", "", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, {QStringLiteral("org.keepassxc.KeePassXC")}},
        {"up goes back", "", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, {QStringLiteral("org.keepassxc.KeePassXC")}},
        {"only those shown", "te", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, {QStringLiteral("org.gnome.TextEditor")}},
        {"not past the last", "te", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         {QStringLiteral("org.gnome.TextEditor")}},
        {"none shown", "nothing", {Qt::Key_Down, Qt::Key_Return}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationPicker picker(applications);
        ASSERT_TRUE(waitFor([&] { return picker.loaded(); }));
        picker.show();
        picker.search()->setText(QString::fromUtf8(c.search));
        for (const Qt::Key key : c.keys)
            QTest::keyClick(picker.search(), key);
        EXPECT_EQ(picker.result() == QDialog::Accepted, !c.added.isEmpty());
        if (!c.added.isEmpty()) {
            EXPECT_EQ(picker.chosen(), c.added);
        }
    }
}

// The search field's placeholder stands out from the field in a dark palette as in a light one.
TEST(ApplicationPicker, ThePlaceholderReadsInLightAndDark)
{
    platform::FakeApplications applications;
    applications.setInstalled({{QStringLiteral("firefox"), QStringLiteral("Firefox"), QString(), QString(), QString()},
                               {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"), QString(), QString(), QString()}});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkColors() : QApplication::style()->standardPalette());
        ApplicationPicker picker(applications);
        ASSERT_TRUE(waitFor([&] { return picker.loaded(); }));
        picker.list()->item(1)->setSelected(true);
        picker.setAttribute(Qt::WA_DontShowOnScreen);
        picker.show();
        const QPalette colors = picker.search()->palette();
        const QColor base = colors.color(QPalette::Base);
        QColor placeholder = colors.color(QPalette::PlaceholderText);
        // What shows: the placeholder over the field.
        const double alpha = placeholder.alphaF();
        const double shown = alpha * qGray(placeholder.rgb()) + (1 - alpha) * qGray(base.rgb());
        EXPECT_GE(std::abs(shown - qGray(base.rgb())), 60) << "placeholder " << placeholder.name(QColor::HexArgb).toStdString()
                                                           << " on " << base.name().toStdString();
        QImage image(picker.size(), QImage::Format_ARGB32);
        picker.render(&image);
        image.save(tessellon::testing::picturesFolder() + (dark ? QStringLiteral("/add-app-dark.png") : QStringLiteral("/add-app-light.png")));
    }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// The page and the recording over one settings file, as in the application: what the page adds
// or removes changes what the recorder keeps from the next event on.
class PrivacyRecordingTest : public PrivacyPageTest {
protected:
    // A browser whose address bar shows a name beyond ASCII as the user reads it.
    class Browser : public platform::FakeAccessibility {
    public:
        std::optional<platform::BrowserWindow> browserWindow(qint64 pid) override
        {
            if (pid != 500)
                return std::nullopt;
            return platform::BrowserWindow{QStringLiteral("https://b\u00fccher.example/konto"),
                                           QStringLiteral("Konto \u2014 Mozilla Firefox"), false};
        }
    };

    void SetUp() override
    {
        database = std::filesystem::path(folder.filePath(QStringLiteral("activity.sqlite")).toStdString());
        windows.open({1, QStringLiteral("notes"), QStringLiteral("org.gnome.TextEditor"), 100, QRect(0, 0, 400, 300), false});
        windows.open({5, QStringLiteral("Konto \u2014 Mozilla Firefox"), QStringLiteral("firefox"), 500, QRect(0, 0, 400, 300), false});
        windows.focus(1);
        recording = std::make_unique<recorder::ActivityRecording>(
            recorder::RecordingPlatform{keys, pointer, idle, clipboard, windows, session, nullptr, nullptr,
                                        [] { return std::make_unique<Browser>(); }},
            defaults, database);
        recording->start(std::string("dev"), true);
    }
    void TearDown() override
    {
        page.reset();
        recording->stop();
    }

    // Copies in the window in front; the texts the recorder kept since the last call.
    std::vector<std::string> copyIn(quint64 window, qint64 pid, const char* application, const QString& text)
    {
        windows.focus(window);
        waitFor([&] { return !recording->recorder().context.unchecked; });
        clipboard.copy(text, QString::fromUtf8(application), false, pid);
        waitFor([] { return false; }, 30);
        recording->flush();
        core::EventStore store(database);
        std::vector<std::string> texts;
        for (const auto& event : store.events(0, std::numeric_limits<std::int64_t>::max(), std::nullopt, seen)) {
            seen = std::max(seen, event.id.value_or(seen));
            if (event.kind == core::Event::Kind::clipboardCopy)
                if (const auto found = event.payload.find("text"); found != event.payload.end() && found->second.string())
                    texts.push_back(*found->second.string());
        }
        return texts;
    }

    QTemporaryDir folder;
    std::filesystem::path database;
    std::int64_t seen = 0;
    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    platform::FakeIdleTime idle;
    platform::FakeClipboard clipboard;
    platform::FakeWindowTracker windows;
    platform::FakeSession session;
    std::unique_ptr<recorder::ActivityRecording> recording;
};

TEST_F(PrivacyRecordingTest, AddingAndRemovingChangesWhatIsRecorded)
{
    model().setPrivateApps({});
    makePage();
    EXPECT_EQ(copyIn(1, 100, "org.gnome.TextEditor", QStringLiteral("note one")), std::vector<std::string>{"note one"});
    EXPECT_EQ(copyIn(5, 500, "firefox", QStringLiteral("iban one")), std::vector<std::string>{"iban one"});

    // A site typed in Unicode covers the browser's address as it shows it.
    QTest::mouseClick(page->addSiteButton(), Qt::LeftButton);
    ASSERT_TRUE(page->addSiteForm());
    page->addSiteForm()->field()->setText(QStringLiteral("b\u00fccher.example"));
    QTest::mouseClick(page->addSiteForm()->addButton(), Qt::LeftButton);
    EXPECT_EQ(model().privateSites(), QStringList{QStringLiteral("xn--bcher-kva.example")});
    EXPECT_TRUE(copyIn(5, 500, "firefox", QStringLiteral("iban two")).empty());

    // An application chosen from the desktop entries.
    model().pickApplications = [] { return QStringList{QStringLiteral("org.gnome.TextEditor")}; };
    QTest::mouseClick(page->addAppButton(), Qt::LeftButton);
    EXPECT_TRUE(copyIn(1, 100, "org.gnome.TextEditor", QStringLiteral("note two")).empty());

    // Removing the chips records both again.
    waitFor([] { return false; }, 30);
    QTest::mouseClick(page->siteChips().first()->removeButton(), Qt::LeftButton);
    QTest::mouseClick(page->appChips().first()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(copyIn(5, 500, "firefox", QStringLiteral("iban three")), std::vector<std::string>{"iban three"});
    EXPECT_EQ(copyIn(1, 100, "org.gnome.TextEditor", QStringLiteral("note three")), std::vector<std::string>{"note three"});
}

// The page in light and dark, written as PNGs to look at.
class PrivacyPicture : public MainWindowSetup, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        QApplication::setPalette(GetParam() ? darkColors() : QApplication::style()->standardPalette());
    }
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }
};

TEST_P(PrivacyPicture, PrivacyPage)
{
    auto permissions = testing::permissions(true, false, true);
    permissions.inputMonitoringHint = QStringLiteral("Typing is counted only in an X11 session.");
    model().setPermissions(permissions);
    model().setAppPermissions({appRow("firefox", "Firefox", "Addresses of the sites you visit", true, Status::granted),
                               appRow("chromium", "Chromium", "Addresses of the sites you visit", true, Status::notOpen)});
    QStringList ids;
    for (const std::string& id : core::PrivateApps::defaults())
        ids << QString::fromStdString(id);
    model().setPrivateApps(ids);
    model().setPrivateSites({QStringLiteral("bank.com"), QStringLiteral("xn--bcher-kva.example"),
                             QStringLiteral("a-very-long-subdomain-of-an-online-bank-that-goes-on-and-on.example.com")});
    platform::FakeApplications applications;
    PrivacySettings page(model(), &applications);
    page.resize(900, 1400);
    page.setAutoFillBackground(true);
    page.show();
    waitFor([] { return false; }, 80);
    QImage image(page.size(), QImage::Format_ARGB32);
    page.render(&image);
    EXPECT_TRUE(image.save(tessellon::testing::picturesFolder() + (GetParam() ? QStringLiteral("/privacy-page-dark.png") : QStringLiteral("/privacy-page-light.png"))));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, PrivacyPicture, ::testing::Values(false, true),
    [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tessellon::app::testing
