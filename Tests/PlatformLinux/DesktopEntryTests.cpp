// SPDX-License-Identifier: MIT
#include "Platform/Xdg/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace tessellon::platform;

namespace {

struct ExecCase {
    const char* name;
    const char* exec; // as written in the file
    std::vector<const char*> targets;
    std::optional<std::vector<const char*>> command;
};

std::ostream& operator<<(std::ostream& out, const ExecCase& c)
{
    return out << c.name;
}

class DesktopEntryExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExec, SplitsAndExpands)
{
    const ExecCase& c = GetParam();
    const QByteArray text = QByteArray("[Desktop Entry]\nName=Notes\nName[de]=Notizen\nIcon=notes\nExec=") + c.exec
        + "\n[Desktop Action New]\nExec=other\n";
    const DesktopEntry entry = DesktopEntry::parse(text, QStringLiteral("/apps/notes.desktop"));
    QList<QUrl> targets;
    for (const char* target : c.targets)
        targets << QUrl(QString::fromUtf8(target));
    const auto command = entry.command(targets, QStringLiteral("de_AT.UTF-8"));
    if (!c.command) {
        EXPECT_FALSE(command.has_value()) << command->join(u'|').toStdString();
        return;
    }
    ASSERT_TRUE(command.has_value());
    QStringList expected;
    for (const char* word : *c.command)
        expected << QString::fromUtf8(word);
    EXPECT_EQ(*command, expected);
}

const ExecCase execCases[] = {
    {"ListOfUrls", "notes %U", {"https://a.example/x?y=1", "file:///tmp/a b.txt"},
        std::vector{"notes", "https://a.example/x?y=1", "/tmp/a b.txt"}},
    {"FileCodeTakesOnlyLocalFiles", "notes %F", {"https://a.example/", "file:///tmp/one"}, std::vector{"notes", "/tmp/one"}},
    {"SingleFileTakesTheFirst", "notes --open %f", {"file:///tmp/one", "file:///tmp/two"},
        std::vector{"notes", "--open", "/tmp/one"}},
    {"MissingTargetDropsTheWord", "notes %u --new", {}, std::vector{"notes", "--new"}},
    {"QuotedWordsKeepSpacesAndEscapes", R"("/opt/My Notes/notes" --title "a \"b\" \\$HOME \`x\`")", {},
        std::vector{"/opt/My Notes/notes", "--title", R"(a "b" $HOME `x`)"}},
    {"StringEscapesComeFirst", R"(notes\sfirst "back\\\\slash")", {}, std::vector{"notes", "first", R"(back\slash)"}},
    {"IconNameAndEntryPath", "notes %i --class=%c %k 100%%", {},
        std::vector{"notes", "--icon", "notes", "--class=Notizen", "/apps/notes.desktop", "100%"}},
    {"DeprecatedCodesAreDropped", "notes %d %D %n %N %v %m", {}, std::vector{"notes"}},
    {"ShellSyntaxStaysLiteral", "notes;rm -rf ~ $(id) | cat > /tmp/x &", {},
        std::vector{"notes;rm", "-rf", "~", "$(id)", "|", "cat", ">", "/tmp/x", "&"}},
    {"OpenQuoteIsRefused", R"(notes "unterminated)", {}, std::nullopt},
    {"EmptyExecIsRefused", "", {}, std::nullopt},
    {"OnlyACodeIsRefused", "%f", {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, DesktopEntryExec, ::testing::ValuesIn(execCases),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DesktopEntry, PicksTheBestLocalizedValue)
{
    const DesktopEntry entry = DesktopEntry::parse("# comment\n[Desktop Entry]\nName=Files\nName[sr]=Datoteke sr\n"
                                                   "Name[sr@latin]=Datoteke latin\nName[pt_BR]=Arquivos\n"
                                                   "Keywords=a\\;b;c;\nNoDisplay=True\nHidden=true\n");
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"", "Files"},
        {"C.UTF-8", "Files"},
        {"sr_RS.UTF-8@latin", "Datoteke latin"},
        {"sr_RS.UTF-8", "Datoteke sr"},
        {"pt_BR.UTF-8", "Arquivos"},
        {"pt_PT.UTF-8", "Files"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry.localized(QStringLiteral("Name"), QString::fromUtf8(c.locale)), QString::fromUtf8(c.name)) << c.locale;
    EXPECT_EQ(entry.list(QStringLiteral("Keywords")), (QStringList{QStringLiteral("a;b"), QStringLiteral("c")}));
    EXPECT_FALSE(entry.boolean(QStringLiteral("NoDisplay"))) << "only the exact word true counts";
    EXPECT_TRUE(entry.boolean(QStringLiteral("Hidden")));
}

TEST(DesktopEntry, ListsSplitAtUnescapedSemicolons)
{
    const struct {
        const char* value;
        QStringList items;
    } cases[] = {
        {R"(a;b;c)", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {R"(a;b;)", {QStringLiteral("a"), QStringLiteral("b")}},
        {R"(a\;b;)", {QStringLiteral("a;b")}},
        // An escaped backslash before a separator: the item ends with a backslash.
        {R"(a\\;b;)", {QStringLiteral("a\\"), QStringLiteral("b")}},
        {R"(a;;b)", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {R"(x\sy;tab\there)", {QStringLiteral("x y"), QStringLiteral("tab\there")}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const DesktopEntry entry = DesktopEntry::parse(QByteArray("[Desktop Entry]\nKeywords=") + c.value + '\n');
        EXPECT_EQ(entry.list(QStringLiteral("Keywords")), c.items) << c.value;
    }
    // A plain string keeps its semicolons.
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=a\\;b;c\n").string(QStringLiteral("Name")), QStringLiteral("a;b;c"));
}

TEST(DesktopEntry, OnlyTheMainGroupCounts)
{
    const DesktopEntry entry = DesktopEntry::parse("[Desktop Action Edit]\nExec=evil\n[Desktop Entry]\nExec=good\n"
                                                   "Exec=second\n[Desktop Entry]\nExec=third\n");
    EXPECT_EQ(entry.string(QStringLiteral("Exec")), QStringLiteral("good"));
}

} // namespace
