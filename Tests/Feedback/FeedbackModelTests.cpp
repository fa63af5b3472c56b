// SPDX-License-Identifier: MIT
#include "LoopbackServer.h"
#include "MailCatcher.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/Feedback/FeedbackModel.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tessellon;
using namespace tessellon::app;
using tessellon::tests::LoopbackServer;
using tessellon::tests::waitUntil;

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// An address that is never reached in the tests that use it.
const QUrl endpoint(QStringLiteral("https://feedback.invalid/feedback"));

struct Feedback : ::testing::Test {
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("settings.json"))};

    FeedbackRequest agentRequest() const
    {
        FeedbackRequest request = defaultFeedbackRequest();
        request.requiresEmail = true;
        request.context = QStringLiteral("Agents found: none");
        return request;
    }
};

TEST_F(Feedback, CanSendNeedsAMessageAndAWellFormedEmailWhenRequired)
{
    struct Case {
        const char* message;
        const char* email;
        bool requiresEmail;
        bool expected;
    };
    for (const Case& c : {Case{"", "", false, false}, Case{" \n\t ", "", false, false}, Case{"Broken", "", false, true},
                          Case{"Broken", "not an address", false, true}, Case{"Broken", "", true, false}, Case{"Broken", "a@b", true, false},
                          Case{"Broken", "a b@c.de", true, false}, Case{"Broken", "a@@c.de", true, false}, Case{"Broken", " \ta@c.de\t ", true, true},
                          Case{"Broken", "a.b@c.d.e", true, true}, Case{"Broken", "a@c.de\n", true, false}}) {
        auto request = defaultFeedbackRequest();
        request.requiresEmail = c.requiresEmail;
        FeedbackModel model(request, defaults, endpoint);
        model.setMessage(QString::fromUtf8(c.message));
        model.setEmail(QString::fromUtf8(c.email));
        EXPECT_EQ(model.canSend(), c.expected) << "'" << c.message << "' '" << c.email << "' " << c.requiresEmail;
    }
}

TEST_F(Feedback, ScreenshotIsShrunkToTwoThousandPixelsAndSentAsJpeg)
{
    struct Case {
        QSize in;
        QSize out;
    };
    for (const Case& c : {Case{{4000, 3000}, {2000, 1500}}, Case{{800, 600}, {800, 600}}, Case{{3000, 2001}, {2000, 1334}},
                          Case{{4001, 10}, {2000, 4}}}) {
        const auto bytes = FeedbackModel::jpeg(picture(c.in.width(), c.in.height()));
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(bytes->startsWith("\xFF\xD8\xFF"));
        EXPECT_EQ(QImage::fromData(*bytes, "JPEG").size(), c.out) << c.in.width() << "x" << c.in.height();
    }
    EXPECT_FALSE(FeedbackModel::jpeg(QImage()));
}

TEST_F(Feedback, PostsTheFieldsAsJsonAndThanksBeforeClosing)
{
    LoopbackServer server;
    FeedbackModel model(agentRequest(), defaults, server.url(QStringLiteral("feedback")));
    model.setMessage(QStringLiteral("  Add Aider  "));
    model.setEmail(QStringLiteral(" me@example.org\t"));
    model.setScreenshot(picture(4000, 3000));
    int done = 0;
    QElapsedTimer clock;
    qint64 doneAfter = 0;
    model.onDone = [&] {
        ++done;
        doneAfter = clock.elapsed();
        EXPECT_TRUE(model.sending());
    };
    model.send();
    clock.start();
    EXPECT_TRUE(model.sending());
    EXPECT_FALSE(model.canSend());
    model.send(); // a second one while the first runs does nothing
    EXPECT_EQ(defaults.string(QStringLiteral("feedbackEmail")), QStringLiteral("me@example.org"));

    ASSERT_TRUE(waitUntil([&] { return model.sent(); }));
    EXPECT_TRUE(model.sending());
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(waitUntil([&] { return !model.sending(); }, 5000));
    EXPECT_EQ(done, 1);
    EXPECT_GE(doneAfter, 1500);
    EXPECT_FALSE(model.error());

    const QDir requests(server.root() + QStringLiteral("/requests"));
    ASSERT_EQ(requests.entryList(QDir::Files).size(), 1);
    QFile record(requests.filePath(QStringLiteral("0.json")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const auto json = QJsonDocument::fromJson(record.readAll()).object();
    EXPECT_EQ(json.value(u"path").toString(), QStringLiteral("/feedback"));
    EXPECT_EQ(json.value(u"headers").toObject().value(u"content-type").toString(), QStringLiteral("application/json"));
    const auto body = QJsonDocument::fromJson(json.value(u"body").toString().toUtf8()).object();
    EXPECT_EQ(body.value(u"message").toString(), QStringLiteral("  Add Aider  \n\nAgents found: none"));
    EXPECT_EQ(body.value(u"email").toString(), QStringLiteral("me@example.org"));
    EXPECT_EQ(body.value(u"version").toString(), model.details().version);
    EXPECT_EQ(body.value(u"os").toString(), model.details().os);
    EXPECT_TRUE(body.contains(u"model"));
    const auto jpeg = QByteArray::fromBase64(body.value(u"screenshot").toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(2000, 1500));
    EXPECT_EQ(body.keys().size(), 6);
}

TEST_F(Feedback, FailuresShowOneSentenceAndKeepWhatWasTyped)
{
    LoopbackServer server;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl unreachable(QStringLiteral("https://127.0.0.1:%1/feedback").arg(closed.serverPort()));
    closed.close();
    struct Case {
        const char* respond; // null: no server
        QString expected;
    };
    const std::vector<Case> cases{
        {R"({"status": 201, "body": "{}"})", QStringLiteral("Something went wrong (201). Try again in a bit.")},
        {R"({"status": 400, "body": "{\"error\": \"That message is too long.\"}"})", QStringLiteral("That message is too long.")},
        {R"({"status": 400, "body": "{\"error\": 3}"})", QStringLiteral("Something went wrong (400). Try again in a bit.")},
        {R"({"status": 500, "body": "<html>oops</html>"})", QStringLiteral("Something went wrong (500). Try again in a bit.")},
        {nullptr, QStringLiteral("Couldn't reach Tessellon's server. Check your connection and try again.")},
    };
    for (const auto& c : cases) {
        if (c.respond) {
            QFile respond(server.root() + QStringLiteral("/respond.json"));
            ASSERT_TRUE(respond.open(QIODevice::WriteOnly | QIODevice::Truncate));
            respond.write(c.respond);
        }
        FeedbackModel model(defaultFeedbackRequest(), defaults, c.respond ? server.url(QStringLiteral("feedback")) : unreachable);
        model.setMessage(QStringLiteral("It crashed"));
        model.setEmail(QString());
        model.setScreenshot(picture(10, 10));
        model.send();
        EXPECT_FALSE(defaults.contains(QStringLiteral("feedbackEmail")));
        ASSERT_TRUE(waitUntil([&] { return !model.sending(); }));
        EXPECT_EQ(model.error(), c.expected);
        EXPECT_FALSE(model.sent());
        EXPECT_EQ(model.message(), QStringLiteral("It crashed"));
        EXPECT_FALSE(model.screenshot().isNull());
        EXPECT_TRUE(model.canSend());
        model.send(); // trying again clears the line while it runs
        EXPECT_FALSE(model.error());
        ASSERT_TRUE(waitUntil([&] { return !model.sending(); }));
    }
}

TEST_F(Feedback, MailtoAddressHandsTheMessageToTheMailProgram)
{
    MailCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    FeedbackModel model(agentRequest(), defaults, QUrl(QStringLiteral("mailto:team@example.org")));
    model.setMessage(QStringLiteral("Add Aider & friends"));
    model.setEmail(QStringLiteral("me@example.org"));
    model.send();
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    ASSERT_EQ(catcher.opened.size(), 1);
    const QUrl url = catcher.opened.constFirst();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("team@example.org"));
    const QString body = QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Add Aider & friends\n\nAgents found: none"))) << body.toStdString();
    EXPECT_TRUE(model.sent());
    EXPECT_TRUE(model.sentByMail());
}

TEST_F(Feedback, WithoutAnAddressNothingCanBeSent)
{
    for (const QUrl& address : {QUrl(), QUrl(QStringLiteral("http://example.org/feedback")), QUrl(QStringLiteral("https:///feedback"))}) {
        FeedbackModel model(defaultFeedbackRequest(), defaults, address);
        model.setMessage(QStringLiteral("Hi"));
        EXPECT_FALSE(model.hasAddress()) << address.toString().toStdString();
        EXPECT_FALSE(model.canSend());
        model.send();
        EXPECT_FALSE(model.sending());
        EXPECT_FALSE(model.sent());
    }
    for (const QUrl& address : {endpoint, QUrl(QStringLiteral("mailto:team@example.org"))})
        EXPECT_TRUE(FeedbackModel(defaultFeedbackRequest(), defaults, address).hasAddress()) << address.toString().toStdString();
}

TEST_F(Feedback, EmailStartsFromTheLastOneSent)
{
    defaults.setString(QStringLiteral("feedbackEmail"), QStringLiteral("me@example.org"));
    EXPECT_EQ(FeedbackModel(defaultFeedbackRequest(), defaults, QUrl()).email(), QStringLiteral("me@example.org"));
    defaults.remove(QStringLiteral("feedbackEmail"));
    EXPECT_EQ(FeedbackModel(defaultFeedbackRequest(), defaults, QUrl()).email(), QString());
}

TEST_F(Feedback, PastedImageComesFromAnImageFileOrImageData)
{
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    picture(30, 20).save(png);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    for (const auto& path : {text, broken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    auto files = [](const QString& path, bool withImage) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        if (withImage)
            data->setImageData(picture(7, 7));
        return std::unique_ptr<QMimeData>(data);
    };
    EXPECT_EQ(FeedbackModel::pastedImage(files(png, false).get())->size(), QSize(30, 20));
    EXPECT_FALSE(FeedbackModel::pastedImage(files(text, false).get()));
    EXPECT_EQ(FeedbackModel::pastedImage(files(text, true).get())->size(), QSize(7, 7));
    EXPECT_FALSE(FeedbackModel::pastedImage(files(broken, true).get())); // the file said image; the data isn't tried
    QMimeData plain;
    plain.setText(QStringLiteral("hello"));
    EXPECT_FALSE(FeedbackModel::pastedImage(&plain));
}

} // namespace
