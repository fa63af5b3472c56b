// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Xdg/XdgApplications.h"
#include "Tessellon/Stats/AppIcons.h"

#include "Support/PicturesFolder.h"
#include "Support/TemporaryFolder.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tessellon::stats::testing {
namespace {

using namespace Qt::StringLiterals;
using tessellon::testing::TemporaryFolder;

QString iconPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A small red picture at `file`, its folders made.
void writeIcon(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(iconPath(file), "PNG"));
}

platform::InstalledApp app(const QString& id, const QString& icon)
{
    return {id, id, {}, icon, {}};
}

// Redraws, as a page does, until the icon shows.
bool showsSoon(AppIcons& icons, std::string_view id)
{
    return QTest::qWaitFor([&] { return !icons.icon(id).isNull(); }, 5000);
}

TEST(AppIconsTest, FollowsTheIndexAMissCostsNothingAndAnInstallShowsAfterTheChange)
{
    TemporaryFolder folder;
    writeIcon(folder / "terminal.png");
    writeIcon(folder / "late.png");
    platform::FakeApplications applications;
    applications.setInstalled({app(u"org.gnome.Terminal"_s, u"terminal"_s), app(u"no.icon"_s, {}),
        app(u"broken.icon"_s, u"broken"_s)});
    applications.setIconFile(u"terminal"_s, iconPath(folder / "terminal.png"));
    applications.setIconFile(u"broken"_s, iconPath(folder / "missing.png"));
    applications.setIconFile(u"late"_s, iconPath(folder / "late.png"));

    AppIcons icons(&applications);
    QSignalSpy changed(&icons, &AppIcons::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons.indexes() == 1; }, 5000));
    EXPECT_TRUE(icons.icon("private").isNull());
    ASSERT_TRUE(showsSoon(icons, "org.gnome.Terminal"));
    for (int redraw = 0; redraw < 3; ++redraw) {
        for (const char* missing : {"late.app", "no.icon", "broken.icon", "private"})
            EXPECT_TRUE(icons.icon(missing).isNull()) << missing;
        QTest::qWait(10);
    }
    EXPECT_EQ(icons.lookups(), 2) << "only the installed icons are read, once each; a miss or a redraw reads nothing";

    // Installed later: nothing shows until the applications announce it.
    applications.setInstalled({app(u"org.gnome.Terminal"_s, u"terminal"_s), app(u"late.app"_s, u"late"_s)});
    QTest::qWait(20);
    EXPECT_TRUE(icons.icon("late.app").isNull());
    const int before = changed.count();
    applications.announceChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > before; }, 5000)) << "views redraw once the index is in";
    EXPECT_TRUE(showsSoon(icons, "late.app"));
    EXPECT_FALSE(icons.icon("org.gnome.Terminal").isNull()) << "an icon found stays for the process";
    EXPECT_EQ(icons.lookups(), 3);
}

TEST(AppIconsTest, OnlyTheNewestIndexApplies)
{
    platform::FakeApplications applications;
    applications.setInstalled({app(u"first.app"_s, u"first"_s)});
    AppIcons icons(&applications);
    // Two announcements before either read is in: the first read's list is never applied alone.
    applications.announceChange();
    applications.announceChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons.indexes() >= 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(icons.indexes(), 1);
}

TEST(AppIconsTest, AnApplicationInstalledIntoTheFoldersShowsOnTheNextBuild)
{
    TemporaryFolder root;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", (root / "home").c_str());
    qputenv("XDG_DATA_DIRS", (root / "system").c_str());
    root.write("system/applications/org.example.Old.desktop", "[Desktop Entry]\nType=Application\nName=Old\nIcon=old\nExec=true\n");
    writeIcon(root / "system/icons/hicolor/48x48/apps/old.png");
    std::filesystem::create_directories(root / "home");
    {
        platform::XdgApplications applications;
        AppIcons icons(&applications);
        ASSERT_TRUE(QTest::qWaitFor([&] { return icons.indexes() == 1; }, 5000));
        EXPECT_TRUE(showsSoon(icons, "org.example.Old"));
        EXPECT_TRUE(icons.icon("org.example.Later").isNull());
        EXPECT_TRUE(icons.icon("org.example.Nested").isNull());

        // The user's applications folder does not exist yet: installing makes it.
        writeIcon(root / "home/icons/hicolor/scalable/apps/later.png");
        root.write("home/applications/org.example.Later.desktop",
            "[Desktop Entry]\nType=Application\nName=Later\nIcon=later\nExec=true\n");
        EXPECT_TRUE(showsSoon(icons, "org.example.Later"));
        // A folder below an applications folder is followed as well.
        std::filesystem::create_directories(root / "system/applications/vendor");
        QTest::qWait(100);
        writeIcon(root / "system/icons/hicolor/48x48/apps/nested.png");
        root.write("system/applications/vendor/Nested.desktop", "[Desktop Entry]\nType=Application\nName=Nested\nIcon=nested\nExec=true\n");
        EXPECT_TRUE(showsSoon(icons, "vendor-Nested"));
    }
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_DATA_DIRS", dataDirs);
}

// Tessellon's own rows (its own windows, the Privacy page's rows) show its icon, not the lock that
// marks private apps, whether its desktop entry is installed or not, and without applications.
TEST(AppIconsTest, TessellonHasItsOwnIconInstalledOrNot)
{
    platform::FakeApplications applications;
    applications.setInstalled({app(u"org.gnome.Terminal"_s, {})});
    for (platform::Applications* known : {static_cast<platform::Applications*>(&applications),
             static_cast<platform::Applications*>(nullptr)}) {
        SCOPED_TRACE(known ? "applications without its entry" : "no applications");
        AppIcons icons(known);
        ASSERT_TRUE(showsSoon(icons, AppIcons::ownApp));
        const QImage own = icons.icon(AppIcons::ownApp);
        EXPECT_EQ(own.size(), QSize(AppIcons::side, AppIcons::side));
        int opaque = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                opaque += qAlpha(own.pixel(x, y)) > 200;
        EXPECT_GT(opaque, AppIcons::side * AppIcons::side / 4) << "a drawn icon, not an empty square";
        EXPECT_TRUE(icons.icon("private").isNull());
        EXPECT_EQ(icons.lookups(), 0) << "no desktop entry or icon file is read for it";
        // As a row draws it, beside the lock of a private app.
        QImage row(120, 40, QImage::Format_ARGB32_Premultiplied);
        row.fill(QColor(0xee, 0xee, 0xee));
        QPainter painter(&row);
        paintAppIcon(painter, QRectF(10, 10, 20, 20), AppIcons::ownApp, &icons, QPalette(), 14);
        paintAppIcon(painter, QRectF(50, 10, 20, 20), "private", &icons, QPalette(), 14);
        painter.end();
        row.save(tessellon::testing::picturesFolder() + QStringLiteral("/own-icon-beside-the-lock.png"));
    }
}

} // namespace
} // namespace tessellon::stats::testing
