// SPDX-License-Identifier: MIT
#include "Platform/Defaults.h"
#include "Tessellon/App/Updates/FakeUpdater.h"
#include "Tessellon/App/Updates/UpdateModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessellon;
using namespace tessellon::app;
using Kind = UpdatePhase::Kind;

namespace {

struct ModelFixture : ::testing::Test {
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("settings.json"))};
    FakeUpdater* fake = nullptr;
    std::unique_ptr<UpdateModel> model;
    std::vector<std::string> readied;

    void SetUp() override { build(Updater::Kind::selfInstalled); }
    void build(Updater::Kind kind)
    {
        auto updater = std::make_unique<FakeUpdater>(kind);
        fake = updater.get();
        model = std::make_unique<UpdateModel>(defaults, QStringLiteral("1.2"), std::vector<UpdateModel::Release>{}, std::move(updater));
        model->onReady = [this](const UpdateModel::Release& release) { readied.push_back(release.version); };
        model->start();
    }
    // A background download that ends ready.
    void makeReady()
    {
        fake->find(QStringLiteral("1.3"), QStringLiteral("- Faster\n- Fewer bugs"), UpdateStage::notDownloaded);
        fake->driver().downloadStarted();
        fake->ready();
    }
};

TEST_F(ModelFixture, CheckFailureShowsOnlyWhenTheUserAsked)
{
    struct Case {
        bool byUser;
        UpdatePhase expected;
    };
    for (const Case& c : {Case{true, UpdatePhase::failed(QStringLiteral("offline"))}, Case{false, UpdatePhase::of(Kind::idle)}}) {
        build(Updater::Kind::selfInstalled);
        if (c.byUser) {
            model->checkForUpdates();
            EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::checking));
        }
        fake->driver().updaterError(QStringLiteral("offline"), false);
        EXPECT_EQ(model->phase(), c.expected) << c.byUser;
        EXPECT_FALSE(model->askedByUser());
    }
}

TEST_F(ModelFixture, NothingNewShowsUpToDateOnlyAfterAUserCheck)
{
    fake->driver().noUpdateFound();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::idle));
    model->checkForUpdates();
    fake->driver().noUpdateFound();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::upToDate));
    EXPECT_FALSE(model->askedByUser());
}

TEST_F(ModelFixture, ProgressIsCappedAndAbsentWithoutASize)
{
    fake->driver().downloadStarted();
    fake->driver().expectedLength(400);
    fake->driver().received(100);
    EXPECT_EQ(model->phase(), UpdatePhase::downloading(0.25));
    fake->driver().received(900);
    EXPECT_EQ(model->phase(), UpdatePhase::downloading(1.0));

    fake->driver().downloadStarted();
    fake->driver().received(1000);
    EXPECT_EQ(model->phase(), UpdatePhase::downloading(std::nullopt));
    fake->driver().unpackingStarted();
    EXPECT_EQ(model->phase(), UpdatePhase::downloading(1.0));
}

TEST_F(ModelFixture, FoundUpdateDownloadsThenWaitsForTheUsersInstall)
{
    fake->find(QStringLiteral("1.3"), QStringLiteral("Intro\n- Faster\n  - Fewer bugs  \n"), UpdateStage::notDownloaded);
    ASSERT_TRUE(model->pending());
    EXPECT_EQ(model->pending()->version, "1.3");
    EXPECT_EQ(model->pending()->notes, (std::vector<std::string>{"Faster", "Fewer bugs"}));
    EXPECT_FALSE(model->pending()->date);
    EXPECT_EQ(fake->answers, std::vector<UpdateChoice>{UpdateChoice::install});
    EXPECT_TRUE(readied.empty());

    fake->driver().downloadStarted();
    fake->ready();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::ready));
    EXPECT_EQ(readied, std::vector<std::string>{"1.3"});
    EXPECT_FALSE(defaults.contains(QStringLiteral("relaunchingAfterUpdate")));

    model->install();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::installing));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("relaunchingAfterUpdate")), true);
    EXPECT_EQ(fake->answers, (std::vector<UpdateChoice>{UpdateChoice::install, UpdateChoice::install}));
    model->install(); // the reply is gone
    EXPECT_EQ(fake->answers.size(), 2u);
}

TEST_F(ModelFixture, UpdateDownloadedEarlierIsReadyAtOnce)
{
    fake->find(QStringLiteral("1.3"), QString(), UpdateStage::downloaded);
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::ready));
    EXPECT_EQ(readied, std::vector<std::string>{"1.3"});
    EXPECT_TRUE(fake->answers.empty());
    EXPECT_TRUE(model->waitsForInstall());
}

TEST_F(ModelFixture, DismissingTheReadyUpdateReturnsToIdle)
{
    makeReady();
    model->dismiss();
    EXPECT_EQ(fake->answers.back(), UpdateChoice::dismiss);
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::idle));
    EXPECT_FALSE(model->waitsForInstall());
    model->install();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::idle));
    EXPECT_FALSE(defaults.contains(QStringLiteral("relaunchingAfterUpdate")));
}

TEST_F(ModelFixture, BackgroundErrorDoesNotHideAReadyUpdate)
{
    makeReady();
    fake->driver().updaterError(QStringLiteral("offline"), false);
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::ready));
    model->install();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::installing));
}

TEST_F(ModelFixture, UpdatersDismissalResetsAllButReady)
{
    fake->driver().downloadStarted();
    fake->driver().dismissed();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::idle));
    makeReady();
    fake->driver().dismissed();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::ready));
}

TEST_F(ModelFixture, InstallWithoutAReadyUpdateDoesNothing)
{
    model->install();
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::idle));
    EXPECT_FALSE(defaults.contains(QStringLiteral("relaunchingAfterUpdate")));
}

TEST_F(ModelFixture, FailedDownloadOrInstallIsShownAndForgetsTheQuietRelaunch)
{
    makeReady();
    model->install();
    fake->driver().updaterError(QStringLiteral("the download of Tessellon 1.3 isn't signed with Tessellon's key, so nothing was installed."), true);
    EXPECT_EQ(model->phase().kind, Kind::installFailed);
    EXPECT_FALSE(defaults.contains(QStringLiteral("relaunchingAfterUpdate")));
}

TEST_F(ModelFixture, UserCheckOnlyWhenTheUpdaterCanCheck)
{
    fake->canCheck = false;
    model->checkForUpdates();
    EXPECT_EQ(fake->userChecks, 0);
    EXPECT_FALSE(model->askedByUser());
    fake->canCheck = true;
    model->checkForUpdates();
    EXPECT_EQ(fake->userChecks, 1);
    EXPECT_TRUE(model->askedByUser());
}

TEST_F(ModelFixture, UpdaterThatFailsToStartIsDropped)
{
    auto updater = std::make_unique<FakeUpdater>();
    updater->startError = QStringLiteral("no network");
    UpdateModel failing(defaults, QStringLiteral("1.2"), {}, std::move(updater));
    failing.start();
    EXPECT_EQ(failing.phase(), UpdatePhase::failed(QStringLiteral("no network")));
    EXPECT_EQ(failing.updater(), nullptr);
    failing.checkForUpdates();
    EXPECT_FALSE(failing.askedByUser());
}

TEST_F(ModelFixture, BuildWithoutUpdaterStaysIdle)
{
    UpdateModel none(defaults, QString(), {}, nullptr);
    none.start();
    none.checkForUpdates();
    EXPECT_FALSE(none.hasUpdater());
    EXPECT_EQ(none.phase(), UpdatePhase::of(Kind::idle));
    EXPECT_EQ(none.version(), QStringLiteral("dev"));
}

TEST_F(ModelFixture, PackageManagedReleaseIsAvailableNotReady)
{
    build(Updater::Kind::packageManaged);
    model->checkForUpdates();
    fake->find(QStringLiteral("1.3"), QStringLiteral("- Faster"), UpdateStage::packageManaged);
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::available));
    EXPECT_TRUE(readied.empty());
    EXPECT_FALSE(model->waitsForInstall());
    fake->driver().updaterError(QStringLiteral("offline"), false);
    EXPECT_EQ(model->phase(), UpdatePhase::of(Kind::available));
}

TEST_F(ModelFixture, JustUpdatedIsTrueOnceAfterAVersionChange)
{
    EXPECT_FALSE(model->justUpdated()); // first launch ever
    EXPECT_EQ(defaults.string(QStringLiteral("lastRunVersion")), QStringLiteral("1.2"));
    EXPECT_FALSE(model->justUpdated());

    UpdateModel newer(defaults, QStringLiteral("1.3"), {}, nullptr);
    EXPECT_TRUE(newer.justUpdated());
    EXPECT_FALSE(newer.justUpdated());
    EXPECT_EQ(defaults.string(QStringLiteral("lastRunVersion")), QStringLiteral("1.3"));
}

} // namespace
