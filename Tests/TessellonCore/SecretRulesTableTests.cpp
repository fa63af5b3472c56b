// SPDX-License-Identifier: MIT
// Every rule of the redaction with the examples written beside it: each text a row takes comes out
// as the row says, each text it keeps (and each text an exception of it keeps) comes back as it
// was, through the exact redaction and, where the row says so, through screen text's.
#include "TessellonCore/SecretRules.h"
#include "TessellonCore/Secrets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;
namespace secretrules = tessellon::core::secretrules;

namespace {

TEST(SecretRulesTable, EachRowTakesAndKeepsItsExamples)
{
    for (const auto& row : secretrules::rules()) {
        for (const auto& example : row.takes) {
            const std::string text(example.text);
            EXPECT_NE(example.redacted, example.text) << row.name << ": a taken example is changed";
            EXPECT_EQ(redactSecrets(text), example.redacted) << row.name << " takes " << text;
            EXPECT_EQ(redactSecrets(std::string(example.redacted)), example.redacted) << row.name << ": redacting twice differs for " << text;
            if (row.screenToo) {
                EXPECT_EQ(redactRecognizedText(text), example.redacted) << row.name << " takes on screen " << text;
            }
        }
        for (const auto kept : row.keeps) {
            const std::string text(kept);
            EXPECT_EQ(redactSecrets(text), text) << row.name << " keeps " << text;
            if (row.screenToo) {
                EXPECT_EQ(redactRecognizedText(text), text) << row.name << " keeps on screen " << text;
            }
        }
        for (const auto& exception : row.exceptions) {
            const std::string text(exception.keeps);
            EXPECT_EQ(redactSecrets(text), text) << row.name << "'s exception " << exception.name << " keeps " << text;
        }
    }
}

// An exception whose example something else keeps too shows nothing of its own, and one that an
// earlier exception always pre-empts is dead: passed over, each exception's example is taken.
TEST(SecretRulesTable, EachExceptionKeepsItsExampleItself)
{
    for (const auto& row : secretrules::rules()) {
        for (const auto& exception : row.exceptions) {
            const std::string text(exception.keeps);
            const secretrules::WithoutException without(exception);
            EXPECT_NE(redactSecrets(text), text) << row.name << "'s exception " << exception.name << " is not what keeps " << text;
        }
    }
}

TEST(SecretRulesTable, EveryRowIsNamedAndHasItsExamples)
{
    const auto rows = secretrules::rules();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().name, "long-run");
    std::set<std::string_view> names;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.name.empty());
        EXPECT_TRUE(names.insert(row.name).second) << "two rows named " << row.name;
        EXPECT_FALSE(row.why.empty()) << row.name;
        EXPECT_FALSE(row.takes.empty()) << row.name << " has no taken example";
        std::set<std::string_view> exceptionNames;
        for (const auto& exception : row.exceptions) {
            EXPECT_FALSE(exception.name.empty()) << row.name;
            EXPECT_TRUE(exceptionNames.insert(exception.name).second) << row.name << " has two exceptions named " << exception.name;
            EXPECT_FALSE(exception.why.empty()) << row.name << "'s " << exception.name;
            EXPECT_FALSE(exception.keeps.empty()) << row.name << "'s " << exception.name << " has no kept example";
        }
    }
}

} // namespace
