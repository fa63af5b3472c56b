// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/ImageStore.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/Applications.h"
#include "TessellonCore/Palette.h"
#include "TessellonCore/PixelBuffer.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tessellon::app {

namespace {

bool isWeb(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

// Decodes on a worker thread; pictures beyond `maxSide` are scaled while they are read, so a
// small file that claims a huge size cannot make a huge image.
QImage decodeBytes(const QByteArray& bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

QUrl imageUrl(const QString& reference, const QString& base)
{
    if (reference.startsWith(QLatin1String("https://")) || reference.startsWith(QLatin1String("http://"))
        || reference.startsWith(QLatin1String("app:"))) {
        const QUrl url(reference, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    if (reference.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(reference);
    QString folder = base;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl::fromLocalFile(folder + reference);
}

ImageStore::ImageStore(QObject* parent)
    : ImageStore(Limits{}, parent)
{
}

ImageStore::ImageStore(Limits limits, QObject* parent, const platform::Applications* applications)
    : QObject(parent)
    , m_limits(limits)
    , m_applications(applications)
{
}

ImageStore::~ImageStore() = default;

std::optional<QImage> ImageStore::cached(const QUrl& url)
{
    const QString key = url.toString();
    if (auto it = m_images.find(key); it != m_images.end()) {
        m_order.splice(m_order.begin(), m_order, it->position);
        return it->image;
    }
    return std::nullopt;
}

std::optional<QImage> ImageStore::request(const QUrl& url)
{
    if (auto image = cached(url))
        return image;
    const QString key = url.toString();
    if (m_loading.contains(key))
        return std::nullopt;
    if (auto failed = m_failedAt.find(key); failed != m_failedAt.end()) {
        if (monotonicMs() - *failed < m_limits.retryAfterMs)
            return std::nullopt;
        m_failedAt.erase(failed);
    }
    if (url.isLocalFile())
        loadFile(key, url.toLocalFile(), m_limits.maxFileBytes, m_limits.maxSide);
    else if (isWeb(url))
        loadWeb(url);
    else if (url.scheme() == QLatin1String("app"))
        loadApplicationIcon(url);
    return std::nullopt;
}

bool ImageStore::isLoading(const QUrl& url) const
{
    return m_loading.contains(url.toString());
}

void ImageStore::loadApplicationIcon(const QUrl& url)
{
    const QString key = url.toString();
    const QString id = url.path();
    QString file;
    if (m_applications && !id.isEmpty() && !id.contains(QLatin1Char('/'))) {
        if (const auto app = m_applications->find(id))
            file = m_applications->iconFile(app->icon, applicationIconSide);
    }
    if (file.isEmpty()) {
        finish(key, {});
        return;
    }
    // An icon is small: a file much larger is not one.
    loadFile(key, file, 1024 * 1024, applicationIconSide);
}

void ImageStore::loadFile(const QString& key, const QString& file, qint64 cap, int maxSide)
{
    m_loading.insert(key);
    const std::string path = QFile::encodeName(file).toStdString();
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        finish(key, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path, cap, maxSide] {
        try {
            const std::string bytes = spec::readFileBytes(path, static_cast<std::uintmax_t>(cap), spec::Links::follow);
            return decodeBytes(QByteArray::fromStdString(bytes), maxSide);
        } catch (const std::exception&) {
            return QImage();
        }
    }));
}

void ImageStore::loadWeb(const QUrl& url)
{
    const QString key = url.toString();
    m_loading.insert(key);
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_limits.timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    const qint64 cap = m_limits.maxDownloadBytes;
    // A redirect may only lead to http or https (the policy already refuses https → http).
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (!isWeb(target))
            reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
        if (received > cap)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, cap] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            finish(key, {});
            return;
        }
        QByteArray bytes = reply->readAll();
        if (bytes.size() > cap) {
            finish(key, {});
            return;
        }
        decode(key, std::move(bytes));
    });
}

void ImageStore::decode(const QString& key, QByteArray bytes)
{
    const int maxSide = m_limits.maxSide;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        finish(key, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([bytes = std::move(bytes), maxSide] { return decodeBytes(bytes, maxSide); }));
}

void ImageStore::finish(const QString& key, const QImage& image)
{
    m_loading.remove(key);
    if (image.isNull()) {
        if (m_failedAt.size() > 4096)
            m_failedAt.clear();
        m_failedAt.insert(key, monotonicMs());
        emit failed(key);
        return;
    }
    store(key, image);
    emit loaded(key);
}

void ImageStore::store(const QString& key, const QImage& image)
{
    if (auto it = m_images.find(key); it != m_images.end()) {
        m_cacheBytes -= it->image.sizeInBytes();
        m_order.erase(it->position);
        m_images.erase(it);
    }
    m_order.push_front(key);
    m_images.insert(key, Cached{image, m_order.begin()});
    m_cacheBytes += image.sizeInBytes();
    while (m_images.size() > 1
        && (m_images.size() > m_limits.maxImages || m_cacheBytes > m_limits.maxCacheBytes)) {
        const QString oldest = m_order.back();
        m_order.pop_back();
        m_cacheBytes -= m_images.value(oldest).image.sizeInBytes();
        m_images.remove(oldest);
    }
}

std::vector<core::RGB> ImageStore::palette(const QUrl& url)
{
    const QString key = url.toString();
    if (auto it = m_palettes.find(key); it != m_palettes.end())
        return *it;
    const std::optional<QImage> image = request(url);
    if (!image)
        return {};
    const QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
    core::PixelBuffer buffer;
    buffer.width = rgba.width();
    buffer.height = rgba.height();
    buffer.stride = static_cast<int>(rgba.bytesPerLine());
    buffer.bytes.assign(rgba.constBits(), rgba.constBits() + rgba.sizeInBytes());
    std::vector<core::RGB> colors = core::palette(buffer, 5);
    m_palettes.insert(key, colors);
    m_paletteOrder.push_back(key);
    // Palettes are tiny; the bound only keeps a widget that names endless pictures in check.
    while (m_palettes.size() > m_limits.maxPalettes) {
        m_palettes.remove(m_paletteOrder.front());
        m_paletteOrder.pop_front();
    }
    return colors;
}

QColor ImageStore::vivid(const QString& reference, const QString& base)
{
    return vividColor(palette(imageUrl(reference, base)));
}

} // namespace tessellon::app

#include "moc_ImageStore.cpp"
