// SPDX-License-Identifier: MIT
#include "Platform/Xdg/WallpaperSetting.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

namespace tessellon::platform {
namespace {

using tessellon::testing::TemporaryFolder;
using Desktop = WallpaperSetting::Desktop;

std::string text(const std::optional<QString>& path)
{
    return path ? path->toStdString() : std::string("(none)");
}

TEST(WallpaperSetting, DesktopFromXdgCurrentDesktop)
{
    struct Case {
        const char* value;
        Desktop desktop;
    };
    for (const Case& c : {Case{"GNOME", Desktop::gnome}, Case{"ubuntu:GNOME", Desktop::gnome}, Case{"Budgie:GNOME", Desktop::gnome},
                         Case{"KDE", Desktop::plasma}, Case{"XFCE", Desktop::xfce}, Case{"X-Cinnamon", Desktop::other},
                         Case{"", Desktop::other}, Case{"openbox", Desktop::other}})
        EXPECT_EQ(WallpaperSetting::desktopFrom(QString::fromUtf8(c.value)), c.desktop) << c.value;
}

TEST(WallpaperSetting, AddressesBecomeLocalPaths)
{
    struct Case {
        const char* uri;
        const char* path;
    };
    for (const Case& c : {Case{"file:///usr/share/backgrounds/a%20b.jpg", "/usr/share/backgrounds/a b.jpg"},
                         Case{"/home/u/./pics/../wall.png", "/home/u/wall.png"}, Case{"  file:///x.png ", "/x.png"},
                         Case{"https://example.org/wall.jpg", nullptr}, Case{"file://host/share/x.png", nullptr},
                         Case{"wall.png", nullptr}, Case{"", nullptr}})
        EXPECT_EQ(text(WallpaperSetting::fromUri(QString::fromUtf8(c.uri))), c.path ? std::string(c.path) : "(none)") << c.uri;
}

TEST(WallpaperSetting, PlasmaPrefersThePrimaryScreensDesktop)
{
    const QByteArray appletsrc = R"([ActionPlugins][0]
RightButton;NoModifier=org.kde.contextmenu

[Containments][2]
formfactor=2
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][7]
lastScreen=1
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][7][Wallpaper][org.kde.image][General]
Image=file:///home/u/second.jpg

[Containments][9]
lastScreen=0
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][9][Wallpaper][org.kde.image][General]
Image=file:///home/u/first.jpg
SlidePaths=/usr/share/wallpapers/
)";
    EXPECT_EQ(text(WallpaperSetting::fromPlasma(appletsrc)), "/home/u/first.jpg");

    // A slideshow or colour plugin names no single picture.
    EXPECT_EQ(text(WallpaperSetting::fromPlasma("[Containments][1]\nlastScreen=0\nwallpaperplugin=org.kde.slideshow\n"
                                                "[Containments][1][Wallpaper][org.kde.image][General]\nImage=/x.jpg\n")),
        "(none)");
    EXPECT_EQ(text(WallpaperSetting::fromPlasma("")), "(none)");
}

TEST(WallpaperSetting, PlasmaPackageGivesItsLargestPicture)
{
    TemporaryFolder folder;
    folder.write("Next/contents/images/1920x1080.png", "x");
    folder.write("Next/contents/images/5120x2880.png", "x");
    folder.write("Next/contents/images/3840x2160.png", "x");
    const QByteArray appletsrc = "[Containments][1]\nlastScreen=0\n[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://"
        + QByteArray::fromStdString((folder / "Next").string()) + "/\n";
    EXPECT_EQ(text(WallpaperSetting::fromPlasma(appletsrc)), (folder / "Next/contents/images/5120x2880.png").string());
}

TEST(WallpaperSetting, XfceFirstLastImageOfTheBackdrop)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="desktop-icons" type="empty">
    <property name="last-image" type="string" value="/not/this.png"/>
  </property>
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitorVirtual-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="image-style" type="int" value="5"/>
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/xfce-shapes.svg"/>
        </property>
        <property name="workspace1" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/other.png"/>
        </property>
      </property>
    </property>
  </property>
</channel>
)";
    EXPECT_EQ(text(WallpaperSetting::fromXfce(xml)), "/usr/share/backgrounds/xfce/xfce-shapes.svg");
    EXPECT_EQ(text(WallpaperSetting::fromXfce("<channel><property name=")), "(none)") << "a broken file names nothing";
}

TEST(WallpaperSetting, FehbgIsReadNeverRun)
{
    struct Case {
        const char* script;
        const char* path;
    };
    for (const Case& c : {
             Case{"#!/bin/sh\nfeh --no-fehbg --bg-scale '/home/u/Pictures/wall one.jpg' \n", "/home/u/Pictures/wall one.jpg"},
             Case{"#!/bin/sh\n/usr/bin/feh --bg-fill --image-bg black \"/srv/it's.png\" '/srv/second.png'\n", "/srv/it's.png"},
             Case{"feh --bg-center ~/wall.png\n", "/home/u/wall.png"},
             Case{"feh --bg-max '/a/b'\\''c.png'\n", "/a/b'c.png"},
             Case{"#!/bin/sh\n# feh --bg-scale /commented.png\nrm -rf ~/ ; echo hi\n", nullptr},
             Case{"feh --bg-scale $(cat /etc/passwd)\n", nullptr},
         })
        EXPECT_EQ(text(WallpaperSetting::fromFehbg(QByteArray(c.script), QStringLiteral("/home/u"))),
            c.path ? std::string(c.path) : "(none)")
            << c.script;
}

TEST(WallpaperSetting, ConfigurationFilesOnlyWhenRegularAndSmall)
{
    TemporaryFolder folder;
    folder.write("fehbg", "feh --bg-scale /w.png\n");
    std::filesystem::create_symlink(folder / "fehbg", folder / "linked");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::ofstream(folder / "big").put('x');
    std::filesystem::resize_file(folder / "big", std::uintmax_t(WallpaperSetting::maxConfigBytes) + 1);
    for (const auto& [name, readable] : {std::pair{"fehbg", true}, std::pair{"linked", true}, std::pair{"pipe", false},
                                         std::pair{"big", false}, std::pair{"missing", false}})
        EXPECT_EQ(WallpaperSetting::readSmallFile(QString::fromStdString((folder / name).string())).has_value(), readable) << name;
}

} // namespace
} // namespace tessellon::platform
