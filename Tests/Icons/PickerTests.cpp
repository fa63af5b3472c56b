// SPDX-License-Identifier: MIT
// The icon picker on a real widget controller over temporary widget folders: its draft, its
// chooser, and what it writes.
#include "PickerSetup.h"

#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/CurrentIcon.h"
#include "Tessellon/App/Icons/IconChoices.h"
#include "Tessellon/App/Icons/IconDraft.h"
#include "Tessellon/App/Icons/SymbolCatalog.h"
#include "Tessellon/App/Icons/SymbolSearchField.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tessellon::app::testing {
namespace {

namespace fs = std::filesystem;
using widgets::testing::readText;

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QImage filled(const QColor& color, int side = 64)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QStringList suggestions()
{
    QStringList list;
    for (const auto& name : AuroraIcon::suggested())
        list.push_back(QString::fromStdString(name));
    return list;
}

// The picker's row and, when open, its chooser beside it, on the window colour.
QImage snapshot(IconPicker& picker, const QString& name)
{
    settle(50);
    QWidget* choices = picker.choices();
    const bool open = choices->isVisible();
    const QSize row = picker.size();
    const QSize size(std::max(row.width(), open ? choices->width() : 0), row.height() + (open ? choices->height() + 10 : 0));
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(picker.palette().color(QPalette::Window));
    QPainter painter(&image);
    picker.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    if (open)
        choices->render(&painter, QPoint(0, row.height() + 10));
    painter.end();
    EXPECT_TRUE(image.save(screenshotPath(name)));
    return image;
}

class IconDraftTest : public ::testing::Test {
protected:
    IconDraft draft{SymbolCatalog::standard()};
};

TEST_F(IconDraftTest, StartsOnAStarOnAmberWithTheSuggestions)
{
    EXPECT_EQ(draft.symbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(draft.colorName(), QStringLiteral("amber"));
    EXPECT_EQ(draft.results(), suggestions());
    EXPECT_EQ(draft.fileName(), "icon-amber-star.fill.png");
    draft.setColorName(QStringLiteral("no-such-gradient"));
    EXPECT_EQ(draft.color().name, "amber") << "an unknown name gives the first gradient";
}

TEST_F(IconDraftTest, AChangedQuerySearchesAtOnceAndTheSameQueryDoesNothing)
{
    QSignalSpy results(&draft, &IconDraft::resultsChanged);
    draft.setQuery(QStringLiteral("cloud sun"));
    ASSERT_EQ(results.count(), 1);
    ASSERT_FALSE(draft.results().isEmpty());
    EXPECT_EQ(draft.results().front(), QStringLiteral("cloud.sun"));
    draft.setQuery(QStringLiteral("cloud sun"));
    EXPECT_EQ(results.count(), 1);
    draft.setQuery(QStringLiteral(" "));
    EXPECT_EQ(draft.results(), suggestions()) << "a blank query shows the suggestions";
    draft.setQuery(QStringLiteral("zzzzqqq"));
    EXPECT_TRUE(draft.results().isEmpty());
}

TEST_F(IconDraftTest, StartChoosesTheSymbolAndGradientOfAStoredSymbolIconOnly)
{
    struct Case {
        std::optional<std::string> icon;
        const char* symbol; // after a previous choice of bolt.fill on red
        const char* color;
    };
    const Case cases[] = {
        {"icon-sky-cloud.sun.fill.png", "cloud.sun.fill", "sky"},
        {"icon-graphite-bubble.right.fill.png", "bubble.right.fill", "graphite"}, // another name of a catalogue symbol
        {"icon-mint-a-b.png", "bolt.fill", "red"},                               // no symbol "a-b"
        {"icon-Amber-star.fill.png", "bolt.fill", "red"},
        {"icon-photo.heic", "bolt.fill", "red"},
        {"icon-x.png", "bolt.fill", "red"},
        {"icon--star.png", "bolt.fill", "red"},
        {"icon-amber-../../x.png", "bolt.fill", "red"},
        {"icon-amber-Star.fill.png", "bolt.fill", "red"},
        {"timer", "bolt.fill", "red"},
        {std::nullopt, "bolt.fill", "red"},
    };
    for (const auto& c : cases) {
        draft.setSymbol(QStringLiteral("bolt.fill"));
        draft.setColorName(QStringLiteral("red"));
        draft.setQuery(QStringLiteral("moon"));
        draft.start(c.icon);
        const std::string label = c.icon.value_or("(none)");
        EXPECT_EQ(draft.symbol().toStdString(), c.symbol) << label;
        EXPECT_EQ(draft.colorName().toStdString(), c.color) << label;
        EXPECT_TRUE(draft.query().isEmpty()) << label;
        EXPECT_EQ(draft.results(), suggestions()) << label;
    }
}

class PickerTest : public PickerSetup {};
class CurrentIconTest : public ::testing::Test {};

TEST_F(PickerTest, AWidgetWithoutAnIconShowsThePlaceholderAndCannotRemove)
{
    userWidget("weather", widgetJSON("weather", std::nullopt));
    IconPicker& row = picker("weather");
    row.show();
    EXPECT_EQ(row.current()->shows(), CurrentIcon::Shows::placeholder);
    EXPECT_EQ(row.button()->text(), QStringLiteral("Choose…"));
    QTest::mouseClick(row.button(), Qt::LeftButton);
    ASSERT_TRUE(row.isPicking());
    EXPECT_FALSE(row.choices()->removeButton()->isEnabled());
    EXPECT_TRUE(row.choices()->emptyNote()->isHidden());
    snapshot(row, QStringLiteral("picker-open-no-icon"));
}

TEST_F(PickerTest, OpeningOnASymbolIconSelectsItsGradientAndSymbolAndClearsTheSearch)
{
    const auto folder = userWidget("weather", widgetJSON("weather", "icon-sky-cloud.sun.fill.png"));
    const auto tile = AuroraIcon{"cloud.sun.fill", toQColor(findIconGradient("sky")->from), toQColor(findIconGradient("sky")->to)}.png();
    ASSERT_TRUE(tile);
    writeBytes(folder / "icon-sky-cloud.sun.fill.png", *tile);
    IconPicker& row = picker("weather");
    row.show();
    ASSERT_TRUE(waitUntil([&] { return row.current()->shows() == CurrentIcon::Shows::picture; }));
    EXPECT_EQ(row.button()->text(), QStringLiteral("Change…"));

    row.draft().setQuery(QStringLiteral("moon"));
    QTest::mouseClick(row.button(), Qt::LeftButton);
    IconChoices& choices = *row.choices();
    ASSERT_TRUE(choices.isVisible());
    EXPECT_TRUE(choices.searchField()->text().isEmpty());
    EXPECT_TRUE(choices.swatch(QStringLiteral("sky"))->isChecked());
    EXPECT_FALSE(choices.swatch(QStringLiteral("amber"))->isChecked());
    EXPECT_EQ(row.draft().symbol(), QStringLiteral("cloud.sun.fill"));
    EXPECT_EQ(choices.grid()->model()->rowCount(), 72);
    EXPECT_EQ(choices.grid()->model()->index(1, 0).data().toString(), QStringLiteral("cloud.sun.fill"));
    const QListView& grid = *choices.grid();
    EXPECT_EQ(grid.visualRect(grid.model()->index(11, 0)).top(), grid.visualRect(grid.model()->index(0, 0)).top()) << "twelve columns";
    EXPECT_GT(grid.visualRect(grid.model()->index(12, 0)).top(), grid.visualRect(grid.model()->index(0, 0)).top());
    EXPECT_TRUE(choices.removeButton()->isEnabled());
    const QImage shot = snapshot(row, QStringLiteral("picker-open-sky-cloud"));

    // The preview is the sky gradient: its corners' colours sit in the preview's square.
    const QRect preview(choices.preview()->mapTo(&choices, QPoint(0, 0)) + QPoint(0, row.height() + 10), choices.preview()->size());
    const QImage area = shot.copy(QRect(preview.topLeft() * 2, preview.size() * 2));
    EXPECT_GT(pixelsNear(area, area.rect(), toQColor(findIconGradient("sky")->to), 60), 20);
}

TEST_F(PickerTest, TheChooserDrawsTheGradientsOfADarkAppearanceOnADarkPalette)
{
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(light); });
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, QColor(60, 60, 62));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    const auto folder = userWidget("weather", widgetJSON("weather", "icon-sky-cloud.sun.fill.png"));
    const auto tile = AuroraIcon{"cloud.sun.fill", toQColor(findIconGradient("sky", Appearance::dark)->from),
        toQColor(findIconGradient("sky", Appearance::dark)->to)}.png();
    ASSERT_TRUE(tile);
    writeBytes(folder / "icon-sky-cloud.sun.fill.png", *tile);
    IconPicker& row = picker("weather");
    row.show();
    ASSERT_TRUE(waitUntil([&] { return row.current()->shows() == CurrentIcon::Shows::picture; }));
    row.open();
    settle();
    EXPECT_EQ(row.choices()->appearance(), Appearance::dark);
    const QImage shot = snapshot(row, QStringLiteral("picker-open-dark"));
    const QRect preview(row.choices()->preview()->mapTo(row.choices(), QPoint(0, 0)) + QPoint(0, row.height() + 10),
        row.choices()->preview()->size());
    const QImage area = shot.copy(QRect(preview.topLeft() * 2, preview.size() * 2));
    EXPECT_GT(pixelsNear(area, area.rect(), toQColor(findIconGradient("sky", Appearance::dark)->to), 20), 20);
}

TEST_F(PickerTest, SearchingShowsMatchesAndNoMatchAndTheClearButtonBringsBackTheSuggestions)
{
    userWidget("weather", widgetJSON("weather", std::nullopt));
    IconPicker& row = picker("weather");
    row.show();
    row.open();
    IconChoices& choices = *row.choices();
    SymbolSearchField& field = *choices.searchField();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field.lineEdit(); })) << "the field takes the keyboard by itself";

    QTest::keyClicks(field.lineEdit(), QStringLiteral(" "));
    EXPECT_TRUE(field.clearButton()->isVisibleTo(&field)) << "a space is text";
    EXPECT_EQ(row.draft().results(), suggestions()) << "but no query";

    field.lineEdit()->clear();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("umbrella"));
    EXPECT_EQ(row.draft().query(), QStringLiteral("umbrella"));
    ASSERT_FALSE(row.draft().results().isEmpty());
    EXPECT_TRUE(row.draft().results().front().startsWith(QStringLiteral("umbrella")));
    EXPECT_TRUE(choices.emptyNote()->isHidden());
    snapshot(row, QStringLiteral("picker-search-umbrella"));

    QTest::keyClicks(field.lineEdit(), QStringLiteral("xyzzy"));
    EXPECT_TRUE(row.draft().results().isEmpty());
    EXPECT_EQ(choices.grid()->model()->rowCount(), 0);
    EXPECT_FALSE(choices.emptyNote()->isHidden());
    snapshot(row, QStringLiteral("picker-search-no-match"));

    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(field.clearButton()->isVisibleTo(&field));
    EXPECT_EQ(row.draft().results(), suggestions());
    EXPECT_TRUE(choices.emptyNote()->isHidden());
}

TEST_F(PickerTest, UseIconWritesTheTileAndNamesItAndReturnDoesTheSame)
{
    const auto folder = userWidget("weather", widgetJSON("weather", std::nullopt));
    IconPicker& row = picker("weather");
    row.show();
    row.open();
    IconChoices& choices = *row.choices();

    // Pick a symbol from the grid and a gradient from the swatches, as a user does.
    QListView& grid = *choices.grid();
    const QModelIndex moon = grid.model()->index(5, 0);
    ASSERT_EQ(moon.data().toString(), QStringLiteral("moon.fill"));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(moon).center());
    QTest::mouseClick(choices.swatch(QStringLiteral("indigo")), Qt::LeftButton);
    EXPECT_EQ(row.draft().fileName(), "icon-indigo-moon.fill.png");
    snapshot(row, QStringLiteral("picker-moon-indigo"));

    // The tile is encoded on a worker: the chooser closes when its bytes are saved.
    QSignalSpy handled(&row, &IconPicker::handled);
    QTest::mouseClick(choices.useButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 1; }));
    EXPECT_FALSE(row.isPicking());
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(iconOf("weather"), "icon-indigo-moon.fill.png");
    QImage written;
    ASSERT_TRUE(written.load(QString::fromStdString((folder / "icon-indigo-moon.fill.png").string())));
    EXPECT_EQ(written.size(), QSize(192, 192));
    ASSERT_TRUE(waitUntil([&] { return row.current()->shows() == CurrentIcon::Shows::picture; }));
    EXPECT_EQ(row.button()->text(), QStringLiteral("Change…"));
    snapshot(row, QStringLiteral("picker-after-use"));

    // Return in the chooser is "Use Icon"; the same choice again keeps the one file.
    row.open();
    EXPECT_EQ(row.draft().symbol(), QStringLiteral("moon.fill"));
    QTest::keyClick(choices.searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 2; }));
    EXPECT_FALSE(row.isPicking());
    EXPECT_EQ(iconOf("weather"), "icon-indigo-moon.fill.png");
    EXPECT_TRUE(fs::is_regular_file(folder / "icon-indigo-moon.fill.png"));

    row.open();
    QTest::mouseClick(choices.swatch(QStringLiteral("amber")), Qt::LeftButton);
    QTest::keyClick(&choices, Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 3; }));
    EXPECT_EQ(iconOf("weather"), "icon-amber-moon.fill.png");
    EXPECT_FALSE(fs::exists(folder / "icon-indigo-moon.fill.png")) << "the replaced icon of ours goes";

    // "Remove" pressed while a tile is still being encoded: the later choice stands.
    row.open();
    QTest::mouseClick(choices.swatch(QStringLiteral("sky")), Qt::LeftButton);
    QTest::mouseClick(choices.useButton(), Qt::LeftButton);
    QTest::mouseClick(choices.removeButton(), Qt::LeftButton);
    settle(300);
    EXPECT_EQ(iconOf("weather"), std::nullopt);
    EXPECT_FALSE(fs::exists(folder / "icon-sky-moon.fill.png"));
    EXPECT_FALSE(fs::exists(folder / "icon-amber-moon.fill.png"));
}

TEST_F(PickerTest, RemoveClearsTheKeyAndDeletesOnlyAnIconFileOfOurs)
{
    struct Case {
        const char* icon;
        bool fileKept;
    };
    for (const Case c : {Case{"logo.png", true}, Case{"icon-amber-star.fill.png", false}}) {
        const auto folder = userWidget("weather", widgetJSON("weather", std::string(c.icon)));
        writeBytes(folder / c.icon, encoded(filled(Qt::red), "png"));
        controller.reset();
        IconPicker& row = picker("weather");
        row.show();
        row.open();
        ASSERT_TRUE(row.choices()->removeButton()->isEnabled()) << c.icon;
        QTest::mouseClick(row.choices()->removeButton(), Qt::LeftButton);
        EXPECT_FALSE(row.isPicking()) << c.icon;
        EXPECT_EQ(iconOf("weather"), std::nullopt) << c.icon;
        EXPECT_NE(readText(folder / "widget.json").find(R"("icon": null)"), std::string::npos) << c.icon;
        EXPECT_EQ(fs::exists(folder / c.icon), c.fileKept) << c.icon;
        settle();
        EXPECT_EQ(row.current()->shows(), CurrentIcon::Shows::placeholder) << c.icon;
        EXPECT_EQ(row.button()->text(), QStringLiteral("Choose…")) << c.icon;
    }
}

// Chooses `file` in the picker's open panel and waits for the reading to be handled.
void choose(IconPicker& row, const fs::path& file)
{
    row.open();
    row.chooseImage();
    EXPECT_FALSE(row.isPicking()) << "the chooser closes before the panel opens";
    QFileDialog* panel = row.openPanel();
    ASSERT_TRUE(panel);
    QSignalSpy handled(&row, &IconPicker::handled);
    emit panel->fileSelected(QString::fromStdString(file.string()));
    panel->close();
    // A 20 MB image is read, checked and written back: a loaded machine takes seconds for that.
    ASSERT_TRUE(waitUntil([&] { return handled.count() > 0; }, 20000));
}

TEST_F(PickerTest, ChosenImagesOfEveryReadableKindAreStoredAsTheyAreAndShown)
{
    const auto folder = userWidget("weather", widgetJSON("weather", std::nullopt));
    IconPicker& row = picker("weather");
    row.show();
    const tessellon::testing::TemporaryFolder pictures;
    struct Case {
        const char* file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"photo.png", encoded(filled(Qt::red), "png")},
        {"Holiday Photo.JPG", encoded(filled(Qt::green).convertToFormat(QImage::Format_RGB32), "jpeg")},
        {"sticker.webp", encoded(filled(Qt::blue), "webp")},
        {"scan.tiff", encoded(filled(Qt::yellow), "tiff")},
        {"blink.gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                                 "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 43)}, // Qt writes no GIF
        {"old.bmp", encoded(filled(Qt::magenta).convertToFormat(QImage::Format_RGB32), "bmp")},
        {"logo.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><rect width="32" height="32" fill="#ff8000"/></svg>)"},
    };
    for (const auto& c : cases) {
        const auto file = pictures / c.file;
        writeBytes(file, c.bytes);
        choose(row, file);
        EXPECT_EQ(problems, std::vector<std::string>{}) << c.file;
        const std::string name = std::string("icon-") + c.file;
        EXPECT_EQ(iconOf("weather"), name);
        EXPECT_EQ(readText(folder / name), c.bytes.toStdString()) << c.file << ": stored unchanged";
        ASSERT_TRUE(waitUntil([&] { return row.current()->shows() == CurrentIcon::Shows::picture; })) << c.file;
        EXPECT_FALSE(fs::exists(folder / "icon-photo.png") && name != "icon-photo.png") << "the last picture of ours goes";
    }
}

TEST_F(PickerTest, AnImageChosenAgainUnderTheSameNameShowsTheNewPicture)
{
    userWidget("weather", widgetJSON("weather", std::nullopt));
    IconPicker& row = picker("weather");
    row.show();
    const tessellon::testing::TemporaryFolder pictures;
    const auto file = pictures / "photo.png";
    for (const QColor color : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::red)}) {
        writeBytes(file, encoded(filled(color), "png"));
        choose(row, file);
        ASSERT_EQ(iconOf("weather"), "icon-photo.png");
        ASSERT_TRUE(waitUntil([&] {
            return row.current()->shows() == CurrentIcon::Shows::picture && row.current()->picture().pixelColor(10, 10) == color;
        })) << color.name().toStdString() << " is shown";
    }
}

TEST_F(PickerTest, AnUnreadableOrTooLargeImageIsReportedAndChangesNothing)
{
    const auto folder = userWidget("weather", widgetJSON("weather", "icon-amber-star.fill.png"));
    writeBytes(folder / "icon-amber-star.fill.png", encoded(filled(Qt::red), "png"));
    IconPicker& row = picker("weather");
    row.show();
    const tessellon::testing::TemporaryFolder pictures;
    const auto large = pictures / "huge.png";
    {
        std::ofstream(large, std::ios::binary) << "x";
    }
    fs::resize_file(large, static_cast<std::uintmax_t>(IconPicker::maxImageBytes) + 1);
    const auto exact = pictures / "exact.png";
    {
        std::ofstream(exact, std::ios::binary) << "x";
    }
    fs::resize_file(exact, static_cast<std::uintmax_t>(IconPicker::maxImageBytes));
    fs::create_directories(pictures / "folder.png");

    struct Case {
        fs::path file;
        const char* problem;
    };
    const Case cases[] = {
        {large, "Couldn't read that image: The file is larger than 20 MB."},
        {pictures / "gone.png", "Couldn't read that image: No such file or directory."},
        {pictures / "folder.png", "Couldn't read that image: It isn't a regular file."},
    };
    for (const auto& c : cases) {
        problems.clear();
        choose(row, c.file);
        EXPECT_EQ(problems, std::vector<std::string>{c.problem}) << c.file;
        EXPECT_EQ(iconOf("weather"), "icon-amber-star.fill.png") << c.file;
        EXPECT_TRUE(fs::exists(folder / "icon-amber-star.fill.png")) << c.file;
    }
    problems.clear();
    choose(row, exact);
    EXPECT_EQ(problems, std::vector<std::string>{}) << "20 MB itself is allowed";
    EXPECT_EQ(iconOf("weather"), "icon-exact.png");
}

TEST_F(PickerTest, ACancelledPanelChangesNothing)
{
    userWidget("weather", widgetJSON("weather", "icon-amber-star.fill.png"));
    IconPicker& row = picker("weather");
    row.show();
    row.open();
    row.chooseImage();
    ASSERT_TRUE(row.openPanel());
    row.openPanel()->reject();
    settle();
    EXPECT_FALSE(row.isPicking());
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(iconOf("weather"), "icon-amber-star.fill.png");
}

// The icon names in widget.json come from outside (shared widgets): only a regular file of a bare
// name inside the widget's own folder is ever read, and nothing remote.
TEST_F(CurrentIconTest, ReadsOnlyARegularFileDirectlyInTheWidgetsFolder)
{
    const tessellon::testing::TemporaryFolder outside;
    writeBytes(outside / "secret.png", encoded(filled(Qt::red), "png"));
    struct Case {
        const char* icon;
        CurrentIcon::Shows shows;
    };
    const Case cases[] = {
        {"picture.png", CurrentIcon::Shows::picture},
        {"timer", CurrentIcon::Shows::symbol},
        {"https://example.org/pixel.png", CurrentIcon::Shows::nothing},
        {"../escape.png", CurrentIcon::Shows::nothing},
        {"linked.png", CurrentIcon::Shows::nothing},
        {"huge.png", CurrentIcon::Shows::nothing},
        {"missing.png", CurrentIcon::Shows::nothing},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto folder = outside / ("widget" + std::to_string(n++)) / "w";
        fs::create_directories(folder);
        writeBytes(folder / "picture.png", encoded(filled(Qt::red), "png"));
        writeBytes(folder.parent_path() / "escape.png", encoded(filled(Qt::red), "png"));
        fs::create_symlink(outside / "secret.png", folder / "linked.png");
        writeBytes(folder / "huge.png", encoded(filled(Qt::red), "png"));
        fs::resize_file(folder / "huge.png", static_cast<std::uintmax_t>(CurrentIcon::maxBytes) + 1);
        CurrentIcon current;
        QSignalSpy loaded(&current, &CurrentIcon::loaded);
        current.setIcon(folder, std::string(c.icon));
        ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; })) << c.icon;
        EXPECT_EQ(current.shows(), c.shows) << c.icon;
    }
}

} // namespace
} // namespace tessellon::app::testing
