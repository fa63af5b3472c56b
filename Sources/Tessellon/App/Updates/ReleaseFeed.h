// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tessellon::app {

// One release in the update feed (the README's developer section describes the document).
struct FeedRelease {
    QString version;
    QString date;  // year-month-day as written; may be empty
    QString notes; // change-log form: one "- " line per note
    QUrl archive;  // https only
    std::uint64_t size = 0;
    QByteArray signature; // 64-byte Ed25519 signature of the archive's bytes

    friend bool operator==(const FeedRelease&, const FeedRelease&) = default;
};

namespace ReleaseFeed {

inline constexpr std::int64_t maxFeedBytes = 1 << 20;
inline constexpr std::uint64_t maxArchiveBytes = 1ull << 30;

// The releases of a feed document, or a lower-case clause saying what is wrong with it (it follows "Couldn't check for updates: "). Entries with an
// unreadable version, an address that isn't https, no size or no 64-byte signature are errors:
// a feed is made by a tool, so a malformed one is reported, not half-read.
std::variant<std::vector<FeedRelease>, QString> parse(const QByteArray& document);

// Dotted decimal versions ("1.10.2"): negative, zero or positive like strcmp; none when either
// isn't one. Missing parts count as 0.
std::optional<int> compareVersions(const QString& a, const QString& b);

// The newest release that is newer than `running`; none when there is none or `running` isn't a
// dotted decimal version ("dev").
std::optional<FeedRelease> newest(const std::vector<FeedRelease>& releases, const QString& running);

} // namespace ReleaseFeed

// Fetches and reads the feed over https, one fetch at a time. Main thread only.
class FeedClient : public QObject {
    Q_OBJECT

public:
    using Result = std::variant<std::vector<FeedRelease>, QString>;

    FeedClient(QUrl feed, QNetworkAccessManager& network, QObject* parent = nullptr);
    ~FeedClient() override;

    bool busy() const { return m_reply != nullptr; }
    // Calls `done` once with the releases or a clause for the user as parse() gives.
    void fetch(std::function<void(Result)> done);

private:
    QUrl m_feed;
    QNetworkAccessManager& m_network;
    QNetworkReply* m_reply = nullptr;
};

} // namespace tessellon::app
