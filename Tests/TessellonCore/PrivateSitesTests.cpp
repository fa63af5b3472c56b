// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateSites.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using tessellon::core::isPrivateSafariWindow;
using tessellon::core::isPrivateSite;
using tessellon::core::privateSite;

namespace {

struct SiteCase {
    std::optional<std::string> address;
    std::vector<std::string> sites;
    bool isPrivate;
};

void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.address.value_or("(none)"); }

class SiteTable : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteTable, MatchesTheHostAndHostsBelowIt)
{
    const auto& c = GetParam();
    EXPECT_EQ(isPrivateSite(c.address, c.sites), c.isPrivate);
}

const std::vector<std::string> bank{"bank.com"};

INSTANTIATE_TEST_SUITE_P(PrivateSites, SiteTable,
    ::testing::Values(SiteCase{"https://bank.com/login", bank, true},
        SiteCase{"https://www.bank.com", bank, true},
        SiteCase{"https://a.b.bank.com:443/x?y#z", bank, true},
        SiteCase{"https://user:pw@bank.com/", bank, true},
        SiteCase{"https://mybank.com", bank, false},
        SiteCase{"https://bank.com.evil.org", bank, false},
        SiteCase{"https://BANK.com/", bank, true},
        SiteCase{"https://bank.com/", {"other.org", "Bank.COM"}, true},
        SiteCase{"https://bank.com/", {}, false},
        SiteCase{"bank.com", bank, false},
        SiteCase{"file:///home/me/bank.com", bank, false},
        SiteCase{"https://bank .com", bank, false},
        SiteCase{"https://ba%6Ek.com", {"bank.com"}, false},
        SiteCase{"https://ba%6Ek.com", {"ba%6ek.com"}, true},
        SiteCase{"https://bank.com./login", bank, true},
        SiteCase{"https://www.www.bank.com/", bank, true},
        SiteCase{"https://bank.com/K\u00e4se", bank, true},
        SiteCase{"https://a@b@bank.com/", bank, true},
        SiteCase{std::nullopt, bank, false}));

struct TypedCase {
    const char* typed;
    std::optional<std::string> site;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class TypedTable : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTable, TurnsWhatTheUserTypedIntoASite)
{
    const auto& c = GetParam();
    EXPECT_EQ(privateSite(c.typed), c.site);
}

INSTANTIATE_TEST_SUITE_P(PrivateSites, TypedTable,
    ::testing::Values(TypedCase{"  Mail.Example.COM/inbox \t", "mail.example.com"},
        TypedCase{"https://www.example.com/a", "example.com"},
        TypedCase{"ftp://files.example.org", "files.example.org"},
        TypedCase{"www.intranet", "www.intranet"},
        TypedCase{"www.com", "www.com"},
        TypedCase{"www.www.mybank.com", "mybank.com"},
        TypedCase{"mybank.com.", "mybank.com"},
        TypedCase{"https://www.mybank.com./x", "mybank.com"},
        TypedCase{"[:.]", std::nullopt},
        TypedCase{"http://[::ffff:1.2.3.4]/", std::nullopt},
        TypedCase{"a..com", std::nullopt},
        TypedCase{"com.", std::nullopt},
        TypedCase{"192.168.1.10", "192.168.1.10"},
        TypedCase{"localhost", std::nullopt},
        TypedCase{"two words.com", std::nullopt},
        TypedCase{"", std::nullopt},
        TypedCase{" \t ", std::nullopt},
        TypedCase{"www.", std::nullopt},
        TypedCase{"https:///path", std::nullopt}));

TEST(PrivateSites, RecognisesPrivateBrowserWindowsByTheirTitle)
{
    EXPECT_TRUE(isPrivateSafariWindow("Bank — Login, Private Browsing"));
    EXPECT_TRUE(isPrivateSafariWindow("Bank, Privates Surfen"));
    EXPECT_FALSE(isPrivateSafariWindow("Bank Private Browsing"));
    EXPECT_FALSE(isPrivateSafariWindow("Bank, private browsing"));
    EXPECT_FALSE(isPrivateSafariWindow(std::nullopt));
}

TEST(PrivateBrowserTitle, KnowsTheBrowsersOwnMarkersAtTheEnd)
{
    for (const auto& [title, private_] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"Bank — Mozilla Firefox Private Browsing", true},
             {"Bank - Chromium (Incognito)", true},
             {"Bank - Brave (Private)", true},
             {"Private Browsing notes - Mozilla Firefox", false},
             {"Bank - Chromium", false},
             {std::nullopt, false},
         })
        EXPECT_EQ(tessellon::core::isPrivateBrowserTitle(title), private_) << title.value_or("(none)");
}

} // namespace
