// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/ImageStore.h"

#include "Platform/Xdg/XdgApplications.h"
#include "Support/EventWait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tessellon;
using namespace tessellon::app;

namespace {

QByteArray png(QColor color, int side = 8)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Waits for the store to finish with the address: true when a picture arrived.
bool settle(ImageStore& store, const QUrl& url, int ms = 5000)
{
    if (store.request(url))
        return true;
    (void)tessellon::testing::waitForEvents([&] { return !store.isLoading(url); }, ms);
    return store.cached(url).has_value();
}

// A minimal HTTP server on the loopback interface: each path answers as the test says, and the
// request headers are kept.
class TinyServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QByteArray> headers{};
        bool silent = false; // never answers
        bool omitLength = false;
    };
    QMap<QString, Answer> answers;
    QList<QByteArray> requests;

    TinyServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket* socket)
    {
        m_pending[socket] += socket->readAll();
        const QByteArray request = m_pending[socket];
        if (!request.contains("\r\n\r\n"))
            return;
        requests.append(request);
        const QByteArray path = request.split(' ').value(1);
        const Answer answer = answers.value(QString::fromLatin1(path));
        if (answer.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n";
        if (!answer.omitLength)
            reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const QByteArray& header : answer.headers)
            reply += header + "\r\n";
        reply += "\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace

TEST(ImageUrl, ResolvesReferencesAgainstTheWidgetFolder)
{
    struct Case {
        const char* reference;
        const char* url;
    };
    const Case cases[] = {
        {"https://example.com/a.png", "https://example.com/a.png"},
        {"http://example.com/a.png?x=1", "http://example.com/a.png?x=1"},
        {"app:org.gnome.Calculator", "app:org.gnome.Calculator"},
        {"/usr/share/pixmaps/a.png", "file:///usr/share/pixmaps/a.png"},
        {"cover.png", "file:///widgets/w/cover.png"},
        {"art/cover.png", "file:///widgets/w/art/cover.png"},
        {"file:/etc/passwd", "file:///widgets/w/file:/etc/passwd"},
        {"~/x.png", "file:///widgets/w/~/x.png"},
        {"http://[::1", "file:///widgets/w/http://[::1"}, // does not parse: a path under the folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageUrl(QString::fromUtf8(c.reference), QStringLiteral("/widgets/w")).toString(),
            QString::fromUtf8(c.url))
            << c.reference;
}

TEST(ImageStore, ReadsOnlyRegularFilesUnderTheCapOffTheMainThread)
{
    QTemporaryDir folder;
    const QString base = folder.path();
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    write("red.png", png(Qt::red));
    write("big.png", png(Qt::blue, 400) + QByteArray(64 * 1024, 'x'));
    write("text.png", "not a picture");
    QFile::link(folder.filePath(QStringLiteral("red.png")), folder.filePath(QStringLiteral("link.png")));
    QDir(base).mkdir(QStringLiteral("folder.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);

    ImageStore::Limits limits;
    limits.maxFileBytes = 32 * 1024;
    limits.retryAfterMs = 0;
    ImageStore store(limits);
    struct Case {
        const char* reference;
        bool loads;
    };
    const Case cases[] = {
        {"red.png", true},   {"link.png", true},    {"big.png", false},  {"text.png", false},
        {"folder.png", false}, {"pipe.png", false}, {"missing.png", false},
    };
    for (const Case& c : cases) {
        const QUrl url = imageUrl(QString::fromLatin1(c.reference), base);
        EXPECT_FALSE(store.request(url).has_value()) << "a file is never read on the spot: " << c.reference;
        EXPECT_EQ(settle(store, url), c.loads) << c.reference;
    }
    EXPECT_EQ(store.cached(imageUrl(QStringLiteral("red.png"), base))->pixelColor(0, 0), QColor(Qt::red));

    // A failure is not remembered: once the file is there, the next request finds it.
    write("missing.png", png(Qt::green));
    EXPECT_TRUE(settle(store, imageUrl(QStringLiteral("missing.png"), base)));
}

TEST(ImageStore, AFailedAddressIsNotAskedForAgainAtOnce)
{
    QTemporaryDir folder;
    ImageStore::Limits limits;
    limits.retryAfterMs = 60'000;
    ImageStore store(limits);
    const QUrl url = imageUrl(QStringLiteral("later.png"), folder.path());
    EXPECT_FALSE(settle(store, url));
    QFile file(folder.filePath(QStringLiteral("later.png")));
    file.open(QIODevice::WriteOnly);
    file.write(png(Qt::green));
    file.close();
    // A clock-driven view asks at every frame; the store does not read the file again yet.
    EXPECT_FALSE(store.request(url));
    EXPECT_FALSE(store.isLoading(url));
}

TEST(ImageStore, CacheIsBoundedAndPalettesAreSharedByAddress)
{
    QTemporaryDir folder;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(png(name[0] == 'a' ? QColor(200, 30, 30) : QColor(30, 30, 200)));
    }
    ImageStore::Limits limits;
    limits.maxImages = 2;
    ImageStore store(limits);
    const QUrl a = imageUrl(QStringLiteral("a.png"), folder.path());
    EXPECT_TRUE(store.palette(a).empty()) << "not loaded yet";
    ASSERT_TRUE(settle(store, a));
    const auto colors = store.palette(a);
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors.front(), (core::RGB{200, 30, 30}));
    // The same file by its absolute path is the same address.
    EXPECT_EQ(store.palette(imageUrl(folder.filePath(QStringLiteral("a.png")), QStringLiteral("/elsewhere"))), colors);
    EXPECT_EQ(store.vivid(QStringLiteral("a.png"), folder.path()).red(), 200);

    ASSERT_TRUE(settle(store, imageUrl(QStringLiteral("b.png"), folder.path())));
    ASSERT_TRUE(settle(store, imageUrl(QStringLiteral("c.png"), folder.path())));
    EXPECT_EQ(store.cachedCount(), 2);
    EXPECT_FALSE(store.cached(a).has_value()) << "the least recently used picture went first";
}

TEST(ImageStore, WebPicturesNeedSuccessNoCookiesAndStayWithinLimits)
{
    TinyServer server;
    server.answers[QStringLiteral("/ok.png")] = {200, png(Qt::red), {"Set-Cookie: session=secret"}};
    server.answers[QStringLiteral("/again.png")] = {200, png(Qt::red)};
    server.answers[QStringLiteral("/missing.png")] = {404, png(Qt::red)};
    server.answers[QStringLiteral("/huge.png")] = {200, QByteArray(64 * 1024, 'x')};
    server.answers[QStringLiteral("/stream.png")] = {200, QByteArray(64 * 1024, 'x'), {}, false, true};
    server.answers[QStringLiteral("/slow.png")] = {200, {}, {}, true};
    server.answers[QStringLiteral("/text.png")] = {200, "hello"};
    server.answers[QStringLiteral("/hop.png")] = {302, {}, {"Location: file:///etc/hostname"}};

    ImageStore::Limits limits;
    limits.maxDownloadBytes = 16 * 1024;
    limits.timeoutMs = 300;
    ImageStore store(limits);
    struct Case {
        const char* path;
        bool loads;
    };
    const Case cases[] = {
        {"/ok.png", true},       {"/again.png", true},  {"/missing.png", false}, {"/huge.png", false},
        {"/stream.png", false},  {"/slow.png", false},  {"/text.png", false},    {"/hop.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settle(store, server.url(QString::fromLatin1(c.path))), c.loads) << c.path;
    for (const QByteArray& request : server.requests)
        EXPECT_FALSE(request.toLower().contains("cookie:")) << request.toStdString();
    EXPECT_GE(server.requests.size(), 8);
}

// Application icons come from the installed applications: the entry's own Icon (its group, its
// language), found in the icon theme or named by its path.
TEST(ImageStore, FindsApplicationIconsThroughTheDesktopEntries)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = data.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("icons/hicolor/64x64/apps/probe-red.png"), png(Qt::red));
    write(QStringLiteral("icons/hicolor/64x64/apps/probe-blue.png"), png(Qt::blue));
    write(QStringLiteral("elsewhere/green.png"), png(Qt::green));
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Probe\nExec=true\n";
    write(QStringLiteral("applications/themed.desktop"), head + "Icon=probe-red\n");
    write(QStringLiteral("applications/by-path.desktop"), head + "Icon=" + data.filePath(QStringLiteral("elsewhere/green.png")).toUtf8() + "\n");
    write(QStringLiteral("applications/translated.desktop"), head + "Icon=probe-red\nIcon[de]=probe-blue\n");
    write(QStringLiteral("applications/action-only.desktop"), head + "Actions=new;\n\n[Desktop Action new]\nName=New\nExec=true\nIcon=probe-red\n");
    write(QStringLiteral("applications/missing.desktop"), head + "Icon=probe-nowhere\n");

    struct Case {
        const char* id;
        std::optional<QColor> colour; // none: no icon
    };
    const Case cases[] = {
        {"themed", QColor(Qt::red)},
        {"by-path", QColor(Qt::green)},
        {"translated", QColor(Qt::blue)}, // the German icon under LANG=de_DE
        {"action-only", std::nullopt},    // an action's icon is not the application's
        {"missing", std::nullopt},
        {"nobody", std::nullopt},
        {"../themed", std::nullopt},
    };

    const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "LANG", "LC_ALL", "LC_MESSAGES"};
    QByteArray saved[5];
    for (int i = 0; i < 5; ++i)
        saved[i] = qgetenv(names[i]);
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", data.filePath(QStringLiteral("none")).toUtf8());
    qputenv("LANG", "de_DE.UTF-8");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    {
        const platform::XdgApplications applications;
        ImageStore store(ImageStore::Limits{}, nullptr, &applications);
        for (const Case& c : cases) {
            const QUrl url(QStringLiteral("app:") + QString::fromUtf8(c.id));
            const bool found = settle(store, url);
            EXPECT_EQ(found, c.colour.has_value()) << c.id;
            if (found && c.colour) {
                EXPECT_EQ(store.cached(url)->pixelColor(0, 0), *c.colour) << c.id;
            }
        }
        ImageStore without;
        EXPECT_FALSE(settle(without, QUrl(QStringLiteral("app:themed")))) << "no applications facility: no icons";
    }
    for (int i = 0; i < 5; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}
