// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/ReleaseFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace ReleaseFeed {

namespace {

std::optional<std::vector<unsigned long long>> parts(const QString& version)
{
    if (version.isEmpty())
        return std::nullopt;
    std::vector<unsigned long long> out;
    for (const auto& part : version.split(u'.')) {
        // Only ASCII digits: the number reader would also take blanks around them and a sign.
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const auto value = digits ? part.toULongLong(&ok) : 0;
        if (!ok)
            return std::nullopt;
        out.push_back(value);
    }
    return out;
}

} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto left = parts(a);
    const auto right = parts(b);
    if (!left || !right)
        return std::nullopt;
    const auto count = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto l = i < left->size() ? (*left)[i] : 0;
        const auto r = i < right->size() ? (*right)[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::variant<std::vector<FeedRelease>, QString> parse(const QByteArray& document)
{
    QJsonParseError error{};
    const auto json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject() || !json.object().value(u"releases").isArray())
        return QStringLiteral("the update feed isn't a list of releases.");
    std::vector<FeedRelease> releases;
    for (const auto& value : json.object().value(u"releases").toArray()) {
        const auto object = value.toObject();
        FeedRelease release;
        release.version = object.value(u"version").toString();
        release.date = object.value(u"date").toString();
        release.notes = object.value(u"notes").toString();
        release.archive = QUrl(object.value(u"archive").toString(), QUrl::StrictMode);
        const double size = object.value(u"size").toDouble(-1);
        release.signature = QByteArray::fromBase64(object.value(u"signature").toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const QString name = release.version.isEmpty() ? QStringLiteral("a release") : release.version;
        if (!parts(release.version))
            return QStringLiteral("the update feed has a release without a version.");
        if (!release.archive.isValid() || release.archive.scheme() != u"https" || release.archive.host().isEmpty())
            return QStringLiteral("the update feed gives %1 an address that isn't https.").arg(name);
        if (!(size > 0) || size > double(maxArchiveBytes) || std::floor(size) != size)
            return QStringLiteral("the update feed gives %1 no usable size.").arg(name);
        release.size = static_cast<std::uint64_t>(size);
        if (release.signature.size() != 64)
            return QStringLiteral("the update feed gives %1 no signature.").arg(name);
        releases.push_back(std::move(release));
    }
    return releases;
}

std::optional<FeedRelease> newest(const std::vector<FeedRelease>& releases, const QString& running)
{
    if (!parts(running))
        return std::nullopt;
    const FeedRelease* best = nullptr;
    for (const auto& release : releases) {
        if (compareVersions(release.version, running).value_or(0) <= 0)
            continue;
        if (!best || compareVersions(release.version, best->version).value_or(0) > 0)
            best = &release;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace ReleaseFeed

FeedClient::FeedClient(QUrl feed, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_network(network)
{
}

FeedClient::~FeedClient()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void FeedClient::fetch(std::function<void(Result)> done)
{
    if (m_reply)
        return;
    if (m_feed.scheme() != u"https") {
        done(QStringLiteral("the update feed's address isn't https."));
        return;
    }
    QNetworkRequest request(m_feed);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    m_reply = m_network.get(request);
    auto* reply = m_reply;
    // A feed is small; a server that sends more is cut off instead of filling memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > ReleaseFeed::maxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        m_reply = nullptr;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(QStringLiteral("the update feed can't be reached. Check your connection and try again."));
            return;
        }
        if (reply->url().scheme() != u"https") {
            done(QStringLiteral("the update feed's address isn't https."));
            return;
        }
        done(ReleaseFeed::parse(reply->read(ReleaseFeed::maxFeedBytes + 1)));
    });
}

} // namespace tessellon::app

#include "moc_ReleaseFeed.cpp"
