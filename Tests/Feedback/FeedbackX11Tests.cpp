// SPDX-License-Identifier: MIT
// The feedback window as a screen reader finds it over the accessibility bus, on a private X server.
#include "PlatformX11/XSession.h"
#include "Support/AtspiReader.h"
#include "Support/EventWait.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/Feedback/FeedbackView.h"
#include "Tessellon/App/FeedbackForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string_view>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::AtspiReader;
using tessellon::testing::waitForEvents;
using tessellon::testing::XSession;

// The fields are named, the prompts they show are their descriptions; once the window is closed,
// by its keys or by Cancel, no window of that name reads as showing, and a form replaced by another
// leaves only the new one.
TEST(FeedbackOnX11, AScreenReaderHearsTheFieldsAndNoLongerFindsTheClosedWindow)
{
    ASSERT_EQ(XSession::instance().unavailable(), "");
    ASSERT_TRUE(waitForEvents([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    AtspiReader reader;
    ASSERT_TRUE(reader.connected()) << "no accessibility bus";
    ASSERT_TRUE(reader.findBridge()) << "this process is not on the accessibility bus";
    QTemporaryDir dir;
    platform::Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    FeedbackForm form(defaults);
    const auto showing = [&reader] {
        int count = 0;
        for (const AtspiReader::Window& window : reader.windows())
            count += window.name == u"Send Feedback" && window.showing;
        return count;
    };

    // By its key, by Escape, and by a screen reader's press on Cancel.
    for (const char* closing : {"ctrl+w", "Escape", "Cancel"}) {
        SCOPED_TRACE(closing);
        form.show(FeedbackForm::defaultRequest(QStringLiteral("From the test")));
        const QPointer<QWidget> window = form.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the window did not become active";
        auto* view = window->findChild<FeedbackView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(reader.name(view->messageBox()), QStringLiteral("Message"));
        EXPECT_EQ(reader.description(view->messageBox()), QStringLiteral("What happened?"));
        EXPECT_EQ(reader.name(view->emailField()), QStringLiteral("Email"));
        EXPECT_EQ(reader.description(view->emailField()), QStringLiteral("Your email, if you'd like an answer"));
        EXPECT_TRUE(waitForEvents([&] { return showing() == 1; })) << showing() << " showing";

        if (closing == std::string_view("Cancel")) {
            QAbstractButton* cancel = nullptr;
            for (auto* button : window->findChildren<QAbstractButton*>())
                if (button->text() == u"Cancel")
                    cancel = button;
            ASSERT_NE(cancel, nullptr);
            EXPECT_TRUE(reader.doAction(cancel, QAccessibleActionInterface::pressAction()));
        } else {
            XSession::instance().run({"xdotool", "key", "--clearmodifiers", closing});
        }
        EXPECT_TRUE(waitForEvents([&] { return !window; })) << "the window was not closed";
        EXPECT_TRUE(waitForEvents([&] { return showing() == 0; })) << showing() << " closed windows still showing";
    }

    // Another request replaces the open form: one window shows, the new one.
    form.show(FeedbackForm::defaultRequest(QStringLiteral("First")));
    const QPointer<QWidget> first = form.window();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    form.show(FeedbackForm::defaultRequest(QStringLiteral("Second")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    EXPECT_TRUE(waitForEvents([&] { return !first && showing() == 1; })) << showing() << " showing";
}

} // namespace
} // namespace tessellon::app::testing
