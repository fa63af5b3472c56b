// SPDX-License-Identifier: MIT
#include "TessellonCore/Base64.h"

#include <gtest/gtest.h>

using tessellon::core::base64Decode;
using tessellon::core::base64Encode;

namespace {

TEST(Base64, EncodesAndDecodesTheStandardForm)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
        {"\x89PNG\r\n", "iVBORw0K"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    EXPECT_EQ(base64Decode("Zg"), "f") << "padding may be left out";
    EXPECT_EQ(base64Decode("Zm8"), "fo");
}

TEST(Base64, RefusesWhatIsNotBase64)
{
    for (const char* text : {"Zg=", "Z", "Zm9v!", "Zm 9v", "Zm9v\n", "Z=g=", "Zg===", "=Zg=", "Zm-_"})
        EXPECT_FALSE(base64Decode(text)) << text;
}

} // namespace
