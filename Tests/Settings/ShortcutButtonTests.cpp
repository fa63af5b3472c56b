// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"
#include "Settings/SettingsSupport.h"

#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

TEST(ShortcutKeys, KeyPressesAsShortcutTexts)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "ctrl+opt+k"},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "ctrl+shift+1"},
        {Qt::Key_Left, Qt::MetaModifier, "cmd+left"},
        {Qt::Key_Space, Qt::AltModifier, "opt+space"},
        {Qt::Key_Backspace, Qt::NoModifier, "delete"},
        {Qt::Key_Escape, Qt::NoModifier, "esc"},
        {Qt::Key_F5, Qt::ControlModifier, "ctrl+?"},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        const auto combo = ShortcutButton::comboOf(event);
        EXPECT_EQ(combo ? std::optional(combo->text()) : std::nullopt, c.text) << c.key;
    }
}

// A button in a window with a text field, and a second window: the user's other work.
class ShortcutRecordingTest : public MainWindowSetup {
protected:
    ShortcutRecordingTest()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        button = new ShortcutButton(*controller, "switch.next", &window);
        layout->addWidget(button);
        window.show();
        elsewhere.show();
        field->setFocus();
        settle();
    }
    void start()
    {
        QTest::mouseClick(button->button(), Qt::LeftButton);
        ASSERT_TRUE(button->recording());
    }

    QWidget window;
    QLineEdit elsewhere;
    QLineEdit* field = nullptr;
    ShortcutButton* button = nullptr;
};

TEST_F(ShortcutRecordingTest, TakesTheDecidingKeysOfItsOwnWindowOnly)
{
    start();
    // Keys typed into another window are that window's.
    QTest::keyClick(&elsewhere, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClicks(&elsewhere, QStringLiteral("hello"));
    EXPECT_TRUE(elsewhere.text().endsWith(QStringLiteral("hello")));
    EXPECT_TRUE(button->recording());
    EXPECT_EQ(controller->shortcut("switch.next"), spec::KeyCombo::parse("cmd+right"));
    // Ignored keys reach the field; a modifier with a key without a name is ignored too.
    QTest::keyClicks(field, QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_TRUE(button->recording());

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(button->recording());
    EXPECT_EQ(controller->shortcut("switch.next"), spec::KeyCombo::parse("ctrl+opt+k"));
    EXPECT_EQ(field->text(), QStringLiteral("ab")) << "the deciding press is taken";
    QTest::keyClicks(field, QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("abc")) << "after the recording, keys are the window's again";

    start();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(button->recording());
    EXPECT_EQ(controller->shortcut("switch.next"), spec::KeyCombo::parse("ctrl+opt+k"));
    start();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(button->recording());
    EXPECT_FALSE(controller->shortcut("switch.next"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST_F(ShortcutRecordingTest, EndsWhenTheButtonHidesOrTheWindowLosesTheFocus)
{
    const auto before = controller->shortcut("switch.next");
    start();
    button->hide();
    EXPECT_FALSE(controller->recordingShortcut()) << "a hidden button records nothing";
    button->show();

    start();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    EXPECT_FALSE(controller->recordingShortcut()) << "switching to another window ends it";
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(controller->shortcut("switch.next"), before);

    start();
    delete button;
    button = nullptr;
    EXPECT_FALSE(controller->recordingShortcut());
}

} // namespace
} // namespace tessellon::app::testing
