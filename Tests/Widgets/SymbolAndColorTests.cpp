// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/IslandColors.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "TessellonCore/JSONValue.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tessellon;
using namespace tessellon::app;

namespace {

// Pixels with any coverage, and the colour of the most opaque one.
struct Ink {
    int pixels = 0;
    QColor strongest;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0)
                ++ink.pixels;
            if (c.alpha() > best) {
                best = c.alpha();
                ink.strongest = c;
            }
        }
    return ink;
}

QImage draw(const SymbolSet& set, const char* name, QColor color, int side = 32)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    set.paint(painter, QRectF(0, 0, side, side), name, color);
    return image;
}

} // namespace

TEST(SymbolSet, ResolvesDottedNamesThroughTheAliasTable)
{
    const SymbolSet& set = SymbolSet::standard();
    using R = SymbolSet::Resolved;
    struct Case {
        const char* dotted;
        std::optional<R> resolved;
    };
    const Case cases[] = {
        {"bolt.fill", R{"lightning", true}},
        {"bolt", R{"lightning", false}},
        {"chevron.right", R{"caret-right", false}},
        {"checkmark.circle.fill", R{"check-circle", true}},
        {"xmark", R{"x", false}},
        {"magnifyingglass", R{"magnifying-glass", false}},
        {"lightbulb.fill", R{"lightbulb", true}},
        {"folder", R{"folder", false}},         // a set name as it stands
        {"arrow.fat.right", R{"arrow-fat-right", false}}, // dots to hyphens
        {"no.such.symbol", std::nullopt},
        {".fill", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.resolve(c.dotted), c.resolved) << c.dotted;
    EXPECT_GT(set.size(), 1000u);
    const auto& catalogue = set.catalogue();
    const auto acorn = std::find_if(catalogue.begin(), catalogue.end(), [](const auto& e) { return e.name == "acorn"; });
    ASSERT_NE(acorn, catalogue.end());
    EXPECT_FALSE(acorn->tags.empty());
    EXPECT_FALSE(acorn->categories.empty());
}

// One line per icon: name, categories, tags and whether it has a fill weight.
std::vector<std::string> describe(const std::vector<SymbolSet::Entry>& entries)
{
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        std::string line = entry.name + " |";
        for (const auto& category : entry.categories)
            line += " " + category;
        line += " |";
        for (const auto& tag : entry.tags)
            line += " " + tag;
        lines.push_back(line + (entry.fill ? " | fill" : ""));
    }
    return lines;
}

// The shipped set's catalogue as a whole document tree reads it.
TEST(SymbolSet, ReadsEveryShippedIconAsTheDocumentHasIt)
{
    QFile file(QStringLiteral(":/symbols/phosphor.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto root = core::JSONValue::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(root && root->object());
    const auto strings = [](const core::JSONValue& icon, const char* key) {
        std::vector<std::string> found;
        const auto member = icon.object()->find(key);
        if (member != icon.object()->end() && member->second.array())
            for (const auto& element : *member->second.array())
                if (element.string())
                    found.push_back(*element.string());
        return found;
    };
    std::vector<SymbolSet::Entry> expected;
    for (const auto& [name, icon] : *root->object()->at("icons").object())
        expected.push_back({name, strings(icon, "categories"), strings(icon, "tags"), !strings(icon, "fill").empty()});
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(describe(SymbolSet::standard().catalogue()), describe(expected));
}

TEST(SymbolSet, ReadsOnlyWhatTheDocumentSaysOfEachIcon)
{
    struct Case {
        const char* name;
        const char* document;
        std::vector<std::string> catalogue;
    };
    const std::vector<Case> cases{
        {"malformed", R"({"icons":{"a":{"tags":["x"]})", {}},
        {"not an object", R"([{"icons":{"a":{}}}])", {}},
        {"icons not an object", R"({"icons":["a"]})", {}},
        {"no icons", R"({"source":"x"})", {}},
        {"name order, strings only, other members skipped",
            R"({"source":{"icons":{"z":{}}},"icons":{"b":{"tags":["t1",2,["t2"],{"t3":"t4"},"t5"],"other":["o"]},)"
            R"("a":{"categories":["c"],"fill":["M0 0"],"regular":"M1 1"}}})",
            {"a | c | | fill", "b | | t1 t5"}},
        {"an icon that is no object has nothing", R"({"icons":{"a":["tags",["x"]],"b":"fill"}})", {"a | |", "b | |"}},
        {"the later of a key twice wins", R"({"icons":{"a":{"tags":["old"],"tags":["new"]},"b":{"tags":["gone"]},"b":{"fill":[]}}})",
            {"a | | new", "b | |"}},
        {"a later icons replaces the first", R"({"icons":{"a":{}},"icons":{"b":{}}})", {"b | |"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SymbolSet set{QByteArray(c.document), QByteArray()};
        EXPECT_EQ(describe(set.catalogue()), c.catalogue);
        EXPECT_EQ(set.size(), c.catalogue.size());
    }
    // Nesting deeper than any document may have gives an empty set, not a crash.
    const SymbolSet deep{QByteArray(R"({"icons":{"a":{"tags":)") + QByteArray(200, '[') + QByteArray(200, ']') + "}}}", QByteArray()};
    EXPECT_EQ(deep.size(), 0u);
}

TEST(SymbolSet, DrawsTintedSymbolsAndAPlaceholderForUnknownNames)
{
    const SymbolSet& set = SymbolSet::standard();
    const Ink regular = inkOf(draw(set, "bolt", QColor(255, 0, 0)));
    const Ink filled = inkOf(draw(set, "bolt.fill", QColor(255, 0, 0)));
    const Ink unknown = inkOf(draw(set, "no.such.symbol", QColor(255, 0, 0)));
    EXPECT_GT(regular.pixels, 40);
    EXPECT_GT(filled.pixels, regular.pixels) << "the fill weight covers more";
    EXPECT_EQ(regular.strongest.red(), 255);
    EXPECT_EQ(regular.strongest.green(), 0);
    EXPECT_GT(unknown.pixels, 20) << "a placeholder of the same size is drawn";
    EXPECT_LT(unknown.strongest.alpha(), 200) << "dimmed";
}

// A shape is drawn from its paths once per size; each colour of it is kept beside it.
TEST(SymbolSet, KeepsOnePicturePerSizeAndColourWithinItsBound)
{
    const SymbolSet set{QByteArray(), QByteArray()};
    const SymbolSet& standard = SymbolSet::standard();
    const std::size_t before = standard.cachedPictures();
    draw(standard, "gear", Qt::white, 17);
    draw(standard, "gear", Qt::white, 17);
    EXPECT_EQ(standard.cachedPictures(), before + 2) << "the shape and its white";
    draw(standard, "gear", Qt::white, 19);
    draw(standard, "gear", Qt::yellow, 17);
    EXPECT_EQ(standard.cachedPictures(), before + 5) << "another size's shape and white, and the first shape's yellow";
    draw(standard, "gear", Qt::white, 18);
    EXPECT_EQ(standard.cachedPictures(), before + 5) << "an even size is drawn one pixel smaller, odd";
    for (int red = 0; red < 300; ++red)
        draw(standard, "gear", QColor::fromRgb(red % 256, red / 256, 0), 9);
    EXPECT_EQ(standard.cachedPictures(), SymbolSet::cacheCapacity);
    EXPECT_EQ(set.size(), 0u) << "no data, no symbols";
}

// A picture kept from an earlier paint is what a set that never drew it paints, and each size,
// colour and screen scale has a picture of its own.
TEST(SymbolSet, AKeptPictureIsTheFreshOneOfItsSizeColourAndScale)
{
    const auto resource = [](const char* path) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const SymbolSet& standard = SymbolSet::standard();
    const SymbolSet fresh{resource(":/symbols/phosphor.json"), resource(":/symbols/aliases.json")};
    ASSERT_EQ(fresh.size(), standard.size());
    struct Case {
        double side;
        QColor color;
        double scale;
    };
    const Case cases[] = {
        {16, QColor(0x1d, 0x1d, 0x1f), 1}, {16, QColor(0x1d, 0x1d, 0x1f, 0x99), 1}, {16, QColor(0xff, 0xff, 0xff), 1},
        {13, QColor(0x1d, 0x1d, 0x1f), 1}, {16, QColor(0x1d, 0x1d, 0x1f), 2}, {16, QColor(0x1d, 0x1d, 0x1f), 1.5},
    };
    const auto paint = [](const SymbolSet& set, const Case& c) {
        QImage image(QSize(24, 24) * c.scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        set.paint(painter, QRectF(2, 2, c.side, c.side), "gear", c.color);
        return image;
    };
    std::vector<QImage> pictures;
    for (const Case& c : cases) {
        const std::string which = std::to_string(c.side) + " at " + std::to_string(c.scale) + " in " + c.color.name(QColor::HexArgb).toStdString();
        const QImage first = paint(standard, c);
        const std::size_t kept = standard.cachedPictures();
        const QImage again = paint(standard, c);
        EXPECT_EQ(standard.cachedPictures(), kept) << "drawn anew, " << which;
        EXPECT_EQ(again, paint(fresh, c)) << which;
        EXPECT_EQ(again, first) << which;
        EXPECT_GT(inkOf(again).pixels, 20) << which;
        for (const QImage& other : pictures)
            EXPECT_NE(again, other) << "the same picture as another size, colour or scale, " << which;
        pictures.push_back(again);
    }
}

// A plus drawn at the island's symbol sizes, at any spot of the card and on screens of any scale,
// keeps both of its strokes solid: a stroke that falls between two pixel rows shows at half
// strength, and the plus of "+ 1 min" read as "|".
TEST(SymbolSet, StrokesStaySolidAtTheIslandsSizes)
{
    const SymbolSet& set = SymbolSet::standard();
    // The strongest row or column of an image: how many of its pixels are mostly opaque.
    auto solidRun = [](const QImage& image, bool rows) {
        int best = 0;
        const int lines = rows ? image.height() : image.width();
        const int length = rows ? image.width() : image.height();
        for (int i = 0; i < lines; ++i) {
            int solid = 0;
            for (int j = 0; j < length; ++j)
                solid += (rows ? image.pixelColor(j, i) : image.pixelColor(i, j)).alpha() >= 200;
            best = std::max(best, solid);
        }
        return best;
    };
    for (const double points : {9.0, 11.0, 13.0, 14.0, 15.0}) {
        for (const double scale : {1.0, 1.2, 1.5, 2.0}) {
            for (const QPointF at : {QPointF(10, 6), QPointF(10.3, 7.6), QPointF(31.55, 4.25)}) {
                QImage image(QSize(64, 32) * scale, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                set.paint(painter, QRectF(at, QSizeF(points, points)), "plus", Qt::white, SymbolSet::Weight::bold);
                painter.end();
                const int side = int(points * scale);
                const std::string where = std::to_string(points) + " pt at scale " + std::to_string(scale) + ", at "
                    + std::to_string(at.x()) + "," + std::to_string(at.y());
                EXPECT_GE(solidRun(image, true), side / 2) << "the horizontal stroke, " << where;
                EXPECT_GE(solidRun(image, false), side / 2) << "the vertical stroke, " << where;
            }
        }
    }
}

TEST(Colors, TintTexts)
{
    struct Case {
        std::optional<std::string_view> tint;
        QColor color;
    };
    const Case cases[] = {
        {std::nullopt, Qt::white},
        {"red", QColor::fromRgbF(1.0f, 0.42f, 0.45f)},
        {"Red", Qt::white},
        {"orange", QColor(0xFF9F0A)},
        {"gray", QColor(0x98989D)},
        {"#ff8800", QColor(255, 136, 0)},
        {"#FF8800", QColor(255, 136, 0)},
        {"#FF880", Qt::white},
        {"#GG8800", Qt::white},
        {"#-00001", Qt::white},
        {"#+00001", QColor(0, 0, 1)},
        {"#", Qt::white},
        {"", Qt::white},
        {"magenta", Qt::white},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorFromTint(c.tint), c.color) << (c.tint ? std::string(*c.tint) : "none");
}

TEST(Colors, VividColourOfAPalette)
{
    QColor dimWhite = Qt::white;
    dimWhite.setAlphaF(0.85f);
    struct Case {
        std::vector<core::RGB> palette;
        QColor color;
    };
    const Case cases[] = {
        {{}, dimWhite},
        {{{128, 128, 128}, {20, 20, 20}}, dimWhite},
        {{{255, 0, 0}}, QColor(255, 0, 0)},
        {{{40, 40, 40}, {0, 0, 128}}, QColor::fromRgbF(0.248f, 0.248f, 0.625f)},
        {{{0, 255, 0}, {255, 0, 0}}, QColor(0, 255, 0)}, // equal vividness: the first wins
    };
    for (const Case& c : cases) {
        const QColor got = vividColor(c.palette);
        EXPECT_NEAR(got.redF(), c.color.redF(), 0.005);
        EXPECT_NEAR(got.greenF(), c.color.greenF(), 0.005);
        EXPECT_NEAR(got.blueF(), c.color.blueF(), 0.005);
        EXPECT_NEAR(got.alphaF(), c.color.alphaF(), 0.005);
    }
    EXPECT_DOUBLE_EQ(vividness({255, 128, 0}), 1);
    EXPECT_DOUBLE_EQ(vividness({128, 128, 128}), 0);
}

TEST(Colors, KeycapsOfCombinations)
{
    struct Case {
        const char* combo;
        std::vector<QString> caps;
    };
    const Case cases[] = {
        {"cmd+shift+k", {QStringLiteral("Shift"), QStringLiteral("Super"), QStringLiteral("K")}},
        {"ctrl+opt+left", {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("←")}},
        {"space", {QStringLiteral("Space")}},
        {"esc", {QStringLiteral("Esc")}},
        {"cmd+,", {QStringLiteral("Super"), QStringLiteral(",")}},
        {"shift+down", {QStringLiteral("Shift"), QStringLiteral("↓")}},
    };
    for (const Case& c : cases) {
        const auto combo = spec::KeyCombo::parse(c.combo);
        ASSERT_TRUE(combo) << c.combo;
        EXPECT_EQ(keycaps(*combo), c.caps) << c.combo;
    }
}
