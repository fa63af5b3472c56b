// SPDX-License-Identifier: MIT
#include "Settings/SettingsSupport.h"

#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/Wallpaper.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::TemporaryFolder;

QString savePicture(const TemporaryFolder& folder, const std::string& name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = QString::fromStdString((folder / name).string());
    EXPECT_TRUE(image.save(path));
    return path;
}

class DesktopPictureTest : public ::testing::Test {
protected:
    DesktopPictureTest()
    {
        screens.setDisplays({{QStringLiteral("edid-a"), QStringLiteral("HDMI-1"), {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, true}});
    }

    // Every picture the model applied, by its middle colour.
    void follow(DesktopPicture& picture)
    {
        QObject::connect(&picture, &DesktopPicture::imageChanged, &picture, [&picture, this] { applied.push_back(middle(picture.image())); });
    }
    bool settle(DesktopPicture& picture)
    {
        return waitFor([&picture] { return picture.applied() == picture.requested(); });
    }

    TemporaryFolder folder;
    platform::FakeDesktopPicture source;
    platform::FakeScreens screens;
    std::vector<std::uint32_t> applied;
};

TEST_F(DesktopPictureTest, SlowReadOfAReplacedWallpaperNeverShows)
{
    const QString before = savePicture(folder, "before.png", {64, 36}, Qt::red);
    const QString after = savePicture(folder, "after.png", {64, 36}, Qt::blue);
    DesktopPicture picture(&source, &screens);
    follow(picture);
    source.setWallpaperFile(before);
    source.holdNextRead();
    picture.addViewer(); // the first refresh reads "before" and stalls
    ASSERT_TRUE(waitFor([this] { return source.reads() == 1; }));
    source.setWallpaperFile(after);
    source.change(); // the desktop reports the new wallpaper
    waitFor([] { return false; }, 100);
    source.releaseReads();
    ASSERT_TRUE(settle(picture));
    EXPECT_EQ(applied, (std::vector<std::uint32_t>{0x0000ff})) << "only the newest refresh's picture is applied";
    EXPECT_EQ(middle(picture.image()), 0x0000ffu);
}

TEST_F(DesktopPictureTest, SourcesInOrderAndNothingKeepsThePicture)
{
    const QString file = savePicture(folder, "wall.png", {64, 36}, Qt::green);
    DesktopPicture picture(&source, &screens);
    follow(picture);
    source.setRootPixmap(solid(3840, 2160, 0xff0000));
    source.setDesktopWindow(solid(1920, 1080, 0x0000ff));
    struct Step {
        std::optional<QString> file;
        bool root;
        bool window;
        bool finds; // else the refresh finds nothing and the last picture stays
        std::uint32_t shown;
    };
    const QString missing = QString::fromStdString((folder / "gone.jpg").string());
    for (const Step& step : {Step{file, true, true, true, 0x00ff00}, Step{missing, true, true, true, 0xff0000},
                            Step{std::nullopt, false, true, true, 0x0000ff}, Step{std::nullopt, false, false, false, 0x0000ff}}) {
        source.setWallpaperFile(step.file);
        if (!step.root)
            source.setRootPixmap(std::nullopt);
        if (!step.window)
            source.setDesktopWindow(std::nullopt);
        picture.reload();
        ASSERT_TRUE(waitFor([&] { return source.reads() >= int(picture.requested()); }));
        // A refresh that finds nothing applies nothing: that one gets a short look for a wrong picture.
        const bool settled = waitFor([&] { return picture.applied() == picture.requested(); }, step.finds ? 5000 : 300);
        EXPECT_EQ(settled, step.finds);
        EXPECT_EQ(middle(picture.image()), step.shown) << (step.file ? step.file->toStdString() : "no file");
    }
    EXPECT_EQ(applied.size(), 3u) << "a refresh that finds nothing leaves the picture";
}

TEST_F(DesktopPictureTest, RootPixmapIsCutToThePrimaryDisplayAndShrunk)
{
    // Two displays side by side; the primary is the right one, in portrait.
    screens.setDisplays({{QStringLiteral("b"), QStringLiteral("DP-2"), {1920, 0, 1080, 1920}, {1920, 0, 1080, 1920}, true},
        {QStringLiteral("a"), QStringLiteral("DP-1"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, false}});
    auto pixmap = solid(3000, 1920, 0x0000ff);
    for (int y = 0; y < 1920; ++y)
        for (int x = 1920; x < 3000; ++x)
            pixmap.bytes[std::size_t(y) * std::size_t(pixmap.stride) + std::size_t(x) * 4 + 2] = 0xff; // the right part magenta
    source.setRootPixmap(pixmap);
    DesktopPicture picture(&source, &screens);
    picture.reload();
    ASSERT_TRUE(settle(picture));
    EXPECT_EQ(picture.image().size(), QSize(900, 1600)) << "the longer side, here the height, is at most 1600";
    EXPECT_EQ(middle(picture.image()), 0xff00ffu);
}

TEST(DesktopPictureSize, LongerSideAtMostTheLimit)
{
    struct Case {
        QSize size;
        QSize fitted;
    };
    for (const Case& c : {Case{{3840, 2160}, {1600, 900}}, Case{{2160, 3840}, {900, 1600}}, Case{{1080, 1920}, {900, 1600}},
                         Case{{1600, 1600}, {1600, 1600}}, Case{{800, 600}, {800, 600}}, Case{{20000, 10}, {1600, 1}},
                         Case{{0, 0}, {0, 0}}})
        EXPECT_EQ(DesktopPicture::fitted(c.size), c.fitted) << c.size.width() << "x" << c.size.height();
}

TEST(DesktopPictureFile, ReadsOnlyRegularFilesUnderTheCap)
{
    TemporaryFolder folder;
    const QString portrait = savePicture(folder, "portrait.jpg", {1080, 1920}, Qt::yellow);
    std::filesystem::create_symlink(portrait.toStdString(), folder / "link.jpg");
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.jpg");
    folder.write("text.jpg", "not a picture");
    // A picture past the cap: a real JPEG that runs on in zeros (a sparse file), which a decoder
    // would read as the picture it starts with.
    std::filesystem::copy_file(portrait.toStdString(), folder / "huge.jpg");
    std::filesystem::resize_file(folder / "huge.jpg", std::uintmax_t(DesktopPicture::maxFileBytes) + 1);
    struct Case {
        const char* name;
        QSize size; // empty: refused
    };
    for (const Case& c : {Case{"portrait.jpg", {900, 1600}}, Case{"link.jpg", {900, 1600}}, Case{"pipe.jpg", {}},
                         Case{"folder.jpg", {}}, Case{"text.jpg", {}}, Case{"huge.jpg", {}}, Case{"missing.jpg", {}}}) {
        const QImage image = DesktopPicture::readFile(QString::fromStdString((folder / c.name).string()));
        EXPECT_EQ(image.size(), c.size.isEmpty() ? QSize(0, 0) : c.size) << c.name;
    }
}

TEST_F(DesktopPictureTest, FollowsTheDesktopOnlyWhileAViewShowsIt)
{
    source.setRootPixmap(solid(1920, 1080, 0x336699));
    DesktopPicture picture(&source, &screens);
    EXPECT_FALSE(picture.follows());
    EXPECT_FALSE(source.watching());
    EXPECT_EQ(picture.requested(), 0u) << "nothing is read before anyone looks";
    {
        QWidget window;
        window.resize(300, 120);
        auto* one = new Wallpaper(picture, 2, &window);
        auto* two = new Wallpaper(picture, 1, &window);
        one->setGeometry(0, 0, 300, 60);
        two->setGeometry(0, 60, 300, 60);
        window.show();
        EXPECT_EQ(picture.viewers(), 2);
        EXPECT_TRUE(picture.follows());
        EXPECT_TRUE(source.watching());
        ASSERT_TRUE(settle(picture));
        EXPECT_EQ(picture.requested(), 1u);
        source.change();
        EXPECT_EQ(picture.requested(), 2u) << "a reported change refreshes";
        ASSERT_TRUE(settle(picture));
        window.hide();
        EXPECT_EQ(picture.viewers(), 0);
        EXPECT_FALSE(picture.follows());
        EXPECT_FALSE(source.watching());
        window.show();
        EXPECT_EQ(picture.viewers(), 2);
    }
    EXPECT_EQ(picture.viewers(), 0) << "views that go release the picture";
    EXPECT_FALSE(source.watching());
}

TEST(WallpaperView, ShowsTheTopMiddleEnlarged)
{
    struct Case {
        QSizeF image;
        QSizeF frame;
        double zoom;
        QRectF part;
    };
    for (const Case& c : {
             // Zoom 1 fills the frame, cropping the overflow evenly left and right.
             Case{{1600, 900}, {400, 120}, 1, {0, 0, 1600, 480}},
             Case{{1600, 900}, {160, 90}, 1, {0, 0, 1600, 900}},
             // 2.5 shows the top-centre 40 % of what zoom 1 shows, in width and in height.
             Case{{1600, 900}, {160, 90}, 2.5, {480, 0, 640, 360}},
             // A frame taller than the picture's shape crops the sides.
             Case{{1600, 900}, {90, 90}, 1, {350, 0, 900, 900}},
         }) {
        const QRectF part = Wallpaper::shownPart(c.image, c.frame, c.zoom);
        EXPECT_NEAR(part.left(), c.part.left(), 0.01);
        EXPECT_NEAR(part.top(), c.part.top(), 0.01);
        EXPECT_NEAR(part.width(), c.part.width(), 0.01);
        EXPECT_NEAR(part.height(), c.part.height(), 0.01);
    }
}

TEST(WallpaperView, GreyGradientWithoutAPicture)
{
    DesktopPicture picture(nullptr, nullptr);
    Wallpaper view(picture, 2);
    view.resize(200, 100);
    QImage shot(view.size(), QImage::Format_RGB32);
    view.render(&shot);
    const QColor top = shot.pixelColor(100, 0);
    const QColor bottom = shot.pixelColor(100, 99);
    EXPECT_NEAR(top.redF(), 0.32, 0.01);
    EXPECT_NEAR(bottom.redF(), 0.18, 0.01);
    EXPECT_EQ(top.red(), top.blue());
}

} // namespace
} // namespace tessellon::app::testing
