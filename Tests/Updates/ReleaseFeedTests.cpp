// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/ReleaseFeed.h"

#include <gtest/gtest.h>

using namespace tessellon::app;

namespace {

TEST(ReleaseFeed, ComparesDottedVersions)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> expected;
    };
    for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", 0}, Case{"0.9.9", "1.0", -1}, Case{"dev", "1.0", std::nullopt},
                          Case{"1.2-beta", "1.2", std::nullopt}, Case{"", "1", std::nullopt}, Case{"1..2", "1", std::nullopt},
                          Case{"1 ", "1", std::nullopt}, Case{" 1", "1", std::nullopt}, Case{"+1", "1", std::nullopt},
                          Case{"1.2\t", "1", std::nullopt}})
        EXPECT_EQ(ReleaseFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " " << c.b;
}

QByteArray feed(const QByteArray& releases)
{
    return "{\"releases\": [" + releases + "]}";
}

QByteArray release(const char* version, const char* archive = "https://example.org/t.tar.gz", const char* size = "10")
{
    return QByteArray("{\"version\":\"") + version + "\",\"archive\":\"" + archive + "\",\"size\":" + size + ",\"signature\":\""
        + QByteArray(64, 'x').toBase64() + "\"}";
}

TEST(ReleaseFeed, PicksTheNewestNewerRelease)
{
    const auto parsed = ReleaseFeed::parse(feed(release("1.3") + "," + release("1.10") + "," + release("1.1")));
    ASSERT_TRUE(std::holds_alternative<std::vector<FeedRelease>>(parsed));
    const auto& releases = std::get<std::vector<FeedRelease>>(parsed);
    EXPECT_EQ(ReleaseFeed::newest(releases, QStringLiteral("1.2"))->version, QStringLiteral("1.10"));
    EXPECT_FALSE(ReleaseFeed::newest(releases, QStringLiteral("1.10")));
    EXPECT_FALSE(ReleaseFeed::newest(releases, QStringLiteral("dev")));
}

TEST(ReleaseFeed, RefusesMalformedFeeds)
{
    struct Case {
        const char* name;
        QByteArray document;
        const char* says;
    };
    const std::vector<Case> cases{
        {"not json", "<html>", "isn't a list of releases"},
        {"no list", "{\"releases\": 3}", "isn't a list of releases"},
        {"plain http", feed(release("1.3", "http://example.org/t.tar.gz")), "isn't https"},
        {"no size", feed(release("1.3", "https://example.org/t", "0")), "no usable size"},
        {"fractional size", feed(release("1.3", "https://example.org/t", "1.5")), "no usable size"},
        {"no version", feed(release("")), "without a version"},
        {"blank after the version", feed(release("1 ")), "without a version"},
        {"short signature", feed("{\"version\":\"1.3\",\"archive\":\"https://e.org/t\",\"size\":3,\"signature\":\"AAAA\"}"), "no signature"},
    };
    for (const auto& c : cases) {
        const auto parsed = ReleaseFeed::parse(c.document);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.name;
        EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromLatin1(c.says))) << c.name << ": " << std::get<QString>(parsed).toStdString();
    }
}

} // namespace
