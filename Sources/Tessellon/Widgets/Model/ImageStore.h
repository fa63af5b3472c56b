// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/RGB.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <list>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

// Resolves a widget's picture reference against the widget's folder: "https://", "http://"
// and "app:" texts that parse are addresses as they stand; a text starting with "/" is that
// file; anything else is a path under the folder ("file:" and "~" included).
QUrl imageUrl(const QString& reference, const QString& base);

// The pictures that widgets name, shared by every view of the process, loaded off the main
// thread and kept in a bounded cache (least recently used dropped first), with their dominant
// colours. Data from widgets is outside input, so:
//   - files are read only when they are regular files (links followed) under `maxFileBytes`;
//   - web pictures come over http or https only (redirects too), without cookies, within
//     `timeoutMs` and `maxDownloadBytes`, and only from a successful (2xx) answer;
//   - decoding happens on a worker thread and very large pictures are scaled down as they are
//     decoded, so neither a big file nor a hostile one stalls the island.
// An address that failed is tried again at a request after `retryAfterMs` (views that follow the
// clock ask at every frame, and a missing file must not be read sixty times a second). Main
// thread only.
class ImageStore : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qint64 maxFileBytes = 16 * 1024 * 1024;
        qint64 maxDownloadBytes = 5 * 1024 * 1024;
        int timeoutMs = 10'000;
        int maxImages = 128;
        qint64 maxCacheBytes = 96 * 1024 * 1024; // decoded pixels
        int maxPalettes = 512;
        int maxSide = 2048; // pictures are decoded at most this wide and high
        int retryAfterMs = 5'000; // a failed address is asked for again after this long
    };

    // Application icons ("app:" and a desktop-entry id) come from `applications`, which outlives
    // the store; without it they are never found.
    explicit ImageStore(QObject* parent = nullptr);
    ImageStore(Limits limits, QObject* parent = nullptr, const platform::Applications* applications = nullptr);
    ~ImageStore() override;

    // The picture for the address when the cache has it; never reads a file or the network.
    std::optional<QImage> cached(const QUrl& url);
    // The cached picture, or none after starting to load it (once per address at a time);
    // `loaded` follows when it arrives.
    std::optional<QImage> request(const QUrl& url);

    // Up to five dominant colours, most frequent first. Empty while the picture is not loaded
    // (asked for again at the next call); a loaded picture's palette is kept, an empty one too.
    std::vector<core::RGB> palette(const QUrl& url);
    // The most vivid colour of the picture's palette, lifted; white at 0.85 without one.
    QColor vivid(const QString& reference, const QString& base);

    bool isLoading(const QUrl& url) const;
    int cachedCount() const { return static_cast<int>(m_images.size()); }

signals:
    // A picture arrived for the address (its `QUrl::toString()`).
    void loaded(const QString& key);
    // Loading the address ended without a picture.
    void failed(const QString& key);

private:
    void store(const QString& key, const QImage& image);
    // Icons are looked up by the applications facility on the main thread, and read like files.
    static constexpr int applicationIconSide = 64;
    void loadApplicationIcon(const QUrl& url);
    void loadFile(const QString& key, const QString& file, qint64 cap, int maxSide);
    void loadWeb(const QUrl& url);
    void decode(const QString& key, QByteArray bytes);
    void finish(const QString& key, const QImage& image);

    Limits m_limits;
    const platform::Applications* m_applications = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    struct Cached {
        QImage image;
        std::list<QString>::iterator position;
    };
    QHash<QString, Cached> m_images;
    std::list<QString> m_order; // most recent first
    qint64 m_cacheBytes = 0;
    QHash<QString, std::vector<core::RGB>> m_palettes;
    std::list<QString> m_paletteOrder;
    QSet<QString> m_loading;
    QHash<QString, qint64> m_failedAt; // monotonic milliseconds
};

} // namespace tessellon::app
