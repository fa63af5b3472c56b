// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/X11/X11TextProperty.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <string>
#include <vector>

using namespace tessellon::platform::x11;
using tessellon::testing::XSession;

namespace {

// Nothing of an encoding's machinery is left in a decoded text: no escape, no other control
// than a tab or a line feed.
bool isClean(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n') || (u >= 0x7f && u < 0xa0))
            return false;
    }
    return true;
}

// A window's legacy name as its type says: Latin-1, UTF-8, compound text (xterm's bytes for a
// title it was given in UTF-8 among them), and whatever a client wrote under another type.
TEST(TextProperty, IsDecodedAsTheWindowManagerShowsIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        const char* expected;
    };
    const Case cases[] = {
        {"UTF-8 with a trailing NUL", std::string("caf\xc3\xa9\0", 6), TextEncoding::utf8, "caf\u00e9"},
        {"another type holding UTF-8", "caf\xc3\xa9", TextEncoding::other, "caf\u00e9"},
        {"another type holding Latin-1", "\xe9t\xe9", TextEncoding::other, "\u00e9t\u00e9"},
        {"xterm's title: Cyrillic, a zero-width space, JIS, a dash and Latin-1",
            "2 \x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 ghp_abc\x1b%G\xe2\x80\x8b\x1b%@def \x1b$(BF|K\\\x1b(B \x1b%G\xe2\x80\x94\x1b%@ caf\x1b-A\xe9",
            TextEncoding::compoundText, "2 \u041f\u0440\u0438\u0432\u0435\u0442 ghp_abc\u200bdef \u65e5\u672c \u2014 caf\u00e9"},
        {"GB 2312 on the right", "\x1b$)A\xc8\xd5 x", TextEncoding::compoundText, "\u65e5 x"},
        {"an extended segment in KOI8-R", "a\x1b%/1\x80\x89koi8-r\x02\xf0\xd2z", TextEncoding::compoundText, "a\u041f\u0440z"},
        {"directions", "\x9b" "1]abc\x9b]", TextEncoding::compoundText, "abc"},
        {"half a character", "\x1b$(BF", TextEncoding::compoundText, "\ufffd"},
        {"a UTF-8 segment left open", "abc\x1b%Gd\xc3\xa9", TextEncoding::compoundText, "abcd\u00e9"},
        {"a set it does not know", "\x1b(Zxy", TextEncoding::compoundText, "\ufffd\ufffd"},
        {"a byte its set lacks", "\x1b$)A\xff\xa1", TextEncoding::compoundText, "\ufffd\ufffd"},
        {"controls", "a\x01\x85" "b\tc", TextEncoding::compoundText, "ab\tc"},
        {"controls in a UTF-8 segment", "a\x1b%Gb\x1b[31m\x07\xc2\x85\x7f\tc\x1b%@d", TextEncoding::compoundText, "ab[31m\tcd"},
        {"controls in a UTF-8 segment left open", "a\x1b%G\x1b]0;x\x07y", TextEncoding::compoundText, "a]0;xy"},
        {"controls in an extended segment", "a\x1b%/1\x80\x8bkoi8-r\x02\xf0\x1b\x01\xd2z", TextEncoding::compoundText, "a\u041f\u0440z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = decodeTextProperty(c.bytes, c.encoding);
        EXPECT_EQ(text.toStdString(), c.expected);
        EXPECT_TRUE(isClean(text));
    }
}

// The converters a thread keeps between titles start each title afresh: a stateful charset left
// shifted by one title does not read the next one shifted; and a thread that meets many charsets
// reads every one of them, the ones past those it keeps too.
TEST(TextProperty, KeptConvertersReadEveryTitleAfresh)
{
    // ISO-2022-JP shifted to JIS X 0208 and never shifted back.
    const std::string shifted = "\x1b%/1\x80\x93iso-2022-jp\x02\x1b$BF|K\\";
    const std::string plain = "\x1b%/1\x80\x8fiso-2022-jp\x02" "abc";
    EXPECT_EQ(decodeTextProperty(shifted, TextEncoding::compoundText).toStdString(), "\u65e5\u672c");
    EXPECT_EQ(decodeTextProperty(plain, TextEncoding::compoundText).toStdString(), "abc");

    std::vector<std::string> charsets;
    for (int part : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16})
        charsets.push_back("iso8859-" + std::to_string(part));
    for (int page = 1250; page <= 1258; ++page)
        charsets.push_back("microsoft-cp" + std::to_string(page));
    for (const char* other : {"koi8-r", "koi8-u", "ibm437", "ibm850", "ibm852", "ibm866", "macintosh", "tis-620",
             "iso10646-1", "big5-0", "gbk-0", "euc-jp", "shift_jis", "armscii-8", "georgian-ps", "viscii"})
        charsets.push_back(other);
    for (int unknown = 0; unknown < 8; ++unknown)
        charsets.push_back("no-such-set-" + std::to_string(unknown));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& charset : charsets) {
            SCOPED_TRACE(charset);
            const std::string segment = charset + "\x02" + "Ab";
            std::string bytes = "x\x1b%/1";
            bytes += char(0x80 | (segment.size() >> 7));
            bytes += char(0x80 | (segment.size() & 0x7f));
            bytes += segment + "y";
            const bool known = !charset.starts_with("no-such-set");
            EXPECT_EQ(decodeTextProperty(bytes, TextEncoding::compoundText).toStdString(), known ? "xAby" : "x\ufffdy");
        }
    }
}

// Compound text as X clients write it (through Xlib, which picks other sets in other locales),
// read back whole.
TEST(TextProperty, ReadsBackWhatXlibWrites)
{
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* const texts[] = {
        "plain words",
        "caf\u00e9 na\u00efve \u00bd",
        "\u041f\u0440\u0438\u0432\u0435\u0442, \u03ba\u03cc\u03c3\u03bc\u03b5 \u20ac 5",
        "\u65e5\u672c\u8a9e \u4e2d\u6587 \ud55c\uad6d\uc5b4 \uff8a\uff9d\uff76\uff78",
        "ghp_\u200b1234\u200b5678 \U0001f600 \u2014 xterm",
        "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 \u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35",
    };
    int compared = 0;
    for (const char* locale : {"C", "C.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale))
            continue;
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(locale) + ": " + text);
            char* list[] = {const_cast<char*>(text)};
            XTextProperty property{};
            // Above 0: characters the locale's sets lack, which Xlib leaves out itself.
            const int left = Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &property);
            ASSERT_GE(left, 0);
            const std::string bytes(reinterpret_cast<const char*>(property.value), property.nitems);
            XFree(property.value);
            if (left > 0)
                continue;
            ++compared;
            const auto decoded = decodeTextProperty(bytes, TextEncoding::compoundText);
            EXPECT_EQ(decoded.toStdString(), text);
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    XCloseDisplay(display);
    EXPECT_GE(compared, 6);
}

} // namespace
