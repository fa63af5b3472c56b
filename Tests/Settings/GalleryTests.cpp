// SPDX-License-Identifier: MIT
// Every building block and the Island page drawn in light and dark, written as PNGs to look at.
#include "Settings/SettingsSupport.h"
#include "Support/PicturesFolder.h"
#include "WidgetController/ControllerSetup.h"

#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/FakeScreens.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/FallbackCard.h"
#include "Tessellon/App/Settings/IslandSettingsPage.h"
#include "Tessellon/App/Settings/IslandStylePicture.h"
#include "Tessellon/App/Settings/LogoImage.h"
#include "Tessellon/App/Settings/Wallpaper.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QStyle>
#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {
using tessellon::testing::picturesFolder;

// Share of pixels that differ from the top-left one: something was drawn.
double ink(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    qint64 differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != background;
    return double(differing) / (qint64(image.width()) * image.height());
}

QPalette palette(bool dark)
{
    QPalette colors = QApplication::style()->standardPalette();
    if (dark) {
        colors.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        colors.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
        colors.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
        colors.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
        colors.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
        colors.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    }
    return colors;
}

// Renders a top-level widget after its layout settled; written as <name>-light.png or -dark.png.
QImage shoot(QWidget& widget, const QString& name, bool dark)
{
    widget.setAutoFillBackground(true);
    widget.show();
    waitFor([] { return false; }, 60);
    QImage image(widget.size(), QImage::Format_ARGB32);
    widget.render(&image);
    image.save(picturesFolder() + QStringLiteral("/") + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    return image;
}

class Gallery : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { QApplication::setPalette(palette(GetParam())); }
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }
    bool dark() const { return GetParam(); }
};

TEST_P(Gallery, MenusRowsTilesAndLogos)
{
    QWidget sheet;
    sheet.resize(720, 640);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* rows = new Surface;
    int screen = 1;
    bool all = true;
    rows->rows()->addWidget(new OptionRow(QStringLiteral("Show on"),
        new ChoiceMenu<int>([&screen] { return screen; }, [&screen](const int& v) { screen = v; },
            {{QStringLiteral("Built-in Display"), 0}, {QStringLiteral("Main Display"), 1}}, false)));
    rows->rows()->addWidget(new Divider);
    rows->rows()->addWidget(new OptionRow(QStringLiteral("Switch between"),
        new ChoiceMenu<bool>([&all] { return all; }, [&all](const bool& v) { all = v; },
            {{QStringLiteral("Widgets Showing Now"), false}, {QStringLiteral("All Widgets"), true}}, false)));
    rows->rows()->addWidget(new Divider);
    auto* toggle = new Switch(QStringLiteral("Show in screen recordings"));
    toggle->setChecked(true);
    rows->rows()->addWidget(new OptionRow(QStringLiteral("Show in screen recordings"), toggle));
    rows->rows()->addWidget(new Divider);
    auto* hovered = new ChoiceMenu<int>([] { return 7; }, [](const int&) {}, {{QStringLiteral("A Rather Long Choice Title"), 7}}, false);
    rows->rows()->addWidget(new OptionRow(QStringLiteral("A menu under the pointer"), hovered));
    layout->addWidget(rows);

    tessellon::testing::TemporaryFolder folder;
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xd9, 0x77, 0x57));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(6, 6, 52, 52));
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawEllipse(QRectF(22, 22, 20, 20));
    }
    const QString logoFile = QString::fromStdString((folder / "logo.png").string());
    logo.save(logoFile);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(new ChoiceTile(QStringLiteral("Notch"), std::nullopt, true, new IslandStylePicture(false)));
    tiles->addWidget(new ChoiceTile(QStringLiteral("Pill Below Menu Bar"), std::nullopt, false, new IslandStylePicture(true)));
    layout->addLayout(tiles);
    auto* agents = new QHBoxLayout;
    agents->setSpacing(12);
    auto* withLogo = new LogoImage(logoFile, QSize(36, 36));
    auto* fallback = new LogoImage(std::nullopt, QSize(36, 36));
    agents->addWidget(new ChoiceTile(QStringLiteral("Claude Code"), std::nullopt, true, withLogo));
    agents->addWidget(new ChoiceTile(QStringLiteral("Terminal Agent"), QStringLiteral("arrow.down.circle"), false, fallback));
    agents->addWidget(new ChoiceTile(QStringLiteral("None"), std::nullopt, false, new LogoImage(std::nullopt, QSize(36, 36))));
    layout->addLayout(agents);
    layout->addStretch(1);

    sheet.show();
    ASSERT_TRUE(waitFor([&] { return withLogo->isLoaded() && fallback->isLoaded(); }));
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(hovered, &enter);
    const QImage image = shoot(sheet, QStringLiteral("blocks"), dark());
    EXPECT_GT(ink(image), 0.05);

    // The open menu, with its check mark and the divider after "Nothing".
    std::optional<std::string> chosen = std::string("clock");
    ChoiceMenu<std::optional<std::string>> menu([&chosen] { return chosen; }, [&chosen](const auto& v) { chosen = v; },
        {{QStringLiteral("Nothing"), std::nullopt}, {QStringLiteral("Clock"), std::string("clock")},
            {QStringLiteral("Weather"), std::string("weather")}},
        true);
    menu.show();
    QMenu* open = menu.openMenu();
    waitFor([] { return false; }, 40);
    QImage menuImage(open->size(), QImage::Format_ARGB32);
    open->render(&menuImage);
    menuImage.save(picturesFolder() + (dark() ? QStringLiteral("/menu-dark.png") : QStringLiteral("/menu-light.png")));
    EXPECT_GT(ink(menuImage), 0.02);
    open->close();
}

class GalleryPage : public widgets::testing::ControllerSetup, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { QApplication::setPalette(palette(GetParam())); }
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }
};

TEST_P(GalleryPage, IslandPage)
{
    const bool dark = GetParam();
    userWidget("clock", R"({"id": "clock", "name": "Clock", "ambient": true, "initial": "main",
        "states": {"main": {"compact": {"leading": {"symbol": "clock"}, "trailing": {"text": "09:41"}}}}})");
    for (const auto& [id, name] : {std::pair{"meeting", "Next Meeting"}, std::pair{"build", "Build Status"}, std::pair{"music", "Now Playing"}})
        userWidget(id, std::string(R"({"id": ")") + id + R"(", "name": ")" + name
            + R"(", "show_when": {"app": "X"}, "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})");
    make();
    platform::FakeScreens screens;
    screens.setDisplays({{QStringLiteral("edid-a"), QStringLiteral("HDMI-1"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}});
    platform::FakePanelWindows panels;
    platform::FakeDesktopPicture source;
    // A wallpaper with something to see at its top middle.
    core::PixelBuffer wall = solid(1920, 1080, 0x2d5f8b);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            auto* pixel = wall.bytes.data() + std::size_t(y) * std::size_t(wall.stride) + std::size_t(x) * 4;
            pixel[2] = std::uint8_t(60 + y * 150 / 1080);
            pixel[1] = std::uint8_t(90 + x * 100 / 1920);
        }
    source.setRootPixmap(wall);
    ImageStore images;
    IslandModel windowModel(&defaults, widths);
    widgets::IslandWindow window(windowModel, images, {screens, panels, defaults});
    widgets::IslandSettings islandSettings(window, screens, defaults);
    DesktopPicture picture(&source, &screens);
    const SettingsParts parts{model, &islandSettings, picture, images, widths, defaults};
    IslandSettingsPage page(*controller, parts);
    page.resize(900, 1250);
    page.show();
    ASSERT_TRUE(waitFor([&picture] { return !picture.image().isNull(); }));
    page.fallbackCard().previewView().settle();
    const QImage image = shoot(page, QStringLiteral("island-page"), dark);
    EXPECT_GT(ink(image), 0.05);

    model.setPrefersPill(true);
    page.fallbackCard().previewView().settle();
    waitFor([] { return false; }, 40);
    QImage pill(page.fallbackCard().size(), QImage::Format_ARGB32);
    pill.fill(Qt::transparent);
    page.fallbackCard().render(&pill);
    pill.save(picturesFolder() + (dark ? QStringLiteral("/fallback-pill-dark.png") : QStringLiteral("/fallback-pill-light.png")));
    model.setPrefersPill(false);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, Gallery, ::testing::Values(false, true),
    [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });
INSTANTIATE_TEST_SUITE_P(LightAndDark, GalleryPage, ::testing::Values(false, true),
    [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tessellon::app::testing
