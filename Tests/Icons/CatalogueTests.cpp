// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/IconName.h"
#include "Tessellon/App/Icons/SymbolCatalog.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

using namespace tessellon;
using namespace tessellon::app;

namespace {

std::vector<std::string> namesOf(const std::vector<core::SymbolEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

// A catalogue whose files are read through a counter, to see when they are read at all.
struct CountedCatalogue {
    explicit CountedCatalogue(SymbolSource source)
        : catalogue([this, source] {
            ++reads;
            return source;
        })
    {
    }
    std::atomic<int> reads = 0;
    SymbolCatalog catalogue;
};

SymbolSource boltsAndStars()
{
    SymbolSource source;
    source.order = {"star", "star.fill", "bolt", "bolt.fill", "cloud.bolt", "sparkles"};
    source.keywords = {{"bolt", {"lightning", "electric"}}, {"sparkles", {"star", "magic"}}};
    return source;
}

} // namespace

TEST(SymbolCatalog, ABlankQueryShowsTheSuggestionsWithoutReadingTheCatalogue)
{
    struct Case {
        const char* query;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {" ", true},
        {"\t\n  \r", true},
        {"\u00A0", true}, // a no-break space is whitespace too: the search would find no term in it
        {" \u2003\u3000 ", true},
        {"\u200B", false}, // a zero-width space is no whitespace
        {" star ", false},
        {"\xff", false},
    };
    for (const auto& c : cases) {
        CountedCatalogue counted(boltsAndStars());
        const auto results = counted.catalogue.search(c.query);
        if (c.blank) {
            EXPECT_EQ(results, AuroraIcon::suggested()) << c.query;
            EXPECT_EQ(counted.reads, 0) << c.query;
        } else {
            EXPECT_NE(results, AuroraIcon::suggested()) << c.query;
            EXPECT_EQ(counted.reads, 1) << c.query;
        }
    }
}

TEST(SymbolCatalog, SearchesTheQueryAsTypedAndReadsTheCatalogueOnce)
{
    CountedCatalogue counted(boltsAndStars());
    const SymbolCatalog& catalogue = counted.catalogue;
    // Whole-word matches first, the shorter name first among them.
    EXPECT_EQ(catalogue.search("STAR"), (std::vector<std::string>{"star", "sparkles", "star.fill"}));
    EXPECT_EQ(catalogue.search("  bolt\u00A0fill "), (std::vector<std::string>{"bolt.fill"}));
    EXPECT_EQ(catalogue.search("lightning"), (std::vector<std::string>{"bolt"}));
    EXPECT_EQ(catalogue.search("nothing"), std::vector<std::string>{});
    EXPECT_EQ(counted.reads, 1);
}

TEST(SymbolCatalog, AnEmptyCatalogueFindsNothingButStillSuggests)
{
    CountedCatalogue counted(SymbolSource{});
    EXPECT_EQ(counted.catalogue.search("star"), std::vector<std::string>{});
    EXPECT_EQ(counted.catalogue.search("  "), AuroraIcon::suggested());
    EXPECT_FALSE(counted.catalogue.contains("star"));
    EXPECT_EQ(counted.reads, 1) << "an empty catalogue is not read again";
}

TEST(SymbolCatalog, ReturnsTheBestOneHundredSixtyMatches)
{
    SymbolSource source;
    for (int i = 0; i < 200; ++i)
        source.order.push_back("thing" + std::to_string(i) + ".boltish");
    for (int i = 0; i < 5; ++i)
        source.order.push_back("z" + std::to_string(i) + ".bolt");
    const SymbolCatalog catalogue([source] { return source; });
    const auto results = catalogue.search("bolt");
    ASSERT_EQ(results.size(), SymbolCatalog::limit);
    // Exact part matches rank before the prefix matches listed ahead of them.
    EXPECT_EQ(std::vector<std::string>(results.begin(), results.begin() + 5),
        (std::vector<std::string>{"z0.bolt", "z1.bolt", "z2.bolt", "z3.bolt", "z4.bolt"}));
}

TEST(SymbolCatalog, LeavesOutScriptAndLocaleVariantsByTheirExactLastPart)
{
    SymbolSource source;
    source.order = {"character.ar", "text.alignleft.rtl", "character.book.closed.zh", "hand.hi", "hand.hiking",
        "globe.europe.africa.fill", "ar", "zh.square", "character.ja.fill", "hand.hi.", "sat.sat", "arrow.ru"};
    source.keywords = {{"hand.hiking", {"walk"}}};
    const auto entries = SymbolCatalog::entries(source);
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"hand.hiking", "globe.europe.africa.fill", "ar", "zh.square", "character.ja.fill"}));
    EXPECT_EQ(entries[0].words, std::vector<std::string>{"walk"});
    EXPECT_EQ(entries[1].words, std::vector<std::string>{}) << "a name without keywords keeps its own parts only";
    EXPECT_EQ(entries[1].parts, (std::vector<std::string>{"globe", "europe", "africa", "fill"}));
}

TEST(SymbolCatalog, NamesEachSymbolOfASetOnceByTheNameWidgetsUse)
{
    const auto paths = R"("regular": ["M0,0H256V256Z"], "bold": ["M0,0H256V256Z"])";
    const std::string symbols = std::string(R"({"icons": {)")
        + R"("arrow-down": {"categories": ["arrows"], "tags": [], )" + paths + R"(, "fill": ["M0,0H256Z"]},)"
        + R"("chat-circle": {"categories": ["communication"], "tags": ["Speech Bubble"], )" + paths + R"(, "fill": ["M0,0H256Z"]},)"
        + R"("lightning": {"categories": ["weather"], "tags": ["Electric", "thunder strike"], )" + paths + R"(, "fill": ["M0,0H256Z"]},)"
        + R"("x-circle": {"categories": [], "tags": [], )" + paths + R"(, "fill": []})"
        + "}}";
    // "x.circle" is an alias of another symbol, so x-circle keeps its own name.
    const std::string aliases = R"({"aliases": {"bolt": "lightning", "bubble.right": "chat-circle", "bubble.left": "chat-circle",
        "x.circle": "arrow-down", "missing": "no-such-symbol"}})";
    const SymbolSet set(QByteArray::fromStdString(symbols), QByteArray::fromStdString(aliases));
    const SymbolSource source = SymbolCatalog::source(set);
    EXPECT_EQ(source.order, (std::vector<std::string>{"x.circle", "x.circle.fill", "bubble.left", "bubble.left.fill", "bolt",
                                "bolt.fill", "x-circle"}));
    EXPECT_EQ(source.keywords.at("bolt"), (std::vector<std::string>{"lightning", "weather", "electric", "thunder strike", "thunder", "strike"}));
    EXPECT_EQ(source.keywords.at("bubble.left"),
        (std::vector<std::string>{"chat", "circle", "bubble", "right", "communication", "speech bubble", "speech"}));
    EXPECT_EQ(source.alsoNamed, (std::vector<std::string>{"bubble.right", "bubble.right.fill"}));

    const SymbolCatalog catalogue([source] { return source; });
    struct Case {
        const char* name;
        bool offered;
    };
    const Case cases[] = {
        {"bolt", true}, {"bolt.fill", true}, {"bubble.right.fill", true}, {"x-circle", true}, {"x.circle", true},
        {"lightning", false}, // drawable, but not a name of the table
        {"x-circle.fill", false}, {"Bolt", false}, {"bolt ", false}, {"", false}, {"missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogue.contains(c.name), c.offered) << c.name;
    EXPECT_EQ(catalogue.search("thunder"), (std::vector<std::string>{"bolt", "bolt.fill"}));
}

TEST(SymbolCatalog, TheShippedSetsNamesAllDrawTheirOwnSymbol)
{
    const SymbolSet& set = SymbolSet::standard();
    const SymbolCatalog& catalogue = SymbolCatalog::standard();
    const auto& all = catalogue.all();
    // Every symbol once in each weight; only those whose own name the alias table gives to
    // another symbol (calendar, person) can't be named and are left out.
    std::set<std::pair<std::string, bool>> drawn;
    for (const auto& entry : all) {
        const auto resolved = set.resolve(entry.name);
        ASSERT_TRUE(resolved) << entry.name;
        EXPECT_EQ(resolved->fill, entry.name.ends_with(".fill")) << entry.name;
        EXPECT_TRUE(drawn.emplace(resolved->name, resolved->fill).second) << entry.name << " draws what another name draws";
    }
    EXPECT_GT(all.size(), 2 * set.size() - 30);
    for (const auto& name : AuroraIcon::suggested())
        EXPECT_TRUE(catalogue.contains(name)) << name << " is suggested but could not be chosen again";
    EXPECT_EQ(catalogue.search("star").front(), "star");
    const auto bolts = catalogue.search("lightning");
    EXPECT_NE(std::find(bolts.begin(), bolts.end(), "bolt"), bolts.end());
    EXPECT_FALSE(catalogue.contains("../../x"));
}

TEST(IconName, ParsesSymbolIconNamesAndRefusesAnythingThatCouldLeaveTheFolder)
{
    using N = SymbolIconName;
    struct Case {
        std::string name;
        std::optional<N> parsed;
    };
    const Case cases[] = {
        {"icon-amber-star.fill.png", N{"amber", "star.fill"}},
        {"icon-sky-cloud.sun.fill.png", N{"sky", "cloud.sun.fill"}},
        {"icon-mint-a-b.png", N{"mint", "a-b"}},
        {"icon-Amber-star.fill.png", N{"Amber", "star.fill"}}, // the colour is checked against the table later
        {"icon-amber--x.png", N{"amber", "-x"}},
        {"icon--amber-x.png", N{"amber", "x"}},
        {"icon-photo.heic", std::nullopt},
        {"icon-x.png", std::nullopt},
        {"icon--star.png", std::nullopt},
        {"icon-amber-.png", std::nullopt},
        {"icon-.png", std::nullopt},
        {"icon-", std::nullopt},
        {"", std::nullopt},
        {"icon-amber-star.fill.PNG", std::nullopt},
        {"Icon-amber-star.fill.png", std::nullopt},
        {"icon-amber-../../x.png", std::nullopt},
        {"icon-amber-...png", std::nullopt},
        {"icon-amber-..png", std::nullopt},
        {"icon-amber-a/b.png", std::nullopt},
        {std::string("icon-amber-a\0b.png", 18), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSymbolIconName(c.name), c.parsed) << c.name;
    EXPECT_EQ(symbolIconFileName("amber", "star.fill"), "icon-amber-star.fill.png");
    EXPECT_EQ(imageIconFileName("/home/me/Pictures/My Photo.HEIC"), "icon-My Photo.HEIC");
}

TEST(IconName, AWidgetIconIsOnlyEverAFileDirectlyInsideItsFolder)
{
    struct Case {
        std::string reference;
        bool inside;
    };
    const Case cases[] = {
        {"icon-amber-star.fill.png", true},
        {"logo.svg", true},
        {"...", true},
        {"https://example.org/pixel.png", false},
        {"/etc/passwd", false},
        {"../other/icon.png", false},
        {"art/icon.png", false},
        {".", false},
        {"..", false},
        {"", false},
        {std::string("a\0b", 3), false},
    };
    const std::filesystem::path folder = "/data/widgets/w";
    for (const auto& c : cases) {
        const auto file = iconFileIn(folder, c.reference);
        EXPECT_EQ(file.has_value(), c.inside) << c.reference;
        if (file) {
            EXPECT_EQ(file->parent_path(), folder) << c.reference;
        }
    }
}
