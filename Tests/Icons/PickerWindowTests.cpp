// SPDX-License-Identifier: MIT
// The icon picker in a window of its own on a private X server with a window manager, driven by
// xdotool as a user would: it searches, picks a symbol and a gradient, saves into a widget's
// folder, and the island's search then shows the widget with its new icon.
#include "PlatformX11/XSession.h"
#include "WidgetRuntime/RuntimeFixture.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/CurrentIcon.h"
#include "Tessellon/App/Icons/IconChoices.h"
#include "Tessellon/App/Icons/IconDraft.h"
#include "Tessellon/App/Icons/IconPicker.h"
#include "Tessellon/App/Icons/SymbolSearchField.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/InputField.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "TessellonCore/DataPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace tessellon::app::testing {
namespace {

namespace fs = std::filesystem;
using tessellon::testing::XSession;
using tessellon::testing::waitFor;

QString screenshotPath(const QString& name)
{
    QDir folder(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name + QStringLiteral(".png"));
}

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Pixels of `image` whose colour is within `tolerance` of `color`.
int pixelsNear(const QImage& image, const QColor& color, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < tolerance;
        }
    return count;
}

void click(const QWidget& widget, QPoint at)
{
    const QPoint global = widget.mapToGlobal(at);
    ASSERT_EQ(XSession::instance().run({"xdotool", "mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()), "click", "1"}), 0);
}

void click(const QWidget& widget)
{
    click(widget, widget.rect().center());
}

class PickerWindow : public ::testing::Test {
protected:
    PickerWindow()
        : measurer([](std::string_view name) { return SymbolSet::standard().contains(name); })
        , widths(measurer)
        , model(nullptr, widths)
        , panel(model)
        , defaults(QString::fromStdString((home / "config/tessellon/settings.json").string()))
    {
    }

    void SetUp() override
    {
        REQUIRE_X_SESSION("xdotool");
        write(home / "shipped/library.json", R"({"on": []})");
        write(home / "shipped/GUIDE.md", "# Guide\n");
        fs::create_directories(home / "shipped/library");
        // The launcher: its field searches the widgets.
        write(home / "shipped/system/ai/widget.json", R"({"id": "ai", "name": "Launcher", "initial": "search",
            "states": {"search": {"task": true, "open": true, "compact": {"leading": {"symbol": "sparkles"}},
              "expanded": {"blocks": [{"input": {"placeholder": "Search widgets and apps", "search_widgets": true,
                "do": [{"set": {"asked": "{{ item.text }}"}}]}}]}}}})");
        defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((home / "shipped").string()));
        defaults.sync();
        fs::remove_all(core::DataPaths::widgets());
        folder = core::DataPaths::widgets() / "weather";
        write(folder / "widget.json", R"({"id": "weather", "name": "Weather", "description": "Today's forecast", "initial": "main",
            "states": {"main": {"compact": {"leading": {"text": "sun"}}}}})");

        controller = std::make_unique<widgets::WidgetController>(panel, defaults, home / "shipped", nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::make_unique<widgets::WidgetRuntime>(model, std::make_unique<widgets::testing::FakeScheduler>()));
        controller->start({});
        ASSERT_TRUE(controller->runtime().errors().empty()) << controller->runtime().errors().front();
    }

    void TearDown() override
    {
        island.reset();
        window.reset();
        controller.reset();
        fs::remove_all(core::DataPaths::widgets());
    }

    // The island with the launcher open, a search typed into its field, drawn at twice its size.
    QImage islandSearching(const QString& text, const QString& name)
    {
        if (!island) {
            model.screenWidth = 1000;
            island = std::make_unique<IslandView>(model, images);
            island->resize(1000, 600);
            island->move(0, 420);
            island->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(island.get()));
        }
        EXPECT_TRUE(controller->runtime().open("ai"));
        island->settle();
        auto* input = dynamic_cast<InputFieldItem*>(island->item("0.input"));
        EXPECT_TRUE(input && input->searchField());
        if (!input || !input->searchField())
            return {};
        input->searchField()->clear();
        QTest::keyClicks(input->searchField(), text);
        EXPECT_TRUE(waitFor([&] {
            for (const auto& row : input->rows())
                if (row.title == QStringLiteral("Weather"))
                    return true;
            return false;
        }));
        // Pictures load on worker threads.
        waitFor([] { return false; }, std::chrono::milliseconds(400));
        island->settle();
        QImage image(island->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(92, 112, 140));
        QPainter painter(&image);
        island->render(&painter);
        painter.end();
        image.save(screenshotPath(name));
        return image;
    }

    tessellon::testing::TemporaryFolder home;
    QtTextMeasurer measurer;
    GlyphWidths widths;
    IslandModel model;
    widgets::testing::PanelOnModel panel;
    platform::Defaults defaults;
    ImageStore images;
    std::unique_ptr<widgets::WidgetController> controller;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<IslandView> island;
    fs::path folder;
};

TEST_F(PickerWindow, SearchesPicksASymbolAndAGradientSavesAndTheIslandShowsTheNewIcon)
{
    const QColor sky = toQColor(findIconGradient("sky")->to);
    const int before = pixelsNear(islandSearching(QStringLiteral("Weather"), QStringLiteral("island-before")), sky, 60);

    std::vector<std::string> problems;
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Icon picker"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(20, 20, 20, 20);
    auto* title = new QLabel(QStringLiteral("Icon"), window.get());
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    auto* picker = new IconPicker(*controller, "weather", [&](const QString& text) { problems.push_back(text.toStdString()); }, window.get());
    layout->addWidget(picker);
    window->resize(360, 120);
    window->move(40, 40);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(picker->button()->text(), QStringLiteral("Choose…"));

    click(*picker->button());
    IconChoices& choices = *picker->choices();
    ASSERT_TRUE(waitFor([&] { return choices.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choices));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == choices.searchField()->lineEdit(); }))
        << "the search field takes the keyboard without a click";

    ASSERT_EQ(XSession::instance().run({"xdotool", "type", "--delay", "20", "cloud sun"}), 0);
    ASSERT_TRUE(waitFor([&] { return picker->draft().query() == QStringLiteral("cloud sun"); }));
    const QStringList results = picker->draft().results();
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(results.front(), QStringLiteral("cloud.sun"));
    const int row = int(results.indexOf(QStringLiteral("cloud.sun.fill")));
    ASSERT_GE(row, 0);
    QListView& grid = *choices.grid();
    const QModelIndex cell = grid.model()->index(row, 0);
    grid.scrollTo(cell);
    click(*grid.viewport(), grid.visualRect(cell).center());
    ASSERT_TRUE(waitFor([&] { return picker->draft().symbol() == QStringLiteral("cloud.sun.fill"); }));
    click(*choices.swatch(QStringLiteral("sky")));
    ASSERT_TRUE(waitFor([&] { return picker->draft().colorName() == QStringLiteral("sky"); }));
    EXPECT_TRUE(choices.swatch(QStringLiteral("sky"))->isChecked());
    choices.grab().save(screenshotPath(QStringLiteral("window-chooser")));

    ASSERT_EQ(XSession::instance().run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(waitFor([&] { return !choices.isVisible(); })) << "Return is Use Icon";
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(folder / "icon-sky-cloud.sun.fill.png"));
    const auto spec = widgets::WidgetEditing(*controller).spec("weather");
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->icon, "icon-sky-cloud.sun.fill.png");
    ASSERT_TRUE(waitFor([&] { return picker->current()->shows() == CurrentIcon::Shows::picture; }));
    ASSERT_TRUE(waitFor([&] { return picker->button()->text() == QStringLiteral("Change…"); }));
    window->grab().save(screenshotPath(QStringLiteral("window-after")));

    const QImage after = islandSearching(QStringLiteral("Weather"), QStringLiteral("island-after"));
    EXPECT_GT(pixelsNear(after, sky, 60), before + 200) << "the row shows the tile on the sky gradient";

    // Reopened, the chooser starts from the saved icon.
    click(*picker->button());
    ASSERT_TRUE(waitFor([&] { return choices.isVisible(); }));
    EXPECT_TRUE(choices.searchField()->text().isEmpty());
    EXPECT_EQ(picker->draft().symbol(), QStringLiteral("cloud.sun.fill"));
    EXPECT_EQ(picker->draft().colorName(), QStringLiteral("sky"));
    // A click outside closes it and changes nothing.
    click(*window, QPoint(window->width() - 10, 10));
    ASSERT_TRUE(waitFor([&] { return !choices.isVisible(); }));
    EXPECT_EQ(widgets::WidgetEditing(*controller).spec("weather")->icon, "icon-sky-cloud.sun.fill.png");
}

} // namespace
} // namespace tessellon::app::testing
