// SPDX-License-Identifier: MIT
// The desktop picture's sources, against the fake and against X11 with a stand-in GNOME setting.
#include "PlatformX11/XSession.h"
#include "Settings/SettingsSupport.h"

#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/X11/X11DesktopPicture.h"
#include "Support/TemporaryFolder.h"

#include <xcb/xcb.h>

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tessellon::platform {
namespace {

using tessellon::testing::DriverTest;
using tessellon::testing::XSession;

std::uint32_t colourAt(const core::PixelBuffer& picture, int x, int y)
{
    const auto* pixel = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride) + std::size_t(x) * 4;
    if (picture.format == core::PixelFormat::bgrx8)
        return std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
    return std::uint32_t(pixel[0]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[2];
}

// A desktop window as file managers make one (_NET_WM_WINDOW_TYPE_DESKTOP, the size of the
// screen), in one colour, on a connection of its own.
class DesktopWindow {
public:
    explicit DesktopWindow(std::uint32_t rgb)
        : m_c(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {rgb};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
            screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, type, XCB_ATOM_ATOM, 32, 1, &desktop);
        xcb_map_window(m_c, m_window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~DesktopWindow() { xcb_disconnect(m_c); }
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return result;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
};

// An ordinary window of one colour.
class Plain final : public QWidget {
public:
    Plain(QColor colour, QRect frame)
        : m_colour(std::move(colour))
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(frame);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

struct FakeDriver {
    FakeDesktopPicture picture;

    static std::string skipReason() { return {}; }
    DesktopPicture& source() { return picture; }
    void setRoot(std::uint32_t left, std::uint32_t right)
    {
        auto pixmap = app::testing::solid(1920, 1080, left);
        for (int y = 0; y < 1080; ++y)
            for (int x = 960; x < 1920; ++x) {
                auto* pixel = pixmap.bytes.data() + std::size_t(y) * std::size_t(pixmap.stride) + std::size_t(x) * 4;
                pixel[0] = std::uint8_t(right);
                pixel[1] = std::uint8_t(right >> 8);
                pixel[2] = std::uint8_t(right >> 16);
            }
        picture.setRootPixmap(pixmap);
        picture.change();
    }
    void clearRoot() { picture.setRootPixmap(std::nullopt); }
    void nameWallpaper(const std::optional<QString>& file)
    {
        picture.setWallpaperFile(file);
        picture.change();
    }
    void switchDesktop() { picture.change(); }
    void openDesktopWindow(std::uint32_t rgb) { picture.setDesktopWindow(app::testing::solid(1920, 1080, rgb)); }
};

struct X11Driver {
    x11::X11DesktopPicture picture{QStringLiteral("GNOME")};
    std::unique_ptr<DesktopWindow> desktopWindow;
    std::unique_ptr<QWidget> cover;
    int desktop = 0;

    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        for (const char* program : {"xdotool", "gsettings", TESSELLON_ROOT_PIXMAP})
            if (const auto lacking = XSession::lacking(program); !lacking.empty())
                return lacking;
        return {};
    }
    ~X11Driver()
    {
        XSession::instance().run({TESSELLON_ROOT_PIXMAP, "--clear"});
        nameWallpaper(std::nullopt);
    }
    DesktopPicture& source() { return picture; }
    void setRoot(std::uint32_t left, std::uint32_t right)
    {
        EXPECT_EQ(XSession::instance().run({TESSELLON_ROOT_PIXMAP, hex(left), hex(right)}), 0);
    }
    void clearRoot() { EXPECT_EQ(XSession::instance().run({TESSELLON_ROOT_PIXMAP, "--clear"}), 0); }
    void nameWallpaper(const std::optional<QString>& file)
    {
        const std::string uri = file ? "file://" + file->toStdString() : std::string();
        EXPECT_EQ(XSession::instance().run({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", "'" + uri + "'"}), 0);
    }
    void switchDesktop()
    {
        desktop = 1 - desktop;
        XSession::instance().run({"xdotool", "set_desktop", std::to_string(desktop)});
    }
    void openDesktopWindow(std::uint32_t rgb)
    {
        desktopWindow = std::make_unique<DesktopWindow>(rgb);
        // An ordinary window over it, which must never show in the desktop's picture.
        cover = std::make_unique<Plain>(Qt::red, QRect(800, 400, 400, 300));
        cover->show();
        tessellon::testing::waitFor([this] { return cover->isVisible(); });
        tessellon::testing::waitFor([] { return false; }, std::chrono::milliseconds(300));
    }

    static std::string hex(std::uint32_t rgb) { return QString::number(rgb, 16).rightJustified(6, u'0').toStdString(); }
};

template <typename Driver>
class DesktopPictureContract : public DriverTest<Driver> {};

using PictureDrivers = ::testing::Types<FakeDriver, X11Driver>;
TYPED_TEST_SUITE(DesktopPictureContract, PictureDrivers);

TYPED_TEST(DesktopPictureContract, RootPixmapIsReadUnderTheArea)
{
    auto& d = *this->driver;
    d.clearRoot();
    EXPECT_FALSE(d.source().rootPixmap(QRect(0, 0, 1920, 1080)).has_value());
    d.setRoot(0x336699, 0x996633);
    const auto right = d.source().rootPixmap(QRect(1000, 100, 400, 300));
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->width, 400);
    EXPECT_EQ(right->height, 300);
    EXPECT_EQ(colourAt(*right, 200, 150), 0x996633u);
    // Beyond the screen the area is cut to it; wholly beyond, nothing.
    const auto edge = d.source().rootPixmap(QRect(1800, 1000, 400, 300));
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(QSize(edge->width, edge->height), QSize(120, 80));
    EXPECT_FALSE(d.source().rootPixmap(QRect(3000, 0, 100, 100)).has_value());
}

TYPED_TEST(DesktopPictureContract, WallpaperFileFromTheDesktopSetting)
{
    auto& d = *this->driver;
    d.nameWallpaper(QStringLiteral("/usr/share/backgrounds/wall.png"));
    EXPECT_EQ(d.source().wallpaperFile(), QStringLiteral("/usr/share/backgrounds/wall.png"));
    d.nameWallpaper(std::nullopt);
    // Another program's change reaches this one through the settings' own notification.
    EXPECT_TRUE(tessellon::testing::waitFor([&d] { return !d.source().wallpaperFile(); }));
}

TYPED_TEST(DesktopPictureContract, ChangesAreReportedOnlyWhileWatched)
{
    auto& d = *this->driver;
    int changes = 0;
    QObject::connect(&d.source(), &DesktopPicture::changed, [&changes] { ++changes; });
    const auto quiet = [] { tessellon::testing::waitFor([] { return false; }, std::chrono::milliseconds(300)); };
    d.switchDesktop();
    quiet();
    EXPECT_EQ(changes, 0);

    d.source().setWatching(true);
    d.switchDesktop();
    EXPECT_TRUE(tessellon::testing::waitFor([&] { return changes > 0; })) << "another desktop shows";
    quiet();
    changes = 0;
    d.nameWallpaper(QStringLiteral("/tmp/other.png"));
    EXPECT_TRUE(tessellon::testing::waitFor([&] { return changes > 0; })) << "the setting changed";
    quiet();
    changes = 0;
    d.setRoot(0x112233, 0x112233);
    EXPECT_TRUE(tessellon::testing::waitFor([&] { return changes > 0; })) << "the root pixmap was replaced";

    d.source().setWatching(false);
    quiet();
    changes = 0;
    d.switchDesktop();
    d.nameWallpaper(std::nullopt);
    quiet();
    EXPECT_EQ(changes, 0);
}

TYPED_TEST(DesktopPictureContract, DesktopWindowAloneNeverWhatCoversIt)
{
    auto& d = *this->driver;
    EXPECT_FALSE(d.source().desktopWindow(QRect(0, 0, 1920, 1080)).has_value());
    d.openDesktopWindow(0x22aa44);
    const auto picture = d.source().desktopWindow(QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(QSize(picture->width, picture->height), QSize(1920, 1080));
    EXPECT_EQ(colourAt(*picture, 1000, 550), 0x22aa44u) << "the window over it is not in the picture";
}

} // namespace
} // namespace tessellon::platform
