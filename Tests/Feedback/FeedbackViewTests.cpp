// SPDX-License-Identifier: MIT
#include "LoopbackServer.h"
#include "MailCatcher.h"
#include "Platform/Defaults.h"
#include "Tessellon/App/Feedback/FeedbackModel.h"
#include "Tessellon/App/Feedback/FeedbackView.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QDesktopServices>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessellon;
using namespace tessellon::app;

namespace {

// An address that is never reached.
const QUrl viewEndpoint(QStringLiteral("https://feedback.invalid/feedback"));

struct View : ::testing::Test {
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("settings.json"))};
    QString out = QDir::current().filePath(QStringLiteral("feedback-form"));

    void shoot(QWidget& view, const QString& name)
    {
        QDir().mkpath(out);
        view.adjustSize();
        const QImage picture = view.grab().toImage();
        EXPECT_EQ(picture.width(), 480 * picture.devicePixelRatio());
        EXPECT_GT(picture.height(), 200);
        picture.save(out + u'/' + name + QStringLiteral(".png"));
    }
};

TEST_F(View, SendIsEnabledOnlyForAMessageWithLetters)
{
    FeedbackModel model(defaultFeedbackRequest(), defaults, viewEndpoint);
    int cancelled = 0;
    FeedbackView view(model, [&] { ++cancelled; });
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.messageBox()->placeholderText(), QStringLiteral("What happened?"));
    view.messageBox()->setPlainText(QStringLiteral(" "));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    view.messageBox()->setPlainText(QStringLiteral(" a"));
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_EQ(model.message(), QStringLiteral(" a"));
    view.emailField()->setText(QStringLiteral("me@example.org"));
    emit view.emailField()->textEdited(view.emailField()->text());
    EXPECT_EQ(model.email(), QStringLiteral("me@example.org"));
}

TEST_F(View, ABuildWithoutAnAddressSaysSoBeforeAnythingIsTyped)
{
    for (const QUrl& address : {QUrl(), viewEndpoint}) {
        FeedbackModel model(defaultFeedbackRequest(), defaults, address);
        FeedbackView view(model, [] {});
        const bool has = !address.isEmpty();
        const auto* notice = view.findChild<QWidget*>(QStringLiteral("noAddress"));
        EXPECT_EQ(notice != nullptr, !has);
        if (notice) {
            const auto labels = notice->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->text(), FeedbackModel::noAddressNotice);
        }
        // The request's promise is not made where it can't be kept.
        bool promises = false;
        for (const QLabel* label : view.findChildren<QLabel*>())
            promises = promises || label->text() == model.request().detail;
        EXPECT_EQ(promises, has);
        EXPECT_EQ(view.messageBox()->isEnabled(), has);
        EXPECT_EQ(view.emailField()->isEnabled(), has);
        model.setMessage(QStringLiteral("Broken"));
        EXPECT_EQ(view.sendButton()->isEnabled(), has);
    }
}

TEST_F(View, DroppedImageFileBecomesTheScreenshotAndEscapeCancels)
{
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    QImage blank(40, 30, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(png));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("words");
    file.close();

    FeedbackModel model(defaultFeedbackRequest(), defaults, QUrl());
    int cancelled = 0;
    struct Droppable : FeedbackView {
        using FeedbackView::FeedbackView;
        using FeedbackView::dropEvent;
    } view(model, [&] { ++cancelled; });
    auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        view.dropEvent(&event);
        return event.isAccepted();
    };
    EXPECT_FALSE(drop({text}));
    EXPECT_TRUE(model.screenshot().isNull());
    EXPECT_TRUE(drop({text, png}));
    EXPECT_EQ(model.screenshot().size(), QSize(40, 30));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(View, ThumbnailOfAOneBitPictureIsSmooth)
{
    // Black and white stripes one pixel wide: scaled down they are an even grey, not noise.
    QImage stripes(400, 200, QImage::Format_Mono);
    stripes.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, uint(x % 2));
    const QString png = dir.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(png));
    QMimeData copied;
    copied.setUrls({QUrl::fromLocalFile(png)});
    const auto pasted = FeedbackModel::pastedImage(&copied);
    ASSERT_TRUE(pasted);
    FeedbackModel model(defaultFeedbackRequest(), defaults, viewEndpoint);
    FeedbackView view(model, [] {});
    model.setScreenshot(*pasted);
    const auto* label = view.findChild<QLabel*>(QStringLiteral("thumbnail"));
    ASSERT_NE(label, nullptr);
    const QImage thumbnail = label->pixmap().toImage();
    ASSERT_FALSE(thumbnail.isNull());
    const QPoint centre = thumbnail.rect().center();
    for (int y = centre.y() - 10; y <= centre.y() + 10; ++y)
        for (int x = centre.x() - 10; x <= centre.x() + 10; ++x) {
            const int grey = qGray(thumbnail.pixel(x, y));
            ASSERT_TRUE(grey > 64 && grey < 192) << x << "," << y << ": " << grey;
        }
}

// The form as the user sees it; pictures go to the test's output folder.
TEST_F(View, RendersFormErrorAndThanks)
{
    FeedbackModel empty(defaultFeedbackRequest(), defaults, viewEndpoint);
    FeedbackView first(empty, [] {});
    first.show();
    shoot(first, QStringLiteral("empty"));

    FeedbackModel nowhere(defaultFeedbackRequest(), defaults, QUrl());
    FeedbackView without(nowhere, [] {});
    without.show();
    shoot(without, QStringLiteral("no-address"));

    auto request = defaultFeedbackRequest();
    request.title = QStringLiteral("Request an agent");
    request.detail = QStringLiteral("Which coding agent do you use? We'll email you when Tessellon works with it.");
    request.context = QStringLiteral("Agents found: none");
    request.requiresEmail = true;
    // Nothing listens there: the error line.
    FeedbackModel model(request, defaults, QUrl(QStringLiteral("https://127.0.0.1:1/feedback")));
    FeedbackView view(model, [] {});
    view.show();
    view.messageBox()->setPlainText(QStringLiteral("Add this agent: Aider"));
    view.emailField()->setText(QStringLiteral("me@example.org"));
    emit view.emailField()->textEdited(view.emailField()->text());
    QImage shot(1600, 1000, QImage::Format_RGB32);
    shot.fill(QColor(30, 30, 36));
    model.setScreenshot(shot);
    model.send();
    ASSERT_TRUE(tessellon::tests::waitUntil([&] { return model.error().has_value(); }));
    shoot(view, QStringLiteral("error-with-screenshot"));

    MailCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    FeedbackModel mailed(defaultFeedbackRequest(), defaults, QUrl(QStringLiteral("mailto:team@example.org")));
    FeedbackView thanks(mailed, [] {});
    thanks.show();
    thanks.messageBox()->setPlainText(QStringLiteral("Great app"));
    mailed.send();
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    ASSERT_TRUE(mailed.sent());
    tessellon::tests::waitUntil([] { return false; }, 500); // the thanks fade in
    shoot(thanks, QStringLiteral("thanks-by-mail"));
}

} // namespace
