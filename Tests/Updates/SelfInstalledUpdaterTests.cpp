// SPDX-License-Identifier: MIT
#include "LoopbackServer.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/Updates/FeedUpdaters.h"
#include "Tessellon/App/Updates/UpdateModel.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include <map>

using namespace tessellon;
using namespace tessellon::app;
using tessellon::tests::LoopbackServer;
using tessellon::tests::waitUntil;
using Kind = UpdatePhase::Kind;

namespace {

struct Entry {
    std::string name;
    QByteArray content;
    int mode = 0644;
    bool link = false;
};

QByteArray archiveOf(const std::vector<Entry>& entries, bool zip = false)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a")));
    archive* writer = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_gzip(writer);
    }
    archive_write_open_filename(writer, path.constData());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        if (e.link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.mode);
            archive_entry_set_size(entry, e.content.size());
        }
        archive_write_header(writer, entry);
        if (!e.link)
            archive_write_data(writer, e.content.constData(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    QFile file(dir.filePath(QStringLiteral("a")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The stand-in for the new executable: it notes that it ran, beside itself.
const QByteArray standIn = "#!/bin/sh\necho relaunched > \"$(dirname \"$0\")/../relaunched\"\n";
const QByteArray oldProgram = "#!/bin/sh\necho old\n";

std::map<QString, QByteArray> tree(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[QDir(root).relativeFilePath(path)] = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>");
    }
    return files;
}

struct SelfInstalled : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

    LoopbackServer server;
    QTemporaryDir home;
    QString prefix = home.filePath(QStringLiteral("prefix"));
    platform::Defaults defaults{home.filePath(QStringLiteral("settings.json"))};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES]{};
    bool quitCalled = false;
    QProcess previous; // stands for the running application the relaunch waits for

    void SetUp() override
    {
        crypto_sign_keypair(publicKey, secretKey);
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        QDir().mkpath(prefix + QStringLiteral("/share/tessellon"));
        write(prefix + QStringLiteral("/bin/tessellon"), oldProgram, 0755);
        write(prefix + QStringLiteral("/share/tessellon/CHANGELOG.md"), "## 1.2\n- Old\n");
        previous.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(previous.waitForStarted());
    }
    void TearDown() override
    {
        previous.kill();
        previous.waitForFinished();
    }

    static void write(const QString& path, const QByteArray& bytes, int mode = 0644)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.setPermissions(mode == 0755 ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::ExeOther
                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    QByteArray sign(const QByteArray& bytes)
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             bytes.size(), secretKey);
        return signature;
    }

    void publish(const QByteArray& archive, const QByteArray& signature, qint64 size = -1)
    {
        server.serve(QStringLiteral("tessellon.tar.gz"), archive);
        QJsonObject release{{QStringLiteral("version"), QStringLiteral("1.3.0")},
                            {QStringLiteral("date"), QStringLiteral("2026-12-01")},
                            {QStringLiteral("notes"), QStringLiteral("- Faster island\n- Fewer bugs")},
                            {QStringLiteral("archive"), server.url(QStringLiteral("tessellon.tar.gz")).toString()},
                            {QStringLiteral("size"), double(size >= 0 ? size : archive.size())},
                            {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
        server.serve(QStringLiteral("feed.json"), QJsonDocument(QJsonObject{{QStringLiteral("releases"), QJsonArray{release}}}).toJson());
    }

    std::unique_ptr<UpdateModel> model()
    {
        SelfInstalledUpdater::Options options;
        options.feed = server.url(QStringLiteral("feed.json"));
        options.runningVersion = QStringLiteral("1.2");
        options.publicKey = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
        options.prefix = QFile::encodeName(prefix).toStdString();
        options.quit = [this] { quitCalled = true; };
        options.waitForPid = previous.processId();
        auto out = std::make_unique<UpdateModel>(defaults, QStringLiteral("1.2"), std::vector<UpdateModel::Release>{},
                                                 std::make_unique<SelfInstalledUpdater>(std::move(options)));
        out->start();
        return out;
    }

    std::vector<Entry> goodTree() const
    {
        return {{"bin/tessellon", standIn, 0755}, {"lib/tessellon/tessellon-app.so", "application module"},
            {"lib/tessellon/libtessellon-screen.so", "screen module"}, {"lib/tessellon/tessellon-keeper", standIn, 0755},
            {"share/tessellon/CHANGELOG.md", "## 1.3.0\n- Faster island\n"}};
    }
};

TEST_F(SelfInstalled, GoodUpdateInstallsIntoThePrefixAndRelaunches)
{
    const auto archive = archiveOf(goodTree());
    publish(archive, sign(archive));
    auto updates = model();
    std::vector<std::string> readied;
    updates->onReady = [&](const UpdateModel::Release& release) { readied.push_back(release.version); };

    updates->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updates->phase().kind == Kind::ready || updates->phase().kind == Kind::installFailed; }))
        << updates->phase().message.toStdString();
    ASSERT_EQ(updates->phase(), UpdatePhase::of(Kind::ready)) << updates->phase().message.toStdString();
    EXPECT_EQ(readied, std::vector<std::string>{"1.3.0"});
    EXPECT_EQ(updates->pending()->notes, (std::vector<std::string>{"Faster island", "Fewer bugs"}));
    // Nothing is in place before the user says so.
    EXPECT_EQ(tree(prefix)[QStringLiteral("bin/tessellon")], oldProgram);

    updates->install();
    EXPECT_TRUE(quitCalled);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("relaunchingAfterUpdate")), true);
    const auto installed = tree(prefix);
    EXPECT_EQ(installed.at(QStringLiteral("bin/tessellon")), standIn);
    EXPECT_EQ(installed.at(QStringLiteral("share/tessellon/CHANGELOG.md")), "## 1.3.0\n- Faster island\n");
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/share/tessellon/.update")));
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/tessellon")).isExecutable());

    // The new program starts only once the old process has ended.
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/relaunched")));
    previous.kill();
    previous.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(prefix + QStringLiteral("/relaunched")); }, 10000));
}

TEST_F(SelfInstalled, ReadyUpdateInstallsWhenTheApplicationQuits)
{
    const auto archive = archiveOf(goodTree());
    publish(archive, sign(archive));
    auto updates = model();
    updates->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updates->phase().kind == Kind::ready || updates->phase().kind == Kind::installFailed; }));
    ASSERT_EQ(updates->phase(), UpdatePhase::of(Kind::ready)) << updates->phase().message.toStdString();
    updates->quitting();
    EXPECT_EQ(tree(prefix).at(QStringLiteral("bin/tessellon")), standIn);
    EXPECT_FALSE(quitCalled);
    EXPECT_FALSE(defaults.contains(QStringLiteral("relaunchingAfterUpdate")));
    previous.kill();
    previous.waitForFinished();
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/relaunched")));
}

TEST_F(SelfInstalled, BadDownloadInstallsNothingAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(SelfInstalled&)> publish;
        const char* says;
    };
    const std::vector<Case> cases{
        {"bad signature",
         [](SelfInstalled& t) {
             const auto archive = archiveOf(t.goodTree());
             t.publish(archive, t.sign(archive + "x"));
         },
         "isn't signed with Tessellon's key"},
        {"truncated",
         [](SelfInstalled& t) {
             const auto archive = archiveOf(t.goodTree());
             t.publish(archive, t.sign(archive));
             SelfInstalled::write(t.server.root() + QStringLiteral("/files/tessellon.tar.gz.cut"), QByteArray::number(archive.size() / 2));
         },
         "failed"},
        {"size differs from the feed",
         [](SelfInstalled& t) {
             const auto archive = archiveOf(t.goodTree());
             t.publish(archive, t.sign(archive), archive.size() + 10);
         },
         "not the"},
        {"zip-slip",
         [](SelfInstalled& t) {
             auto entries = t.goodTree();
             entries.push_back({"share/../../escaped", "owned"});
             const auto archive = archiveOf(entries, true);
             t.publish(archive, t.sign(archive));
         },
         "a path outside its folder"},
        {"link",
         [](SelfInstalled& t) {
             auto entries = t.goodTree();
             entries.push_back({"share/tessellon/link", "/etc/passwd", 0777, true});
             const auto archive = archiveOf(entries);
             t.publish(archive, t.sign(archive));
         },
         "a link"},
        {"no program",
         [](SelfInstalled& t) {
             const auto archive = archiveOf({{"share/tessellon/CHANGELOG.md", "x"}});
             t.publish(archive, t.sign(archive));
         },
         "no bin/tessellon"},
        {"no keeper",
         [](SelfInstalled& t) {
             auto entries = t.goodTree();
             std::erase_if(entries, [](const Entry& entry) { return entry.name == "lib/tessellon/tessellon-keeper"; });
             const auto archive = archiveOf(entries);
             t.publish(archive, t.sign(archive));
         },
         "no lib/tessellon/tessellon-keeper program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(server.root() + QStringLiteral("/files/tessellon.tar.gz.cut"));
        c.publish(*this);
        const auto before = tree(home.path());
        auto updates = model();
        updates->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return updates->phase().kind == Kind::ready || updates->phase().kind == Kind::installFailed; }));
        EXPECT_EQ(updates->phase().kind, Kind::installFailed);
        EXPECT_TRUE(updates->phase().message.contains(QString::fromUtf8(c.says))) << updates->phase().message.toStdString();
        EXPECT_TRUE(updates->phase().message.endsWith(QStringLiteral("so nothing was installed."))) << updates->phase().message.toStdString();
        updates->install();
        EXPECT_FALSE(quitCalled);
        auto after = tree(home.path());
        EXPECT_EQ(after, before);
    }
}

TEST_F(SelfInstalled, AnUpdaterGoneWhileUnpackingIsLeftAlone)
{
    // Large enough that the unpacking is still running when the updater goes.
    const QByteArray zeros(64 << 20, '\0');
    auto entries = goodTree();
    entries.push_back({"share/tessellon/a", zeros});
    entries.push_back({"share/tessellon/b", zeros});
    const auto archive = archiveOf(entries);
    publish(archive, sign(archive));
    auto updates = model();
    bool unpacking = false;
    QObject::connect(updates.get(), &UpdateModel::phaseChanged, updates.get(), [&] {
        unpacking = unpacking || updates->phase() == UpdatePhase::downloading(1.0);
    });
    updates->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return unpacking || updates->phase().kind == Kind::installFailed; }));
    ASSERT_TRUE(unpacking) << updates->phase().message.toStdString();
    updates.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Nothing was installed by an updater that no longer exists.
    EXPECT_EQ(tree(prefix)[QStringLiteral("bin/tessellon")], oldProgram);
}

TEST_F(SelfInstalled, PackageManagedInstallShowsTheReleaseAndInstallsNothing)
{
    const auto archive = archiveOf(goodTree());
    publish(archive, sign(archive));
    UpdateModel updates(defaults, QStringLiteral("1.2"), {},
                        std::make_unique<PackageManagedUpdater>(server.url(QStringLiteral("feed.json")), QStringLiteral("1.2")));
    updates.start();
    updates.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updates.phase().kind != Kind::checking; }));
    EXPECT_EQ(updates.phase(), UpdatePhase::of(Kind::available));
    EXPECT_EQ(updates.pending()->version, "1.3.0");
    EXPECT_EQ(tree(prefix)[QStringLiteral("bin/tessellon")], oldProgram);
}

TEST_F(SelfInstalled, NothingNewerOrUnreachableFeed)
{
    const auto archive = archiveOf(goodTree());
    publish(archive, sign(archive));
    auto updates = std::make_unique<UpdateModel>(defaults, QStringLiteral("1.3.0"), std::vector<UpdateModel::Release>{},
                                                 std::make_unique<PackageManagedUpdater>(server.url(QStringLiteral("feed.json")), QStringLiteral("1.3.0")));
    updates->start();
    updates->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updates->phase().kind != Kind::checking; }));
    EXPECT_EQ(updates->phase(), UpdatePhase::of(Kind::upToDate));

    UpdateModel missing(defaults, QStringLiteral("1.2"), {},
                        std::make_unique<PackageManagedUpdater>(server.url(QStringLiteral("nowhere.json")), QStringLiteral("1.2")));
    missing.start();
    missing.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return missing.phase().kind != Kind::checking; }));
    EXPECT_EQ(missing.phase().kind, Kind::failed);
}

} // namespace
