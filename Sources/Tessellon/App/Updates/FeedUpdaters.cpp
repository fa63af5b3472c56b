// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/FeedUpdaters.h"

#include "Tessellon/Base/HandOff.h"
#include "Tessellon/App/Updates/UpdateArchive.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::app {

namespace {

constexpr int day = 24 * 60 * 60 * 1000;
constexpr int firstCheck = 60 * 1000;

} // namespace

FeedUpdater::FeedUpdater(QUrl feed, QString runningVersion, QObject* parent)
    : QObject(parent)
    , m_version(std::move(runningVersion))
    , m_feed(std::move(feed), m_network)
{
    m_daily.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_daily, &QTimer::timeout, this, [this] {
        m_daily.setInterval(day);
        checkInBackground();
    });
}

std::optional<QString> FeedUpdater::start(UpdaterDriver& driver)
{
    m_driver = &driver;
    m_daily.start(firstCheck);
    return std::nullopt;
}

bool FeedUpdater::canCheckForUpdates() const
{
    return m_driver && !m_feed.busy() && !working();
}

void FeedUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    m_driver->userCheckStarted();
    check();
}

void FeedUpdater::checkInBackground()
{
    if (canCheckForUpdates())
        check();
}

void FeedUpdater::check()
{
    m_feed.fetch([this](FeedClient::Result result) {
        if (const auto* error = std::get_if<QString>(&result)) {
            m_driver->updaterError(*error, false);
            return;
        }
        const auto release = ReleaseFeed::newest(std::get<std::vector<FeedRelease>>(result), m_version);
        if (release)
            found(*release);
        else
            m_driver->noUpdateFound();
    });
}

void PackageManagedUpdater::found(const FeedRelease& release)
{
    driver()->updateFound(item(release), UpdateStage::packageManaged, [](UpdateChoice) {});
}

SelfInstalledUpdater::SelfInstalledUpdater(Options options, QObject* parent)
    : FeedUpdater(options.feed, options.runningVersion, parent)
    , m_options(std::move(options))
{
}

SelfInstalledUpdater::~SelfInstalledUpdater()
{
    if (m_download) {
        m_download->disconnect(this);
        m_download->abort();
        m_download->deleteLater();
    }
}

std::filesystem::path SelfInstalledUpdater::stagingFolder() const
{
    return m_options.prefix / "share/tessellon/.update";
}

UpdateReply SelfInstalledUpdater::reply(std::function<void(bool relaunch)> install)
{
    // A reply is answered once; later answers are ignored.
    auto answered = std::make_shared<bool>(false);
    return [this, self = QPointer<SelfInstalledUpdater>(this), answered, install = std::move(install)](UpdateChoice choice) {
        if (!self || *answered)
            return;
        *answered = true;
        if (choice == UpdateChoice::dismiss)
            driver()->dismissed();
        else
            install(choice == UpdateChoice::install);
    };
}

void SelfInstalledUpdater::found(const FeedRelease& release)
{
    if (m_ready && m_ready->version == release.version && m_ready->signature == release.signature) {
        driver()->updateFound(item(release), UpdateStage::downloaded, reply([this](bool relaunch) { installNow(relaunch); }));
        return;
    }
    driver()->updateFound(item(release), UpdateStage::notDownloaded, reply([this, release](bool) { download(release); }));
}

void SelfInstalledUpdater::fail(const QString& clause, const FeedRelease& release)
{
    m_download = nullptr;
    m_file.reset();
    m_unpacking = false;
    std::error_code ignored;
    std::filesystem::remove_all(stagingFolder(), ignored);
    driver()->updaterError(QStringLiteral("the download of Tessellon %1 %2, so nothing was installed.").arg(release.version, clause), true);
}

void SelfInstalledUpdater::download(const FeedRelease& release)
{
    m_ready.reset();
    const auto staging = stagingFolder();
    std::error_code error;
    std::filesystem::remove_all(staging, error);
    std::filesystem::create_directories(staging.parent_path(), error);
    if (error || ::mkdir(staging.c_str(), 0700) != 0) {
        driver()->updaterError(QStringLiteral("Tessellon can't write to %1.").arg(QString::fromStdString(staging.parent_path().string())), true);
        return;
    }
    m_file = std::make_unique<QFile>(QString::fromStdString((staging / "archive").string()));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("couldn't be saved"), release);
        return;
    }
    m_received = 0;
    driver()->downloadStarted();
    driver()->expectedLength(release.size);

    QNetworkRequest request(release.archive);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    m_download = network().get(request);
    auto* reply = m_download.data();
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, release] {
        const auto bytes = reply->readAll();
        m_received += static_cast<std::uint64_t>(bytes.size());
        // More than the feed promised is never written; the check after the download says so.
        if (m_received > release.size) {
            reply->abort();
            return;
        }
        if (m_file->write(bytes) != bytes.size()) {
            reply->abort();
            return;
        }
        driver()->received(static_cast<std::uint64_t>(bytes.size()));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, release] {
        reply->deleteLater();
        if (m_download != reply)
            return;
        m_download = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_received > release.size) {
            fail(QStringLiteral("is larger than the feed says"), release);
            return;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            fail(QStringLiteral("failed (%1)").arg(reply->error() != QNetworkReply::NoError ? reply->errorString() : QString::number(status)), release);
            return;
        }
        if (m_received != release.size) {
            fail(QStringLiteral("is %1 bytes, not the %2 the feed says").arg(m_received).arg(release.size), release);
            return;
        }
        downloaded(release);
    });
}

void SelfInstalledUpdater::downloaded(const FeedRelease& release)
{
    if (!m_file->flush()) {
        fail(QStringLiteral("couldn't be saved"), release);
        return;
    }
    m_file->close();
    // The signature is checked before a single entry of the archive is read.
    QFile file(m_file->fileName());
    m_file.reset();
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("couldn't be read"), release);
        return;
    }
    const auto bytes = file.readAll();
    file.close();
    if (!UpdateArchive::signatureMatches(bytes, release.signature, m_options.publicKey)) {
        fail(QStringLiteral("isn't signed with Tessellon's key"), release);
        return;
    }
    driver()->unpackingStarted();
    m_unpacking = true;
    const auto staging = stagingFolder();
    auto future = QtConcurrent::run([staging]() -> QString {
        try {
            UpdateArchive::unpack(staging / "archive", staging / "tree");
            return {};
        } catch (const UpdateArchive::Error& error) {
            return QString::fromUtf8(error.what());
        } catch (const std::exception&) {
            return QStringLiteral("couldn't be unpacked");
        }
    });
    // The updater may be gone before the unpacking ends; then nothing is delivered.
    handOff(std::move(future), this, [this, release](const QString& problem) {
        m_unpacking = false;
        if (!problem.isEmpty()) {
            fail(QStringLiteral("is refused: %1").arg(problem), release);
            return;
        }
        m_ready = release;
        driver()->readyToInstall(reply([this](bool relaunch) { installNow(relaunch); }));
    });
}

void SelfInstalledUpdater::installNow(bool relaunch)
{
    if (!m_ready)
        return;
    const auto release = *m_ready;
    m_ready.reset();
    driver()->installing();
    const auto staging = stagingFolder();
    try {
        UpdateArchive::install(staging / "tree", m_options.prefix);
    } catch (const UpdateArchive::Error& error) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        driver()->updaterError(QStringLiteral("Tessellon %1 couldn't be installed: %2.").arg(release.version, QString::fromUtf8(error.what())), true);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    if (!relaunch)
        return;
    const auto executable = QString::fromStdString((m_options.prefix / "bin/tessellon").string());
    relaunchAfterExit(m_options.waitForPid, executable);
    if (m_options.quit)
        m_options.quit();
}

bool relaunchAfterExit(qint64 pid, const QString& executable, const QStringList& arguments)
{
    QStringList argv{QStringLiteral("-c"),
                     QStringLiteral("pid=$1; shift; while kill -0 \"$pid\" 2>/dev/null; do sleep 0.2; done; exec \"$@\""),
                     QStringLiteral("tessellon-relaunch"), QString::number(pid), executable};
    argv += arguments;
    return QProcess::startDetached(QStringLiteral("/bin/sh"), argv);
}

QString buildUpdateFeed()
{
    return QStringLiteral(TESSELLON_UPDATE_FEED);
}

QByteArray buildUpdatePublicKey()
{
    const auto key = QByteArray::fromBase64(QByteArrayLiteral(TESSELLON_UPDATE_PUBLIC_KEY), QByteArray::AbortOnBase64DecodingErrors);
    return key.size() == 32 ? key : QByteArray();
}

std::unique_ptr<Updater> makeUpdater(const QString& executable, const QString& runningVersion)
{
    const QUrl feed(buildUpdateFeed());
    if (buildUpdateFeed().isEmpty() || feed.scheme() != u"https")
        return nullptr;
    const QFileInfo info(executable);
    const QString bin = info.absolutePath();
    if (QFileInfo(bin).fileName() != u"bin")
        return nullptr;
    const QString prefix = QFileInfo(bin).absolutePath();
    // Under /usr, or anywhere this user can't write, installing is someone else's job.
    if (prefix == u"/usr" || prefix.startsWith(u"/usr/") || ::access(QFile::encodeName(bin).constData(), W_OK) != 0
        || buildUpdatePublicKey().isEmpty())
        return std::make_unique<PackageManagedUpdater>(feed, runningVersion);
    SelfInstalledUpdater::Options options;
    options.feed = feed;
    options.runningVersion = runningVersion;
    options.publicKey = buildUpdatePublicKey();
    options.prefix = QFile::encodeName(prefix).toStdString();
    options.quit = [] { QCoreApplication::quit(); };
    options.waitForPid = QCoreApplication::applicationPid();
    return std::make_unique<SelfInstalledUpdater>(std::move(options));
}

} // namespace tessellon::app

#include "moc_FeedUpdaters.cpp"
