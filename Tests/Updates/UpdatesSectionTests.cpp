// SPDX-License-Identifier: MIT
#include "Platform/Defaults.h"
#include "Tessellon/App/Updates/FakeUpdater.h"
#include "Tessellon/App/Updates/UpdateModel.h"
#include "Tessellon/App/Updates/UpdatesSection.h"
#include "TessellonCore/Changelog.h"
#include "Support/EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include "Tessellon/App/MainWindow/TessButton.h"
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>

using namespace tessellon;
using namespace tessellon::app;

namespace {

struct SectionFixture : ::testing::Test {
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("settings.json"))};
    FakeUpdater* fake = nullptr;
    std::unique_ptr<UpdateModel> model;

    void build(std::vector<UpdateModel::Release> releases = {}, bool withUpdater = true)
    {
        std::unique_ptr<FakeUpdater> updater;
        if (withUpdater) {
            updater = std::make_unique<FakeUpdater>();
            fake = updater.get();
        }
        model = std::make_unique<UpdateModel>(defaults, QStringLiteral("1.2"), std::move(releases), std::move(updater));
        model->start();
    }
};

TEST_F(SectionFixture, StatusTextFollowsThePhase)
{
    build();
    UpdatesSection section(*model);
    auto& driver = fake->driver();
    EXPECT_EQ(UpdatesSection::status(*model), QStringLiteral("Checks for updates every day and gets them ready in the background."));
    driver.downloadStarted();
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Downloading…"));
    EXPECT_FALSE(section.button()->isEnabled());
    fake->find(QStringLiteral("1.3"), QString(), UpdateStage::notDownloaded);
    driver.downloadStarted();
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Downloading 1.3…"));
    driver.expectedLength(1000);
    driver.received(427);
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Downloading 1.3… 42%"));
    driver.unpackingStarted();
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Downloading 1.3… 100%"));
    fake->ready();
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Tessellon 1.3 is ready. Install now, or it installs when you quit."));
    EXPECT_EQ(section.button()->text(), QStringLiteral("Install & Restart"));
    EXPECT_TRUE(section.button()->isEnabled());
    section.button()->click();
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Installing…"));
    EXPECT_EQ(section.button()->text(), QStringLiteral("Check for Updates"));
    EXPECT_FALSE(section.button()->isEnabled());
    driver.updaterError(QStringLiteral("the download of Tessellon 1.3 isn't signed with Tessellon's key, so nothing was installed."), true);
    EXPECT_EQ(section.statusLabel()->text(),
              QStringLiteral("Couldn't update: the download of Tessellon 1.3 isn't signed with Tessellon's key, so nothing was installed."));

    section.button()->click(); // a user check
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Checking for updates…"));
    driver.updaterError(QStringLiteral("the update feed can't be reached."), false);
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("Couldn't check for updates: the update feed can't be reached."));
    EXPECT_TRUE(section.button()->isEnabled());
}

TEST_F(SectionFixture, BuildWithoutFeedSaysSoAndCannotCheck)
{
    build({}, false);
    UpdatesSection section(*model);
    EXPECT_EQ(section.statusLabel()->text(), QStringLiteral("A development build; it's rebuilt from the repo instead of updating itself."));
    EXPECT_FALSE(section.button()->isEnabled());
}

TEST_F(SectionFixture, DatesAreTheWrittenDayInEveryZone)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const char* zone : {"UTC", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
        qputenv("TZ", zone);
        tzset();
        EXPECT_EQ(UpdatesSection::formatted(QStringLiteral("2025-03-05"), english), QStringLiteral("March 5, 2025")) << zone;
    }
    qunsetenv("TZ");
    tzset();
    for (const char* asWritten : {"soon", "2025-3-5", "2025-02-30", "2025-03-05T10:00", "2025-03-05\n"})
        EXPECT_EQ(UpdatesSection::formatted(QString::fromLatin1(asWritten), english), QString::fromLatin1(asWritten));
}

QList<QLabel*> notes(const QWidget& section)
{
    return section.findChildren<QLabel*>(QStringLiteral("note"));
}

// Runs the event loop until `done` holds or 10 s have passed.
template <typename Done>
bool waitFor(Done done)
{
    return tessellon::testing::waitForEvents(done, 10000);
}

TEST_F(SectionFixture, NotesAreFormattedOffTheMainThread)
{
    build({{"1.2", std::nullopt, {"The island **grows**", "<b>HTML</b> shows as text"}}});
    UpdatesSection section(*model);
    ASSERT_EQ(notes(section).size(), 2);
    // As written at first: nothing was converted while the section was made.
    EXPECT_EQ(notes(section)[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(notes(section)[0]->text(), QStringLiteral("The island **grows**"));
    ASSERT_TRUE(waitFor([&] { return notes(section)[1]->textFormat() == Qt::RichText; }));
    EXPECT_TRUE(notes(section)[0]->text().contains(QStringLiteral("font-weight:700;\">grows"))) << notes(section)[0]->text().toStdString();
    EXPECT_TRUE(notes(section)[1]->text().contains(QStringLiteral("&lt;b&gt;HTML&lt;/b&gt;")));
}

TEST_F(SectionFixture, ASectionGoneBeforeItsNotesAreFormattedIsLeftAlone)
{
    // Notes whose conversion takes long (emphasis markers are the costly case), from a feed at
    // its limits; the section and the ready update's block go away while the worker runs.
    QString costly;
    while (costly.size() < 2048)
        costly += QStringLiteral("*a");
    QString feedNotes;
    for (int i = 0; i < 200; ++i)
        feedNotes += QStringLiteral("- ") + costly + u'\n';
    build();
    auto section = std::make_unique<UpdatesSection>(*model);
    fake->find(QStringLiteral("1.3"), feedNotes, UpdateStage::downloaded);
    EXPECT_EQ(notes(*section).size(), int(core::Changelog::maxFeedNotes));
    model->dismiss(); // the pending block goes
    QCoreApplication::processEvents();
    section.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// Renders the section in its states for a look; the pictures go to the test's output folder.
TEST_F(SectionFixture, RendersItsStates)
{
    build({{"1.2", "2025-03-05", {"The island **grows** out of the top edge", "Widgets reload when their folder changes"}},
           {"1.1", std::nullopt, {"First release with `tessellon mcp`", "<b>HTML</b> shows as text"}}});
    UpdatesSection section(*model);
    section.resize(640, 10);
    const QString out = QDir::current().filePath(QStringLiteral("updates-section"));
    QDir().mkpath(out);
    auto shoot = [&](const QString& name) {
        EXPECT_TRUE(waitFor([&] {
            const auto shown = notes(section);
            return std::all_of(shown.begin(), shown.end(), [](const QLabel* note) { return note->textFormat() == Qt::RichText; });
        }));
        section.adjustSize();
        section.resize(640, section.sizeHint().height());
        const QImage picture = section.grab().toImage();
        EXPECT_GT(picture.height(), 100);
        picture.save(out + u'/' + name + QStringLiteral(".png"));
    };
    shoot(QStringLiteral("idle"));
    fake->find(QStringLiteral("1.3"), QStringLiteral("- Faster search\n- A *new* widget for timers"), UpdateStage::downloaded);
    shoot(QStringLiteral("ready"));
    // Only a ready update shows its notes under the card.
    const int readyHeight = section.sizeHint().height();
    model->dismiss();
    EXPECT_LT(section.sizeHint().height(), readyHeight);
}

} // namespace
