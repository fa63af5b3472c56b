// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessellon::widgets::testing {

using tessellon::testing::XSession;

namespace {

const app::GlyphWidths& widths()
{
    static const app::QtTextMeasurer measurer([](std::string_view name) { return app::SymbolSet::standard().contains(name); });
    static const app::GlyphWidths shared(measurer);
    return shared;
}

} // namespace

PressProbe::PressProbe(QRect frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("probe"));
    setGeometry(frame);
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 110, 200));
    setPalette(palette);
    show();
    tessellon::testing::waitFor([this] { return m_painted; }, std::chrono::seconds(3));
    WindowTest::pump(100);
}

void PressProbe::paintEvent(QPaintEvent* event)
{
    m_painted = true;
    QWidget::paintEvent(event);
}

void PressProbe::mousePressEvent(QMouseEvent* event)
{
    ++presses;
    event->accept();
}

void WindowTest::SetUp()
{
    REQUIRE_X_SESSION("xdotool");
    ASSERT_TRUE(folder.isValid());
    defaults = std::make_unique<platform::Defaults>(folder.filePath(QStringLiteral("settings.json")));
    ids = std::make_unique<platform::ApplicationIds>(QStringList{});
    screens = std::make_unique<HalvesScreens>();
    panels = std::make_unique<platform::x11::X11PanelWindows>();
    tracker = std::make_unique<platform::x11::X11WindowTracker>(*ids);
    pointer = std::make_unique<platform::x11::X11PointerWatch>();
    overview = std::make_unique<platform::FakeOverviewWatch>();
    images = std::make_unique<app::ImageStore>();
    model = std::make_unique<app::IslandModel>(defaults.get(), widths());
    hosts = std::make_unique<tessellon::testing::IslandHostsStub>(*model);
    hosts->switched = [this](int by) {
        ++switches;
        lastSwitch = by;
    };
    hosts->clickedOutside = [this] { ++clicksOutside; };
    // Start away from the island.
    xdotool({"mousemove", "480", "800"});
}

void WindowTest::TearDown()
{
    window.reset();
    hosts.reset();
    model.reset();
    pump(50);
}

void WindowTest::makeWindow()
{
    IslandWindow::Parts parts{*screens, *panels, *defaults};
    parts.windows = tracker.get();
    parts.pointer = heardThrough ? heardThrough : pointer.get();
    parts.overview = overview.get();
    window = std::make_unique<IslandWindow>(*model, *images, parts);
    waitFor([this] { return window->isVisible() && nativeGeometry() == window->geometry(); }, 3000);
    pump(100);
}

void WindowTest::showCompact(bool withCard, bool withInput, std::optional<app::IslandModel::RingDots> dots)
{
    spec::Rendered rendered;
    rendered.leading = spec::Glyph{spec::Glyph::Symbol{"bolt.fill", std::optional<spec::UnicodeText>("yellow")}};
    rendered.trailing = spec::Glyph{spec::Glyph::Text{"42%"}};
    if (withCard) {
        spec::Rendered::Expanded card;
        card.title = "Battery";
        spec::Rendered::Block::Text text;
        text.text = "Charging, full in 40 minutes";
        card.blocks.push_back(spec::Rendered::Block{text});
        if (withInput)
            card.blocks.push_back(spec::Rendered::Block{spec::Rendered::Block::Input{"Ask anything…", {}, false}});
        rendered.expanded = card;
    }
    app::IslandContent content;
    content.rendered = rendered;
    content.base = folder.path();
    content.key = QStringLiteral("battery") + (withInput ? QStringLiteral(".input") : QString());
    model->setRingDots(dots);
    model->setContent(content);
    pump(100);
}

void WindowTest::pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

bool WindowTest::waitFor(const std::function<bool()>& done, int ms)
{
    return tessellon::testing::waitFor(done, std::chrono::milliseconds(ms));
}

void WindowTest::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    XSession::instance().run(argv);
}

QImage WindowTest::screenshot(const std::string& name)
{
    // Read straight from the server: a picture program started per shot takes seconds on a loaded
    // machine, longer than a short animation is on screen.
    QImage picture;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* image = xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, 0, 0, root->width_in_pixels, root->height_in_pixels, ~0u), nullptr);
    if (image && root->root_depth >= 24
        && xcb_get_image_data_length(image) >= int(root->width_in_pixels) * root->height_in_pixels * 4) {
        picture = QImage(xcb_get_image_data(image), root->width_in_pixels, root->height_in_pixels, int(root->width_in_pixels) * 4,
            QImage::Format_RGB32)
                      .copy();
    }
    std::free(image);
    xcb_disconnect(c);
    QDir dir(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
    dir.mkpath(QStringLiteral("."));
    picture.save(dir.filePath(QString::fromStdString(name) + QStringLiteral(".png")));
    return picture;
}

QRect WindowTest::nativeGeometry() const
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QRect frame;
    const auto id = static_cast<xcb_window_t>(window->winId());
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    const auto* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* translated = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root->root, 0, 0), nullptr);
    if (geometry && translated)
        frame = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(translated);
    xcb_disconnect(c);
    return frame;
}

bool WindowTest::isViewable(quint64 window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_disconnect(c);
    return viewable;
}

std::vector<quint64> WindowTest::stackingOrder()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<quint64> order;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root->root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        order.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    xcb_disconnect(c);
    return order;
}

} // namespace tessellon::widgets::testing
