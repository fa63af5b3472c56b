// SPDX-License-Identifier: MIT
#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"

#include "Tessellon/App/Ideas/EvidenceTimes.h"
#include "Tessellon/App/Ideas/IdeaFacts.h"
#include "Tessellon/App/Ideas/IdeaPreview.h"
#include "Tessellon/App/Ideas/NotForMe.h"
#include "Tessellon/App/Ideas/StatusBadge.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QLabel>
#include <QTest>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessellon::app {
namespace {

using Status = spec::Idea::Status;

// English as written in the United States, for the duration of a test.
class EnglishScope {
public:
    EnglishScope()
        : m_previous(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~EnglishScope()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_previous, status);
    }

private:
    icu::Locale m_previous;
};

struct BadgeCase {
    const char* name;
    Status status;
    bool draft;
    StatusBadge::Look look;
};

class Badges : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(Badges, SayTheDecisionOrTheDraft)
{
    spec::Idea idea;
    idea.status = GetParam().status;
    if (GetParam().draft)
        idea.draft = "standup-notes";
    EXPECT_EQ(StatusBadge::look(idea), GetParam().look);
    StatusBadge badge(idea);
    EXPECT_EQ(badge.accessibleName(), GetParam().look.text);
}

INSTANTIATE_TEST_SUITE_P(Ideas, Badges,
    ::testing::Values(BadgeCase{"NewWithoutDraft", Status::undecided, false, {QStringLiteral("New"), StatusBadge::Colour::blue}},
        BadgeCase{"NewWithDraft", Status::undecided, true, {QStringLiteral("Draft"), StatusBadge::Colour::purple}},
        BadgeCase{"AcceptedWithDraft", Status::accepted, true, {QStringLiteral("Accepted"), StatusBadge::Colour::green}},
        BadgeCase{"AcceptedWithoutDraft", Status::accepted, false, {QStringLiteral("Accepted"), StatusBadge::Colour::green}},
        BadgeCase{"DismissedWithDraft", Status::dismissed, true, {QStringLiteral("Dismissed"), StatusBadge::Colour::secondary}}),
    [](const auto& test) { return std::string(test.param.name); });

struct EvidenceCase {
    const char* name;
    std::vector<std::string> items;
    std::vector<EvidenceTimes::Group> groups;
};

// ICU 72 puts a narrow no-break space before the day period.
const QString am = QStringLiteral("\u202fAM");
const QString pm = QStringLiteral("\u202fPM");

class Evidence : public ::testing::TestWithParam<EvidenceCase> {
protected:
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    EnglishScope english;
};

TEST_P(Evidence, GroupsNeighbouringItemsOfOneDay)
{
    stats::DateText text;
    EXPECT_EQ(EvidenceTimes::groups(GetParam().items, text), GetParam().groups);
}

TEST_P(Evidence, ShowsOneRowPerGroupInItsPlace)
{
    EvidenceTimes view({});
    view.setItems(GetParam().items);
    ASSERT_EQ(view.rowCount(), int(GetParam().groups.size()));
    for (int row = 0; row < view.rowCount(); ++row) {
        EXPECT_EQ(view.day(row), GetParam().groups[std::size_t(row)].day) << row;
        EXPECT_EQ(view.times(row), GetParam().groups[std::size_t(row)].times.join(QStringLiteral(", "))) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Ideas, Evidence,
    ::testing::Values(
        EvidenceCase{"TwoTimesOfOneDayThenTheNext", {"2026-03-02 09:00", "2026-03-02 14:30", "2026-03-03 08:15"},
            {{QStringLiteral("Mon, Mar 2"), {QStringLiteral("9:00") + am, QStringLiteral("2:30") + pm}},
                {QStringLiteral("Tue, Mar 3"), {QStringLiteral("8:15") + am}}}},
        EvidenceCase{"TextsThatAreNoDatesShareARowWithoutADay", {"around lunch", "most Fridays"},
            {{QString(), {QStringLiteral("around lunch"), QStringLiteral("most Fridays")}}}},
        // Items are not sorted: one day can head two rows, and each keeps its own place.
        EvidenceCase{"OneDayTwiceApart", {"2026-03-02 09:00", "someday", "2026-03-02 10:00"},
            {{QStringLiteral("Mon, Mar 2"), {QStringLiteral("9:00") + am}}, {QString(), {QStringLiteral("someday")}},
                {QStringLiteral("Mon, Mar 2"), {QStringLiteral("10:00") + am}}}},
        EvidenceCase{"NoDayTwiceApart", {"early", "2026-03-02 09:00", "late"},
            {{QString(), {QStringLiteral("early")}}, {QStringLiteral("Mon, Mar 2"), {QStringLiteral("9:00") + am}},
                {QString(), {QStringLiteral("late")}}}},
        // Read in the user's zone, whatever UTC says: 00:30 in Berlin is still Tuesday there.
        EvidenceCase{"TheUsersOwnDay", {"2026-03-03 00:30"}, {{QStringLiteral("Tue, Mar 3"), {QStringLiteral("12:30") + am}}}},
        EvidenceCase{"NearlyTheFormat", {"2026-03-02 9:00", "2026-13-02 09:00"},
            {{QString(), {QStringLiteral("2026-03-02 9:00"), QStringLiteral("2026-13-02 09:00")}}}},
        EvidenceCase{"Nothing", {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EvidenceRows, FollowNewItemsRowByRow)
{
    tessellon::testing::TimeZoneScope zone("Europe/Berlin");
    EnglishScope english;
    EvidenceTimes view({"2026-03-02 09:00", "someday", "2026-03-02 10:00"});
    view.setItems({"2026-03-03 08:15", "2026-03-03 09:15"});
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.day(0), QStringLiteral("Tue, Mar 3"));
    EXPECT_EQ(view.times(0), QStringLiteral("8:15") + am + QStringLiteral(", 9:15") + am);
    view.setItems({"x", "2026-03-03 08:15", "y", "2026-03-03 08:15"});
    ASSERT_EQ(view.rowCount(), 4);
    EXPECT_EQ(view.times(2), QStringLiteral("y"));
    EXPECT_EQ(view.day(3), QStringLiteral("Tue, Mar 3"));
}

TEST(IdeaFacts, ShowWhatItWouldSaveOnlyWhenTheIdeaSays)
{
    spec::Idea idea("Standup notes", "You copy tickets", {}, "Weekdays at 9:55", "Shows the tickets");
    EXPECT_EQ(IdeaFacts(idea).texts().size(), 1);
    EXPECT_EQ(IdeaFacts(idea).texts()[0]->text(), QStringLiteral("Weekdays at 9:55"));
    idea.saves = "Two minutes a day";
    const IdeaFacts both(idea);
    ASSERT_EQ(both.texts().size(), 2);
    EXPECT_EQ(both.texts()[1]->text(), QStringLiteral("Two minutes a day"));
}

TEST(NotForMe, ReturnAndTheButtonBothDismissAlsoWithoutAReason)
{
    InputText reason;
    int dismissed = 0;
    NotForMe form(reason, [&] { ++dismissed; });
    form.show();
    QTest::keyClick(form.field(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
    form.button()->click();
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(reason.value(), QString());

    QTest::keyClicks(form.field(), QStringLiteral("too noisy"));
    QTest::keyClick(form.field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(form.field(), QStringLiteral("at 9"));
    EXPECT_EQ(dismissed, 2) << "Shift+Return starts a new line";
    EXPECT_EQ(reason.value(), QStringLiteral("too noisy\nat 9"));
    EXPECT_GE(form.field()->shownLines(), 2);
    EXPECT_LE(form.field()->shownLines(), 4);
    EXPECT_EQ(form.width(), NotForMe::formWidth);
    // A reason typed earlier is there when the form is made again.
    NotForMe again(reason, [] {});
    EXPECT_EQ(again.field()->toPlainText(), QStringLiteral("too noisy\nat 9"));
}

struct PictureCase {
    const char* name;
    std::string reference; // "<folder>" stands for the folder's own path
    bool shown;
};

class LocalPictures : public ::testing::TestWithParam<PictureCase> {
protected:
    LocalPictures()
    {
        folder.write("idea/icon.png", "png");
        folder.write("idea/sub/pic.png", "png");
        folder.write("outside.png", "png");
        std::filesystem::create_symlink(folder.path() / "outside.png", folder.path() / "idea/link.png");
        std::filesystem::create_symlink(folder.path() / "idea/icon.png", folder.path() / "idea/inner-link.png");
    }
    QString idea() const { return QString::fromStdString((folder.path() / "idea").string()); }
    QString reference() const
    {
        QString text = QString::fromStdString(GetParam().reference);
        text.replace(QStringLiteral("<folder>"), QString::fromStdString(folder.path().string()));
        return text;
    }

    tessellon::testing::TemporaryFolder folder;
};

TEST_P(LocalPictures, OnlyFilesInsideTheIdeasFolder)
{
    EXPECT_EQ(IdeaPreview::isInside(reference(), idea()), GetParam().shown);
}

TEST_P(LocalPictures, AreKeptInGlyphsAndCardsAlike)
{
    // The same reference at every place a rendering can name a picture.
    const spec::UnicodeText ref(reference().toStdString());
    using Block = spec::Rendered::Block;
    spec::Rendered rendered;
    rendered.leading = spec::Glyph{spec::Glyph::Group{{spec::Glyph{spec::Glyph::Image{ref}}}}};
    rendered.trailing = spec::Glyph{spec::Glyph::Equalizer{true, ref}};
    spec::Rendered::Expanded card;
    card.image = ref;
    card.blocks.push_back(Block{Block::Row{{Block{Block::Image{ref}}, Block{Block::Swatches{ref, {}}}}, {}}});
    card.blocks.push_back(Block{Block::Stack{{Block{Block::Button{std::nullopt, std::nullopt, {}, {}, {}, ref}}}, {}}});
    spec::Rendered::ListRow row;
    row.image = ref;
    card.blocks.push_back(Block{Block::List{{row}}});
    spec::Rendered::Slider slider;
    slider.tintFromImage = ref;
    card.blocks.push_back(Block{slider});
    rendered.expanded = card;

    IdeaPreview::keepLocalPictures(rendered, idea());
    const std::string kept = GetParam().shown ? ref.str() : std::string();
    const auto& group = std::get<spec::Glyph::Group>(rendered.leading->payload);
    EXPECT_EQ(std::get<spec::Glyph::Image>(group.members[0].payload).reference.str(), kept);
    EXPECT_EQ(std::get<spec::Glyph::Equalizer>(rendered.trailing->payload).tintFromImage->str(), kept);
    EXPECT_EQ(rendered.expanded->image->str(), kept);
    const auto& children = std::get<Block::Row>(rendered.expanded->blocks[0].payload).children;
    EXPECT_EQ(std::get<Block::Image>(children[0].payload).reference.str(), kept);
    EXPECT_EQ(std::get<Block::Swatches>(children[1].payload).fromImage.str(), kept);
    const auto& stacked = std::get<Block::Stack>(rendered.expanded->blocks[1].payload).children;
    EXPECT_EQ(std::get<Block::Button>(stacked[0].payload).image->str(), kept);
    EXPECT_EQ(std::get<Block::List>(rendered.expanded->blocks[2].payload).rows[0].image->str(), kept);
    EXPECT_EQ(std::get<spec::Rendered::Slider>(rendered.expanded->blocks[3].payload).tintFromImage->str(), kept);
}

INSTANTIATE_TEST_SUITE_P(Ideas, LocalPictures,
    ::testing::Values(PictureCase{"FileInTheFolder", "icon.png", true},
        PictureCase{"FileInASubfolder", "sub/pic.png", true},
        PictureCase{"AbsolutePathInside", "<folder>/idea/icon.png", true},
        PictureCase{"LinkToAFileInside", "inner-link.png", true},
        PictureCase{"WebAddress", "https://example.com/pixel.png", false},
        PictureCase{"PlainWebAddress", "http://example.com/pixel.png", false},
        PictureCase{"ApplicationIcon", "app:org.gnome.TextEditor", false},
        PictureCase{"ClimbsOut", "../outside.png", false},
        PictureCase{"ClimbsOutAndBack", "sub/../../outside.png", false},
        PictureCase{"AbsolutePathOutside", "<folder>/outside.png", false},
        PictureCase{"LinkToAFileOutside", "link.png", false},
        PictureCase{"SystemFile", "/etc/hostname", false},
        PictureCase{"Missing", "nowhere.png", false},
        PictureCase{"TheFolderItself", ".", false},
        PictureCase{"Empty", "", false}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace tessellon::app
