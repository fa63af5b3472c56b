// SPDX-License-Identifier: MIT
#include "IslandSpec/InlineMarkdown.h"

#include <gtest/gtest.h>

#include <string>

namespace tessellon::spec {
namespace {

// The rich text without the block that keeps its spaces.
std::string body(std::string_view text)
{
    const std::string html = inlineMarkdownHTML(text);
    const std::string open = "<div style=\"white-space: pre-wrap\">";
    const std::string close = "</div>";
    EXPECT_EQ(html.substr(0, open.size()), open);
    EXPECT_EQ(html.substr(html.size() - close.size()), close);
    return html.substr(open.size(), html.size() - open.size() - close.size());
}

struct Case {
    const char* name;
    const char* markdown;
    const char* html;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class InlineMarkdown : public ::testing::TestWithParam<Case> {};

TEST_P(InlineMarkdown, FormatsInlineSyntaxAndEscapesEverythingElse)
{
    EXPECT_EQ(body(GetParam().markdown), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Table, InlineMarkdown, ::testing::Values(
    Case{"Plain", "hello there", "hello there"},
    Case{"Bold", "a **bold** word", "a <b>bold</b> word"},
    Case{"BoldUnderscores", "__bold__", "<b>bold</b>"},
    Case{"Italic", "*it* and _it_", "<i>it</i> and <i>it</i>"},
    Case{"BoldItalic", "***both***", "<b><i>both</i></b>"},
    Case{"StarsInsideAWord", "un*frigging*believable", "un<i>frigging</i>believable"},
    Case{"UnderscoresInsideAWordStay", "snake_case_name", "snake_case_name"},
    Case{"LoneStarsStay", "2 * 3 * 4", "2 * 3 * 4"},
    Case{"UnclosedStays", "**unclosed", "**unclosed"},
    Case{"Code", "run `ls -la` now", "run <code>ls -la</code> now"},
    Case{"CodeKeepsMarkdownAndEscapesHTML", "`**x** <b>`", "<code>**x** &lt;b&gt;</code>"},
    Case{"CodeWithABacktick", "`` a ` b ``", "<code>a ` b</code>"},
    Case{"UnmatchedBacktickStays", "a ` b", "a ` b"},
    Case{"BackslashEscapes", "\\*not\\* \\[x\\]", "*not* [x]"},
    Case{"Link", "[docs](https://example.org/a?b=1&c=2)", "<a href=\"https://example.org/a?b=1&amp;c=2\">docs</a>"},
    Case{"LinkWithTitle", "[x](https://e.org \"T\")", "<a href=\"https://e.org\">x</a>"},
    Case{"LinkSchemeInCapitals", "[x](HTTPS://E.ORG)", "<a href=\"HTTPS://E.ORG\">x</a>"},
    Case{"FormattedLinkText", "[**x** `y`](http://e.org)", "<a href=\"http://e.org\"><b>x</b> <code>y</code></a>"},
    Case{"Mailto", "[write](mailto:me@e.org)", "<a href=\"mailto:me@e.org\">write</a>"},
    Case{"Autolink", "see <https://e.org/x>", "see <a href=\"https://e.org/x\">https://e.org/x</a>"},
    Case{"EmailAutolink", "<me@e.org>", "<a href=\"mailto:me@e.org\">me@e.org</a>"},
    Case{"InnerLinkWins", "[a [b](https://x.org) c](https://y.org)", "[a <a href=\"https://x.org\">b</a> c](https://y.org)"},
    Case{"BracketsWithoutAddressStay", "[just brackets] and ]", "[just brackets] and ]"},
    Case{"HeadingKept", "# Title\ntext", "# Title<br>text"},
    Case{"BlankLinesKept", "a\n\nb", "a<br><br>b"},
    Case{"ListsAndQuotesKept", "- item\n1. one\n> quote", "- item<br>1. one<br>&gt; quote"},
    Case{"SpacesKept", "a   b\tc", "a   b\tc"},
    Case{"CarriageReturns", "a\r\nb\rc", "a<br>b<br>c"},
    Case{"HTMLEscaped", "<b>hi</b> & <script>x()</script>", "&lt;b&gt;hi&lt;/b&gt; &amp; &lt;script&gt;x()&lt;/script&gt;"},
    Case{"ImageTagEscaped", "<img src=\"http://e.org/x.png\" onerror='alert(1)'>",
        "&lt;img src=&quot;http://e.org/x.png&quot; onerror=&#39;alert(1)&#39;&gt;"},
    Case{"QuotesInTextEscaped", "\"it's\"", "&quot;it&#39;s&quot;"},
    Case{"EntitiesStayAsWritten", "&lt;b&gt;", "&amp;lt;b&amp;gt;"},
    Case{"ImagesStayAsWritten", "![alt](https://e.org/x.png)", "![alt](https://e.org/x.png)"},
    Case{"JavaScriptLinkIsText", "[x](javascript:alert(1))", "[x](javascript:alert(1))"},
    Case{"FileLinkIsText", "[f](file:///etc/passwd)", "[f](file:///etc/passwd)"},
    Case{"OwnSchemeLinkIsText", "[t](tessellon://update/install)", "[t](tessellon://update/install)"},
    Case{"OwnSchemeAutolinkIsText", "<tessellon://update/install>", "&lt;tessellon://update/install&gt;"},
    Case{"JavaScriptAutolinkIsText", "<javascript:alert(1)>", "&lt;javascript:alert(1)&gt;"},
    Case{"RelativeLinkIsText", "[r](notes.md)", "[r](notes.md)"},
    Case{"HostlessWebLinkIsText", "[h](http:/x)", "[h](http:/x)"},
    Case{"QuoteInAddressCannotLeaveTheAttribute", "[q](https://e.org/\"onmouseover=\"x)",
        "<a href=\"https://e.org/&quot;onmouseover=&quot;x\">q</a>"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(InlineMarkdownText, NulInsideTextIsDropped)
{
    EXPECT_EQ(body(std::string_view("a\0b", 3)), "ab");
}

TEST(InlineMarkdownText, RunsCarryTheirFormatting)
{
    const auto runs = parseInlineMarkdown("say **hi** to [me](https://e.org)");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], (InlineRun{"say ", false, false, false, std::nullopt}));
    EXPECT_EQ(runs[1], (InlineRun{"hi", true, false, false, std::nullopt}));
    EXPECT_EQ(runs[2], (InlineRun{" to ", false, false, false, std::nullopt}));
    EXPECT_EQ(runs[3], (InlineRun{"me", false, false, false, std::string("https://e.org")}));
}

TEST(InlineMarkdownText, OverlongAddressIsNoLink)
{
    const std::string address = "https://e.org/" + std::string(maxAddress, 'a');
    const std::string text = "[x](" + address + ")";
    EXPECT_EQ(body(text), text);
}

// Texts made to make a careless parser take quadratic time; each must come back whole before the
// test's time-out (the literal ones as they were written).
TEST(InlineMarkdownText, HostileTextsStayLinear)
{
    constexpr std::size_t n = 200000;
    const auto repeat = [](std::string_view unit) {
        std::string text;
        while (text.size() < n)
            text += unit;
        return text;
    };
    struct Hostile {
        std::string text;
        bool literal;
    };
    for (const Hostile& hostile : {Hostile{repeat("[]("), true}, Hostile{repeat("[a](b"), true}, Hostile{repeat("*a "), true},
             Hostile{repeat("_a "), true}, Hostile{repeat("<a:b"), true}, Hostile{repeat("["), true},
             Hostile{repeat("[("), true}, Hostile{repeat("` ``"), false}, Hostile{repeat("**a* "), false}}) {
        std::string shown;
        for (const auto& run : parseInlineMarkdown(hostile.text))
            shown += run.text;
        if (hostile.literal)
            EXPECT_EQ(shown, hostile.text) << hostile.text.substr(0, 12);
        else
            EXPECT_FALSE(shown.empty()) << hostile.text.substr(0, 12);
    }
}

struct AddressCase {
    const char* address;
    bool openable;
};

class OpenableAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OpenableAddress, OnlyWebAndMailAddresses)
{
    EXPECT_EQ(isOpenableAddress(GetParam().address), GetParam().openable) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Table, OpenableAddress, ::testing::Values(
    AddressCase{"https://example.org", true},
    AddressCase{"http://user@host:8080/path?q#f", true},
    AddressCase{"HTTP://E.ORG", true},
    AddressCase{"mailto:me@example.org", true},
    AddressCase{"mailto:", false},
    AddressCase{"https://", false},
    AddressCase{"https://:443/x", false},
    AddressCase{"https:example.org", false},
    AddressCase{"https://exa mple.org", false},
    AddressCase{"https://e.org/\n", false},
    AddressCase{"javascript:alert(1)", false},
    AddressCase{"file:///etc/passwd", false},
    AddressCase{"tessellon://update/install", false},
    AddressCase{"data:text/html,<b>", false},
    AddressCase{"ftp://e.org", false},
    AddressCase{"notes.md", false},
    AddressCase{"", false}));

} // namespace
} // namespace tessellon::spec
