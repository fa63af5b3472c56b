// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/UpdateModel.h"

#include "Platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tessellon::app {

namespace {

const QString lastRunVersion = QStringLiteral("lastRunVersion");
const QString relaunchingAfterUpdate = QStringLiteral("relaunchingAfterUpdate");

} // namespace

UpdateModel::UpdateModel(platform::Defaults& defaults, QString version, std::vector<Release> releases, std::unique_ptr<Updater> updater,
                         QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_version(version.isEmpty() ? QStringLiteral("dev") : std::move(version))
    , m_releases(std::move(releases))
    , m_updater(std::move(updater))
    , m_hasUpdater(m_updater != nullptr)
{
}

UpdateModel::~UpdateModel() = default;

QString UpdateModel::shippedChangelogPath(const QString& executable)
{
    return QFileInfo(executable).absolutePath() + QStringLiteral("/../share/tessellon/CHANGELOG.md");
}

std::vector<UpdateModel::Release> UpdateModel::shippedReleases(const QString& executable)
{
    QFile file(shippedChangelogPath(executable));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return core::Changelog::parse(file.read(4 << 20).toStdString());
}

QString UpdateModel::buildVersion()
{
    return QStringLiteral(TESSELLON_VERSION);
}

void UpdateModel::setPhase(UpdatePhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    emit phaseChanged();
}

bool UpdateModel::holdsUpdate() const
{
    return m_phase.kind == UpdatePhase::Kind::ready || m_phase.kind == UpdatePhase::Kind::available;
}

void UpdateModel::start()
{
    if (!m_updater)
        return;
    if (const auto error = m_updater->start(*this)) {
        m_updater.reset();
        setPhase(UpdatePhase::failed(*error));
    }
}

bool UpdateModel::justUpdated()
{
    const auto last = m_defaults.string(lastRunVersion);
    m_defaults.setString(lastRunVersion, m_version);
    return last && *last != m_version;
}

void UpdateModel::install()
{
    if (!m_installReply)
        return;
    auto reply = std::exchange(m_installReply, nullptr);
    setPhase(UpdatePhase::of(UpdatePhase::Kind::installing));
    m_defaults.setBool(relaunchingAfterUpdate, true);
    reply(UpdateChoice::install);
}

void UpdateModel::quitting()
{
    if (auto reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::installOnQuit);
}

void UpdateModel::checkForUpdates()
{
    if (!m_updater || !m_updater->canCheckForUpdates())
        return;
    m_askedByUser = true;
    m_updater->checkForUpdates();
}

void UpdateModel::dismiss()
{
    if (auto reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::dismiss);
    if (m_phase.kind == UpdatePhase::Kind::ready)
        setPhase(UpdatePhase::of(UpdatePhase::Kind::idle));
}

void UpdateModel::userCheckStarted()
{
    setPhase(UpdatePhase::of(UpdatePhase::Kind::checking));
}

void UpdateModel::updateFound(const UpdateItem& item, UpdateStage stage, UpdateReply reply)
{
    Release release;
    release.version = item.version.toStdString();
    release.notes = core::Changelog::notes(item.notes.toStdString());
    m_pending = std::move(release);
    emit pendingChanged();
    switch (stage) {
    case UpdateStage::downloaded:
    case UpdateStage::installing:
        readyStep(std::move(reply));
        return;
    case UpdateStage::packageManaged:
        m_askedByUser = false;
        setPhase(UpdatePhase::of(UpdatePhase::Kind::available));
        return;
    case UpdateStage::notDownloaded:
        reply(UpdateChoice::install);
        return;
    }
}

void UpdateModel::noUpdateFound()
{
    if (m_askedByUser)
        setPhase(UpdatePhase::of(UpdatePhase::Kind::upToDate));
    m_askedByUser = false;
}

void UpdateModel::updaterError(const QString& description, bool whileInstalling)
{
    if (whileInstalling) {
        // The install that was to relaunch quietly never happened.
        m_defaults.remove(relaunchingAfterUpdate);
        setPhase({UpdatePhase::Kind::installFailed, std::nullopt, description});
    } else if (holdsUpdate()) {
        // A later check that failed says nothing about the update that is already here.
    } else if (m_askedByUser) {
        setPhase(UpdatePhase::failed(description));
    } else {
        setPhase(UpdatePhase::of(UpdatePhase::Kind::idle));
    }
    m_askedByUser = false;
}

void UpdateModel::downloadStarted()
{
    m_expected = 0;
    m_received = 0;
    setPhase(UpdatePhase::downloading(std::nullopt));
}

void UpdateModel::expectedLength(std::uint64_t bytes)
{
    m_expected = bytes;
}

void UpdateModel::received(std::uint64_t bytes)
{
    m_received += bytes;
    if (m_expected == 0)
        setPhase(UpdatePhase::downloading(std::nullopt));
    else
        setPhase(UpdatePhase::downloading(std::min(1.0, double(m_received) / double(m_expected))));
}

void UpdateModel::unpackingStarted()
{
    setPhase(UpdatePhase::downloading(1.0));
}

void UpdateModel::readyToInstall(UpdateReply reply)
{
    readyStep(std::move(reply));
}

void UpdateModel::installing()
{
    setPhase(UpdatePhase::of(UpdatePhase::Kind::installing));
}

void UpdateModel::dismissed()
{
    m_askedByUser = false;
    if (!holdsUpdate())
        setPhase(UpdatePhase::of(UpdatePhase::Kind::idle));
}

void UpdateModel::readyStep(UpdateReply reply)
{
    m_installReply = std::move(reply);
    m_askedByUser = false;
    setPhase(UpdatePhase::of(UpdatePhase::Kind::ready));
    if (m_pending)
        onReady(*m_pending);
}

} // namespace tessellon::app

#include "moc_UpdateModel.cpp"
