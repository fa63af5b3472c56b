// SPDX-License-Identifier: MIT
// The answers kept for windows whose program can't be read, over a reader the test answers for:
// nothing waits for it, and a window id that X hands to a later window is asked about again.
#include "Platform/BrowserTrees.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace tessellon::platform;
using BrowserTrees::Sight;

namespace {

// Questions wait until the test answers them, in order.
struct Answering {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QString> asked;
    std::vector<Sight> answers;

    Sight read(const QString& title)
    {
        std::unique_lock lock(mutex);
        asked.push_back(title);
        changed.notify_all();
        changed.wait(lock, [&] { return answers.size() >= asked.size(); });
        return answers[asked.size() - 1];
    }
    void answer(Sight sight)
    {
        std::lock_guard lock(mutex);
        answers.push_back(sight);
        changed.notify_all();
    }
    std::size_t questions()
    {
        std::lock_guard lock(mutex);
        return asked.size();
    }
};

TEST(BrowserTrees, AWindowWithoutAProcessIsAskedAgainUnderAnotherTitle)
{
    Answering reader;
    BrowserTrees::setReader([&](qint64, const QString& title, std::chrono::milliseconds) { return reader.read(title); });
    const auto noReader = qScopeGuard([&] {
        // Questions still waiting end before the reader goes.
        for (int i = 0; i < 8; ++i)
            reader.answer(Sight::plain);
        BrowserTrees::setReader({});
    });
    const quint64 window = 0x3a00007;
    const auto answered = [&](const QString& title) {
        EXPECT_TRUE(BrowserTrees::awaitAnswer(window, 0, std::chrono::seconds(10))) << title.toStdString();
        return BrowserTrees::looksLikeBrowser(window, 0, title);
    };

    // Private until the tree answers, and the question never holds up the asker.
    EXPECT_TRUE(BrowserTrees::looksLikeBrowser(window, 0, QStringLiteral("notes")));
    EXPECT_TRUE(BrowserTrees::looksLikeBrowser(window, 0, QStringLiteral("notes")));
    reader.answer(Sight::plain);
    EXPECT_FALSE(answered(QStringLiteral("notes")));
    EXPECT_EQ(reader.questions(), 1U) << "an answer is kept";

    // The same id under another title may be another program's window: private until asked.
    EXPECT_TRUE(BrowserTrees::looksLikeBrowser(window, 0, QStringLiteral("bank statement")));
    reader.answer(Sight::browser);
    EXPECT_TRUE(answered(QStringLiteral("bank statement")));

    // A browser's window under a new title stays private while it is asked again.
    EXPECT_TRUE(BrowserTrees::looksLikeBrowser(window, 0, QStringLiteral("tax return")));
    reader.answer(Sight::browser);
    EXPECT_TRUE(answered(QStringLiteral("tax return")));

    // A tree that did not answer in time (a hung or busy peer) tells nothing: the window stays
    // private. One that answered without the window (no tree) or with a plain tree is normal.
    EXPECT_TRUE(BrowserTrees::looksLikeBrowser(window, 0, QStringLiteral("report")));
    reader.answer(Sight::unreadable);
    EXPECT_TRUE(answered(QStringLiteral("report")));
    EXPECT_TRUE(BrowserTrees::looksLikeBrowser(window, 0, QStringLiteral("terminal")));
    reader.answer(Sight::noTree);
    EXPECT_FALSE(answered(QStringLiteral("terminal")));
    EXPECT_EQ(reader.asked, (std::vector<QString>{QStringLiteral("notes"), QStringLiteral("bank statement"),
                                QStringLiteral("tax return"), QStringLiteral("report"), QStringLiteral("terminal")}));
}

TEST(BrowserTrees, WithoutAReaderNothingIsAsked)
{
    BrowserTrees::setReader({});
    EXPECT_FALSE(BrowserTrees::looksLikeBrowser(0x3a00009, 0, QStringLiteral("notes")));
    EXPECT_FALSE(BrowserTrees::awaitAnswer(0x3a00009, 0, std::chrono::milliseconds(0)));
}

} // namespace
