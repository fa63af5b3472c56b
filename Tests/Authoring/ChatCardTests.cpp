// SPDX-License-Identifier: MIT
#include "ChatFixture.h"
#include "Pictures.h"

#include "Platform/Fake/FakeApplications.h"
#include "Tessellon/App/Authoring/ChatCard.h"
#include "Tessellon/App/Authoring/MessageField.h"
#include "Tessellon/App/Authoring/MessageView.h"
#include "Tessellon/App/Authoring/TrailingIcon.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace tessellon::testing {
namespace {

using agents::Conversation;
using Role = Conversation::Message::Role;
using Status = Conversation::Message::Status;
using app::ChatCard;
using app::MessageView;
using app::WidgetChat;

class ChatCardTest : public ChatFixture {
protected:
    static std::vector<app::AgentLogoStack::Logo> shippedLogos()
    {
        const std::filesystem::path folder = std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets/system/ai/logos";
        return {{folder / "codex.svg", std::nullopt}, {folder / "claude.svg", std::string("#D97757")},
            {folder / "gemini.svg", std::string("#4796E3")}};
    }

    ChatCard& card(WidgetChat& chat, const QString& verb = QStringLiteral("Edit"),
        std::optional<agents::AgentInfo> agent = std::nullopt, bool withAgent = true)
    {
        if (withAgent && !agent)
            agent = settings().selected();
        cards.push_back(std::make_unique<ChatCard>(chat, QStringLiteral("Ask for a change\u2026"), agent,
            shippedLogos(), verb, &applications));
        ChatCard& made = *cards.back();
        made.resize(380, 620);
        made.show();
        QCoreApplication::processEvents();
        return made;
    }

    void TearDown() override
    {
        cards.clear();
        ChatFixture::TearDown();
    }

    static void type(ChatCard& card, const QString& text) { card.draft().setValue(text); }

    // The end anchor lies inside the list's visible area.
    static bool endInView(ChatCard& card)
    {
        QWidget* viewport = card.messageList()->viewport();
        const auto* end = card.messageList()->widget()->findChild<QWidget*>(QStringLiteral("end"));
        return end && viewport->rect().contains(QRect(end->mapTo(viewport, QPoint(0, 0)), end->size()));
    }

    platform::FakeApplications applications;
    std::vector<std::unique_ptr<ChatCard>> cards;
};

struct ConnectCase {
    const char* verb;
    const char* sentence;
    const char* title;
};

void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.verb;
}

class ConnectCard : public ChatCardTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectCard, ShowsWithoutAnAgentAndAnyClickConnects)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat, QString::fromUtf8(GetParam().verb), std::nullopt, false);
    EXPECT_TRUE(shown.connectCard()->isVisible());
    EXPECT_FALSE(shown.chatPane()->isVisible());
    EXPECT_EQ(shown.connectSentence()->text().toStdString(), GetParam().sentence);

    QSignalSpy connects(&shown, &ChatCard::connectAgent);
    // Far from the words: a corner of the card.
    QTest::mouseClick(shown.connectCard(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(shown.connectCard(), Qt::LeftButton, {}, shown.connectCard()->rect().center());
    EXPECT_EQ(connects.count(), 2);

    shown.setAgent(settings().selected());
    EXPECT_FALSE(shown.connectCard()->isVisible());
    EXPECT_TRUE(shown.chatPane()->isVisible());
    EXPECT_EQ(shown.title()->text().toStdString(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Verbs, ConnectCard, ::testing::Values(
    ConnectCase{"Edit", "Connect a coding agent to edit widgets", "Edit with Gemini CLI"},
    ConnectCase{"Build", "Connect a coding agent to build widgets", "Build with Gemini CLI"}));

TEST_F(ChatCardTest, TheConnectCardHidesAConversationAndKeepsTheDraft)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    type(shown, QStringLiteral("half typed"));
    chat.send("stream");
    ASSERT_TRUE(settleTurn(chat));
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    shown.field()->editor()->setFocus();
    shown.setAgent(std::nullopt);
    EXPECT_TRUE(shown.connectCard()->isVisible());

    // The card took the field's focus without a ring, and its link is drawn in the secondary colour.
    QAbstractButton* connectCard = shown.connectCard();
    EXPECT_TRUE(connectCard->hasFocus());
    const QImage picture = connectCard->grab().toImage();
    EXPECT_EQ(ink(picture, QRect(0, 40, 6, picture.height() - 80)), 0.0);
    auto darkest = [&](const QWidget* part) {
        const QRect area(part->mapTo(connectCard, QPoint(0, 0)), part->size());
        int lightness = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                lightness = std::min(lightness, picture.pixelColor(x, y).lightness());
        return lightness;
    };
    const auto* link = connectCard->findChild<app::TrailingIcon*>();
    ASSERT_NE(link, nullptr);
    EXPECT_LT(darkest(shown.connectSentence()), 40);
    EXPECT_GT(darkest(link), 70);

    shown.setAgent(settings().selected());
    EXPECT_EQ(shown.draft().value(), QStringLiteral("half typed"));
    EXPECT_EQ(shown.field()->editor()->toPlainText(), QStringLiteral("half typed"));
}

TEST_F(ChatCardTest, HintAndNewChatFollowTheConversation)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    EXPECT_TRUE(shown.hint()->isVisible());
    EXPECT_FALSE(shown.newChatButton()->isVisible());

    type(shown, QStringLiteral("stream"));
    shown.send();
    EXPECT_FALSE(shown.hint()->isVisible());
    EXPECT_TRUE(shown.newChatButton()->isVisible());
    ASSERT_EQ(shown.rows().size(), 2u);
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(shown.rows()[1]->message().text, "ABC");

    QTest::mouseClick(shown.newChatButton(), Qt::LeftButton);
    EXPECT_TRUE(chat.conversation().messages.empty());
    EXPECT_TRUE(shown.rows().empty());
    EXPECT_TRUE(shown.hint()->isVisible());
    EXPECT_FALSE(shown.newChatButton()->isVisible());
}

TEST_F(ChatCardTest, SendingTrimsTheDraftAndEmptiesTheField)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    type(shown, QStringLiteral("  \t hello there \n"));
    EXPECT_TRUE(shown.field()->sendButton()->isEnabled());
    QTest::mouseClick(shown.field()->sendButton(), Qt::LeftButton);
    ASSERT_FALSE(chat.conversation().messages.empty());
    EXPECT_EQ(chat.conversation().messages.front().text, "hello there");
    EXPECT_TRUE(shown.draft().value().isEmpty());
    EXPECT_TRUE(shown.field()->editor()->toPlainText().isEmpty());
    ASSERT_TRUE(settleTurn(chat));
}

TEST_F(ChatCardTest, ABlankDraftIsNotSentAndStaysAsTyped)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    type(shown, QStringLiteral("   \n  "));
    EXPECT_FALSE(shown.field()->sendButton()->isEnabled());
    shown.field()->editor()->setFocus();
    QTest::keyClick(shown.field()->editor(), Qt::Key_Return);
    EXPECT_TRUE(chat.conversation().messages.empty());
    EXPECT_EQ(shown.draft().value(), QStringLiteral("   \n  "));
}

// The field is disabled while the agent works, but a send can still come (a Return already on
// its way, a caller): the chat would drop the text, so the card keeps it.
TEST_F(ChatCardTest, WhileTheAgentWorksTheTypedTextStays)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    type(shown, QStringLiteral("wait"));
    shown.send();
    ASSERT_TRUE(chat.conversation().isWorking());
    EXPECT_FALSE(shown.field()->editor()->isEnabled());
    EXPECT_FALSE(shown.field()->sendButton()->isEnabled());

    type(shown, QStringLiteral("my next idea"));
    EXPECT_FALSE(shown.field()->sendButton()->isEnabled());
    shown.send();
    EXPECT_EQ(shown.draft().value(), QStringLiteral("my next idea"));
    EXPECT_EQ(chat.conversation().messages.size(), 2u);

    chat.reset();
    EXPECT_TRUE(shown.field()->editor()->isEnabled());
    EXPECT_TRUE(shown.field()->sendButton()->isEnabled());
}

TEST_F(ChatCardTest, ReturnSendsAndShiftReturnStartsALine)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    auto* editor = shown.field()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("first"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, QStringLiteral("echo-me"));
    EXPECT_EQ(shown.draft().value(), QStringLiteral("first\necho-me"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_FALSE(chat.conversation().messages.empty());
    EXPECT_EQ(chat.conversation().messages.front().text, "first\necho-me");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages.back().text, "echo echo-me");
}

TEST_F(ChatCardTest, TheFieldGrowsToFiveLinesWithTheButtonAtTheBottom)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    auto* field = shown.field();
    auto* editor = field->editor();
    const int line = editor->fontMetrics().lineSpacing();
    const int oneLine = editor->height();
    EXPECT_EQ(editor->shownLines(), 1);

    for (const auto& [lines, shownLines] : {std::pair{2, 2}, std::pair{5, 5}, std::pair{9, 5}, std::pair{1, 1}}) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("line %1").arg(i);
        type(shown, text.join(QLatin1Char('\n')));
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->shownLines(), shownLines) << lines;
        EXPECT_EQ(editor->height(), oneLine + (shownLines - 1) * line) << lines;
        // Text that fits shows no scroll bar.
        EXPECT_EQ(editor->verticalScrollBar()->isVisible(), lines > 5) << lines;
        EXPECT_EQ(field->sendButton()->geometry().bottom(), field->height() - 1 - 6) << lines;
    }
}

// A streaming reply changes the transcript every frame; the field below it, still "working",
// is not painted again for it.
TEST_F(ChatCardTest, AStreamingReplyLeavesTheFieldUnpainted)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } paints;
    type(shown, QStringLiteral("stream-text 40"));
    shown.send();
    ASSERT_TRUE(eventually([&] { return !chat.conversation().messages.back().text.empty(); }));
    QCoreApplication::processEvents();
    shown.field()->installEventFilter(&paints);
    shown.field()->sendButton()->installEventFilter(&paints);
    int changes = 0;
    // Counted while the agent works: the end of the turn enables the field again.
    QObject::connect(&chat, &WidgetChat::conversationChanged, &paints, [&] {
        if (chat.conversation().isWorking()) {
            ++changes;
            return;
        }
        shown.field()->removeEventFilter(&paints);
        shown.field()->sendButton()->removeEventFilter(&paints);
    });
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_GT(changes, 2);
    EXPECT_EQ(paints.count, 0);
}

TEST_F(ChatCardTest, ChangesScrollToTheEndButOpeningDoesNot)
{
    WidgetChat& chat = editorChat();
    {
        ChatCard& first = card(chat);
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("a long message, line %1").arg(i);
        for (const QString& last : {QStringLiteral("one"), QStringLiteral("two")}) {
            type(first, lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + last);
            first.send();
            ASSERT_TRUE(settleTurn(chat));
            QCoreApplication::processEvents();
            QScrollBar* bar = first.messageList()->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            EXPECT_TRUE(endInView(first));
        }
        // Once the user scrolls back, a new layout leaves the place they read.
        QScrollBar* bar = first.messageList()->verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        first.resize(300, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 0);
    }
    // A card opened on the long conversation stays at its top.
    ChatCard& second = card(chat);
    QCoreApplication::processEvents();
    QScrollBar* bar = second.messageList()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    // Each streamed piece keeps the end in view.
    type(second, QStringLiteral("drip"));
    second.send();
    for (int piece = 0; piece < 3; ++piece) {
        const std::string before = chat.conversation().messages.back().text;
        ASSERT_TRUE(eventually([&] { return chat.conversation().messages.back().text != before; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(endInView(second)) << piece;
    }
    chat.reset();
}

TEST_F(ChatCardTest, PictureOfALongConversation)
{
    WidgetChat& chat = editorChat();
    ChatCard& shown = card(chat);
    for (const char* text : {"Make it count down **25 minutes** and show the time left",
             "also a `stop` command\nand a [link](https://example.org/docs) to the docs",
             "stream", "Now a title in **bold** over `mono` digits, with the seconds\nticking and a ring round the minutes",
             "stream", "die"}) {
        type(shown, QString::fromUtf8(text));
        shown.send();
        ASSERT_TRUE(settleTurn(chat));
    }
    type(shown, QStringLiteral("wait"));
    shown.send();
    type(shown, QStringLiteral("Next: a sound when it ends"));
    QCoreApplication::processEvents();
    const QImage picture = savePicture(shown, "chat-card-long");
    // Longer than the list: the end is in view once all is laid out.
    ASSERT_GT(shown.messageList()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(endInView(shown));
    EXPECT_GT(ink(picture, QRect(0, 0, picture.width(), picture.height())), 0.05);
    chat.reset();

    shown.setAgent(std::nullopt);
    auto* logos = shown.connectCard()->findChild<app::AgentLogoStack*>();
    ASSERT_NE(logos, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logos->loadedCount() == 3; }, 5000));
    savePicture(shown, "chat-card-connect");
}

// Messages ---------------------------------------------------------------------------------------

class MessageViewTest : public ::testing::Test {
protected:
    MessageView& show(Conversation::Message message)
    {
        view = std::make_unique<MessageView>(&applications);
        view->setMessage(message);
        view->resize(340, view->heightForWidth(340));
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    platform::FakeApplications applications;
    std::unique_ptr<MessageView> view;
};

TEST_F(MessageViewTest, TheUsersTextIsShownAsTyped)
{
    const std::string typed = "**not bold** `not code` <b>tag</b> # not a heading";
    MessageView& shown = show({Role::User, typed, std::string("ignored tool"), Status::Done, std::string("ignored")});
    EXPECT_EQ(shown.text()->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown.text()->text().toStdString(), typed);
    EXPECT_FALSE(shown.workingRow()->isVisible());
    EXPECT_FALSE(shown.warning()->isVisible());
}

TEST_F(MessageViewTest, AShortBubbleSitsAtTheRightAndALongOneWraps)
{
    MessageView& shortOne = show({Role::User, "ok", std::nullopt, Status::Done, std::nullopt});
    const QRect label = shortOne.text()->geometry();
    EXPECT_LT(label.width(), 100);
    EXPECT_EQ(label.right() + 1 + 12, shortOne.width());

    MessageView& longOne = show({Role::User, std::string(400, 'w') + " words", std::nullopt, Status::Done, std::nullopt});
    EXPECT_EQ(longOne.text()->geometry().left(), 12);
    EXPECT_GT(longOne.height(), 2 * longOne.text()->fontMetrics().height());
}

// The view keeps its measured sizes while a reply streams: each must follow the text and the width.
TEST_F(MessageViewTest, MeasuredSizesFollowTheTextAndTheWidth)
{
    const std::string line = "one two three four five six seven eight nine ten eleven twelve ";
    for (const Role role : {Role::User, Role::Agent}) {
        const auto message = [&](const std::string& text) { return Conversation::Message{role, text, std::nullopt, Status::Done, std::nullopt}; };
        MessageView& shown = show(message("ok"));
        const int one = shown.heightForWidth(340);
        shown.setMessage(message(line + line + line));
        const int three = shown.heightForWidth(340);
        EXPECT_GT(three, one) << "a longer text is taller";
        EXPECT_GT(shown.heightForWidth(170), three) << "a narrower view is taller";
        EXPECT_EQ(shown.heightForWidth(340), three) << "and as tall again at the first width";
        shown.setMessage(message("ok"));
        EXPECT_EQ(shown.heightForWidth(340), one);
        if (role == Role::User) {
            shown.resize(340, one);
            QCoreApplication::processEvents();
            EXPECT_LT(shown.text()->geometry().width(), 100) << "the bubble shrinks with its text";
        }
    }
}

// The agent's text is measured apart from its label; the label must get exactly the height it lays
// its text out in, or the text is cut off or floats in a gap.
TEST_F(MessageViewTest, AgentTextGetsTheHeightItsLabelNeeds)
{
    const std::string words = "one two three four five six seven eight nine ten eleven twelve ";
    const std::string texts[] = {
        "ok",
        words + words + words,
        "a **bold** claim with `mono 12:00` digits and [a link](https://example.org/a/very/long/path) " + words,
        "first line\nsecond line\n\nafter a blank line",
        std::string(120, 'w') + " unbroken",
    };
    for (const int width : {340, 120}) {
        for (const std::string& text : texts) {
            view = std::make_unique<MessageView>(&applications);
            view->setMessage({Role::Agent, text, std::nullopt, Status::Done, std::nullopt});
            view->resize(width, view->heightForWidth(width));
            view->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(view->text()->height(), view->text()->heightForWidth(width)) << width << " " << text;
        }
    }
}

// The reply is drawn from the document it was measured in, except while the label's own selection
// has to show.
TEST_F(MessageViewTest, AgentTextShowsASelection)
{
    const std::string words = "one two three four five six seven eight nine ten eleven twelve ";
    MessageView& shown = show({Role::Agent, "a **bold** claim and [a link](https://example.org) " + words + words,
        std::nullopt, Status::Done, std::nullopt});
    const QImage drawn = shown.grab().toImage();
    shown.text()->setSelection(0, 12);
    ASSERT_TRUE(shown.text()->hasSelectedText());
    EXPECT_NE(shown.grab().toImage(), drawn);
}

TEST_F(MessageViewTest, AgentTextIsInlineMarkdown)
{
    MessageView& shown = show({Role::Agent, "Set it to **25** minutes\n\n# kept\n<img src=x onerror=y>",
        std::nullopt, Status::Done, std::nullopt});
    EXPECT_EQ(shown.text()->textFormat(), Qt::RichText);
    const QString html = shown.text()->text();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>25</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<br><br># kept<br>&lt;img")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_EQ(shown.text()->accessibleName(), QStringLiteral("Set it to 25 minutes\n\n# kept\n<img src=x onerror=y>"));
}

struct StateCase {
    const char* name;
    Conversation::Message message;
    bool text;
    std::optional<const char*> working; // the working row's words
    bool warning;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class AgentMessage : public MessageViewTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AgentMessage, ShowsItsPieces)
{
    const StateCase& c = GetParam();
    MessageView& shown = show(c.message);
    EXPECT_EQ(shown.text()->isVisible(), c.text);
    EXPECT_EQ(shown.workingRow()->isVisible(), c.working.has_value());
    if (c.working) {
        EXPECT_EQ(shown.toolLabel()->accessibleName(), QString::fromUtf8(*c.working));
    }
    EXPECT_EQ(shown.warning()->isVisible(), c.warning);
    if (c.warning) {
        EXPECT_EQ(shown.warningLabel()->text().toStdString(), *c.message.error);
    }
    if (!c.text && !c.working && !c.warning) {
        EXPECT_EQ(shown.heightForWidth(340), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(States, AgentMessage, ::testing::Values(
    StateCase{"JustAsked", {Role::Agent, "", std::nullopt, Status::Working, std::nullopt}, false, "Thinking\u2026", false},
    StateCase{"Streaming", {Role::Agent, "Part", std::nullopt, Status::Working, std::nullopt}, true, "Thinking\u2026", false},
    StateCase{"RunningATool", {Role::Agent, "", std::string("Editing widget.json"), Status::Working, std::nullopt}, false,
        "Editing widget.json", false},
    StateCase{"Done", {Role::Agent, "Done.", std::nullopt, Status::Done, std::nullopt}, true, std::nullopt, false},
    StateCase{"DoneAndEmpty", {Role::Agent, "", std::nullopt, Status::Done, std::nullopt}, false, std::nullopt, false},
    StateCase{"Failed", {Role::Agent, "Half", std::nullopt, Status::Failed, std::string("Gemini CLI stopped (3)")}, true,
        std::nullopt, true},
    StateCase{"FailedEmpty", {Role::Agent, "", std::nullopt, Status::Failed, std::string("closed")}, false, std::nullopt,
        true}),
    [](const ::testing::TestParamInfo<StateCase>& param) { return std::string(param.param.name); });

TEST_F(MessageViewTest, ALongToolTitleStaysOnOneLine)
{
    const std::string title(300, 't');
    MessageView& shown = show({Role::Agent, "", title, Status::Working, std::nullopt});
    EXPECT_LT(shown.toolLabel()->text().size(), static_cast<qsizetype>(title.size()));
    EXPECT_TRUE(shown.toolLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(shown.workingRow()->height(), shown.toolLabel()->fontMetrics().height() + 4);
}

struct LinkCase {
    const char* address;
    bool opens;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.address;
}

class AgentLink : public MessageViewTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(AgentLink, OpensOnlyWebAndMailAddresses)
{
    MessageView& shown = show({Role::Agent, "see the docs", std::nullopt, Status::Done, std::nullopt});
    EXPECT_EQ(shown.openLink(QString::fromUtf8(GetParam().address)), GetParam().opens);
    if (GetParam().opens) {
        ASSERT_EQ(applications.opened().size(), 1);
        EXPECT_EQ(applications.opened().front(), QUrl(QString::fromUtf8(GetParam().address)));
    } else {
        EXPECT_TRUE(applications.opened().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, AgentLink, ::testing::Values(
    LinkCase{"https://example.org/docs?a=1", true},
    LinkCase{"http://example.org", true},
    LinkCase{"mailto:me@example.org", true},
    LinkCase{"javascript:alert(1)", false},
    LinkCase{"file:///etc/passwd", false},
    LinkCase{"tessellon://update/install", false},
    LinkCase{"https://", false}));

TEST_F(MessageViewTest, ALinkIsActivatedOnlyByAClick)
{
    MessageView& shown = show({Role::Agent, "read [the guide](https://example.org/guide) first", std::nullopt,
        Status::Done, std::nullopt});
    EXPECT_TRUE(shown.text()->text().contains(QStringLiteral("<a href=\"https://example.org/guide\">the guide</a>")));
    EXPECT_FALSE(shown.text()->openExternalLinks());
    EXPECT_TRUE(applications.opened().isEmpty());
    emit shown.text()->linkActivated(QStringLiteral("https://example.org/guide"));
    ASSERT_EQ(applications.opened().size(), 1);
    EXPECT_EQ(applications.opened().front(), QUrl(QStringLiteral("https://example.org/guide")));
}

} // namespace
} // namespace tessellon::testing
