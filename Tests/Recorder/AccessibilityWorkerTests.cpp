// SPDX-License-Identifier: MIT
#include "Recorder/AccessibilityWorker.h"
#include "RecorderTesting.h"

#include "Platform/Fake/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace tessellon::recorder {
namespace {

TEST(AccessibilityWorker, AClickedElementsTextCutAtItsLimitKeepsNoPieceOfASecret)
{
    testing::application();
    // The title is cut at 80 characters, nine into the key: too few for the key's rule alone.
    const QString filler(70, QLatin1Char('x'));
    AccessibilityWorker worker([&filler] {
        auto accessibility = std::make_unique<platform::FakeAccessibility>();
        platform::AccessibleElement window;
        window.role = QStringLiteral("AXWindow");
        platform::AccessibleElement button;
        button.depth = 1;
        button.role = QStringLiteral("AXButton");
        button.name = filler + QStringLiteral(" sk-abcdefghijklmnopqrstuvwxyz");
        button.frame = QRect(0, 0, 100, 100);
        accessibility->setWindow(7, {window, button});
        return accessibility;
    });
    std::optional<AccessibilityWorker::Description> answer;
    worker.askElementAt(QPoint(10, 10), 7, [&](std::uint64_t, AccessibilityWorker::Description&& description) {
        QMetaObject::invokeMethod(qApp, [&answer, description] { answer = description; });
    });
    ASSERT_TRUE(testing::waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->count("title"));
    EXPECT_EQ(*answer->at("title").string(), filler.toStdString() + " [secret]");
}

} // namespace
} // namespace tessellon::recorder
