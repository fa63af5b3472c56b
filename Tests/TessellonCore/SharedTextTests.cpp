// SPDX-License-Identifier: MIT
#include "TessellonCore/SharedText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using tessellon::core::SharedText;
using tessellon::core::SharedTextPool;

namespace {

const std::string withNul("caf\xc3\xa9\0\xe6\x97\xa5\xe6\x9c\xac", 12);

TEST(SharedText, HoldsAnyBytesAndComparesWithEveryTextType)
{
    const SharedText text(withNul);
    EXPECT_EQ(text.size(), 12u);
    EXPECT_EQ(text.view(), std::string_view(withNul));
    EXPECT_EQ(text.str(), withNul);
    EXPECT_EQ(text.c_str()[text.size()], '\0');
    EXPECT_EQ(text, withNul);
    EXPECT_NE(text, "caf\xc3\xa9") << "the bytes after a NUL count";
    EXPECT_EQ(SharedText("abc"), std::string_view("abc"));
    EXPECT_EQ(std::string("abc"), SharedText("abc"));
    EXPECT_LT(SharedText("abc"), SharedText("abd"));
    EXPECT_LT(SharedText("abc"), "abd");
    EXPECT_EQ(SharedText(), "");
    EXPECT_TRUE(SharedText().empty());
    EXPECT_EQ(SharedText("x") + "y", "xy");
    EXPECT_EQ("x" + SharedText("y"), "xy");
    EXPECT_EQ(SharedText("a.b").find('.'), 1u);
}

// Copies share storage; reassigning one, in place or not, never shows through another.
TEST(SharedText, CopiesKeepTheirTextWhateverHappensToTheOthers)
{
    SharedText text("first title");
    SharedText copy = text;
    EXPECT_TRUE(copy.sharesWith(text));
    text.assign("other title");
    EXPECT_EQ(copy, "first title");
    EXPECT_EQ(text, "other title");

    const char* const before = text.data();
    text.assign("short");
    EXPECT_EQ(text.data(), before) << "storage nothing shares is reused";
    text.assign(withNul);
    EXPECT_EQ(text, withNul);

    auto& self = copy;
    copy = self;
    EXPECT_EQ(copy, "first title");
    SharedText moved = std::move(copy);
    EXPECT_EQ(moved, "first title");
    copy = moved;
    moved = SharedText();
    EXPECT_EQ(copy, "first title");
}

// Texts handed out by a pool share storage and outlive it, also past the number it remembers.
TEST(SharedTextPool, TextsOutliveThePoolAndShareWhenEqual)
{
    std::vector<SharedText> texts;
    std::vector<std::string> expected;
    {
        SharedTextPool pool;
        for (int i = 0; i < 10'000; ++i) {
            const std::string bytes = i % 3 == 0 ? withNul : "title " + std::to_string(i % 5000);
            texts.push_back(pool.text(bytes));
            expected.push_back(bytes);
        }
        EXPECT_TRUE(texts[0].sharesWith(texts[3]));
        EXPECT_FALSE(texts[1].sharesWith(texts[2]));
    }
    // Copies made after the pool went away are counted like any other.
    std::vector<SharedText> copies(texts.begin(), texts.end());
    texts.clear();
    for (std::size_t i = 0; i < copies.size(); ++i)
        ASSERT_EQ(copies[i], expected[i]) << i;
}

} // namespace
