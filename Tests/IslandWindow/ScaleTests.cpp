// SPDX-License-Identifier: MIT
// The island on a scaled screen, the scale set as desktops set it (Xft.dpi) and as Qt's own
// variable sets it: displays and the pointer come in the screen's pixels, the panel is placed in
// Qt's. Each case needs an application of its own, made after the scale is set: ctest runs each
// in a process of its own.
#include "WindowFixture.h"

#include "Tessellon/Widgets/Island/IslandView.h"

#include <QApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tessellon::widgets::testing {
namespace {

struct Scale {
    enum class Source { xftDpi, qtScaleFactor } source;
    double factor;
};

std::string nameOf(const ::testing::TestParamInfo<Scale>& info)
{
    const auto& scale = info.param;
    std::string factor = std::to_string(int(scale.factor * 10));
    return (scale.source == Scale::Source::xftDpi ? "XftDpi" : "QtScaleFactor") + std::string("Tenths") + factor;
}

// The bounding box of the island's black on the grey backdrop, in the screen's pixels.
QRect blackBounds(const QImage& picture, int below)
{
    QRect bounds;
    for (int y = 0; y < std::min(below, picture.height()); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 20)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

class ScaledIsland : public WindowTest, public ::testing::WithParamInterface<Scale> {
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "the scale is read as the application starts: run this case in a process of its own";
        const Scale scale = GetParam();
        if (scale.source == Scale::Source::xftDpi) {
            ::unsetenv("QT_SCALE_FACTOR");
            ::setenv(tessellon::testing::XSession::xftDpiVariable, std::to_string(int(std::lround(96 * scale.factor))).c_str(), 1);
        } else {
            ::setenv("QT_SCALE_FACTOR", QByteArray::number(scale.factor).constData(), 1);
        }
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // One display over the whole screen, as a single monitor reports it.
        screens->setDisplays({{QStringLiteral("edid-one"), QStringLiteral("DP-1"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}});
    }

    void TearDown() override
    {
        if (QCoreApplication::instance())
            WindowTest::TearDown();
    }

    std::string picture(const std::string& what) const
    {
        return "scaled-" + nameOf({GetParam(), 0}) + "-" + what;
    }
};

TEST_P(ScaledIsland, TheIslandIsCentredOnTheScreenWithItsCardsAndOpensFromTheTopCentre)
{
    const double factor = GetParam().factor;
    ASSERT_NEAR(QGuiApplication::primaryScreen()->devicePixelRatio(), factor, 0.01) << "the scale did not reach Qt";
    makeWindow();
    // The panel spans the screen's width in its own pixels, from its top edge, and never past its foot.
    EXPECT_EQ(nativeGeometry().topLeft(), QPoint(0, 0));
    EXPECT_NEAR(nativeGeometry().width(), 1920, 2);
    EXPECT_LE(nativeGeometry().height(), 1080);
    EXPECT_NEAR(nativeGeometry().height(), std::min(1080.0, IslandWindow::panelHeight * factor), 2);
    EXPECT_NEAR(model->screenWidth, 1920 / factor, 1);

    PressProbe grey(QRect(QPoint(0, 0), QSize(1920, 1080) / factor));
    window->raise();
    showCompact(true);
    window->view().settle();
    pump(300);
    const QRectF native = window->pixels().toNative(window->islandRect());
    EXPECT_NEAR(native.center().x(), 960 + model->islandOffset() * factor, 1) << "the compact is centred at the top";
    const QRect compact = blackBounds(screenshot(picture("compact")), 300);
    ASSERT_FALSE(compact.isEmpty());
    EXPECT_NEAR(compact.center().x(), native.center().x(), 2 * factor) << "drawn where it is placed";
    EXPECT_EQ(compact.top(), 0);

    // The pointer at the top centre, in the screen's pixels, opens the card.
    xdotool({"mousemove", "960", "2"});
    ASSERT_TRUE(waitFor([this] { return model->isExpanded(); }))
        << "the pointer at the top centre opened nothing; hovering " << model->hovering() << ", island at "
        << window->islandRect().x() << "," << window->islandRect().y() << " " << window->islandRect().width() << "x"
        << window->islandRect().height() << ", pointer " << screens->pointerPosition().value_or(QPoint(-1, -1)).x() << ","
        << screens->pointerPosition().value_or(QPoint(-1, -1)).y() << ", card " << (model->content() && model->content()->hasCard());
    window->view().settle();
    pump(300);
    const QRect card = blackBounds(screenshot(picture("card")), 1080);
    EXPECT_NEAR(card.center().x(), 960, 4 * factor);
    EXPECT_GE(card.left(), 0);
    EXPECT_LE(card.right(), 1919);
    EXPECT_GT(card.height(), compact.height());
    xdotool({"mousemove", "480", "1000"});
    ASSERT_TRUE(waitFor([this] { return !model->isExpanded(); }));

    // A wide card with a field, as the launcher's.
    spec::Rendered rendered;
    spec::Rendered::Expanded launcher;
    launcher.size = spec::Rendered::Size::wide;
    launcher.blocks.push_back(spec::Rendered::Block{spec::Rendered::Block::Input{"Search widgets or ask…", {}, true}});
    spec::Rendered::Block::Text hint;
    hint.text = "Type to search, Return to ask";
    launcher.blocks.push_back(spec::Rendered::Block{hint});
    rendered.expanded = launcher;
    app::IslandContent content;
    content.rendered = rendered;
    content.base = folder.path();
    content.key = QStringLiteral("ai");
    model->setContent(content);
    model->setExpanded(true);
    window->view().settle();
    pump(300);
    const QRect wide = blackBounds(screenshot(picture("launcher")), 1080);
    EXPECT_NEAR(wide.center().x(), 960, 4 * factor);
    EXPECT_GE(wide.left(), 0);
    EXPECT_LE(wide.right(), 1919);
    EXPECT_LE(wide.bottom(), 1079);
    EXPECT_GT(wide.width(), card.width());
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledIsland,
    ::testing::Values(Scale{Scale::Source::xftDpi, 1}, Scale{Scale::Source::xftDpi, 1.5}, Scale{Scale::Source::xftDpi, 2},
        Scale{Scale::Source::qtScaleFactor, 1}, Scale{Scale::Source::qtScaleFactor, 1.5}, Scale{Scale::Source::qtScaleFactor, 2}),
    nameOf);

} // namespace
} // namespace tessellon::widgets::testing
