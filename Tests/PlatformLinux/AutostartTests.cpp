// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeAutostart.h"
#include "Platform/Xdg/DesktopEntry.h"
#include "Platform/Xdg/XdgAutostart.h"

#include "EnvironmentScope.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <filesystem>
#include <sys/stat.h>

using namespace tessellon::platform;
using tessellon::testing::EnvironmentScope;
using tessellon::testing::readFile;
using tessellon::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override { env.set("XDG_CONFIG_HOME", (root / "config").c_str()); }
    fs::path file() const { return root / "config/autostart/tessellon.desktop"; }

    TemporaryFolder root;
    EnvironmentScope env;
};

TEST_F(XdgAutostartTest, StatusFollowsTheFile)
{
    const struct {
        const char* name;
        const char* text; // nullptr: no file
        bool enabled;
    } cases[] = {
        {"no file", nullptr, false},
        {"plain", "[Desktop Entry]\nType=Application\nExec=tessellon --background\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=tessellon --background\nHidden=true\n", false},
        {"switched off by GNOME", "[Desktop Entry]\nExec=tessellon\nX-GNOME-Autostart-enabled=false\n", false},
        {"not a desktop entry", "garbage\n", false},
        {"a pipe", "", false},
    };
    XdgAutostart autostart(QStringLiteral("/usr/bin/tessellon"));
    EXPECT_EQ(XdgAutostart::filePath(), QString::fromStdString(file().string()));
    for (const auto& c : cases) {
        fs::remove(file());
        if (c.text && *c.text == 0)
            ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0) << "reading it must not wait for a writer";
        else if (c.text)
            root.write("config/autostart/tessellon.desktop", c.text);
        EXPECT_EQ(autostart.isEnabled(), c.enabled) << c.name;
    }
}

TEST_F(XdgAutostartTest, EnablingWritesAFileThatStartsTheProgramInTheBackground)
{
    const QString program = QStringLiteral("/opt/My \"Apps\"/$HOME/back\\slash/tessellon");
    XdgAutostart autostart(program);
    root.write("config/autostart/tessellon.desktop", "[Desktop Entry]\nExec=old\nHidden=true\n");
    QString error;
    ASSERT_TRUE(autostart.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(autostart.isEnabled());
    const auto entry = DesktopEntry::load(QString::fromStdString(file().string()));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->command({}), (QStringList{program, QStringLiteral("--background")}));

    ASSERT_TRUE(autostart.setEnabled(false, &error));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(autostart.setEnabled(false)) << "turning off what is off succeeds";
}

TEST_F(XdgAutostartTest, EnablingLeavesTheTargetOfALinkAlone)
{
    const auto elsewhere = root.write("elsewhere.desktop", "[Desktop Entry]\nHidden=true\n");
    fs::create_directories(file().parent_path());
    fs::create_symlink(elsewhere, file());
    XdgAutostart autostart(QStringLiteral("/usr/bin/tessellon"));
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(readFile(elsewhere), "[Desktop Entry]\nHidden=true\n");
    EXPECT_TRUE(autostart.isEnabled());
}

TEST_F(XdgAutostartTest, AFailureSaysWhyAndStatusTellsTheTruth)
{
    root.write("config/autostart", "a file where the folder should be");
    XdgAutostart autostart(QStringLiteral("/usr/bin/tessellon"));
    QString error;
    EXPECT_FALSE(autostart.setEnabled(true, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Tessellon could not"))) << error.toStdString();
    EXPECT_FALSE(autostart.isEnabled());
}

TEST(FakeAutostart, RefusesWhenToldTo)
{
    FakeAutostart fake;
    EXPECT_TRUE(fake.setEnabled(true));
    EXPECT_TRUE(fake.isEnabled());
    fake.setRefusal(QStringLiteral("no"));
    QString error;
    EXPECT_FALSE(fake.setEnabled(false, &error));
    EXPECT_EQ(error, QStringLiteral("no"));
    EXPECT_TRUE(fake.isEnabled());
}

} // namespace

namespace {

TEST(ShippedDesktopEntry, OpensTessellonAddressesWithTheApplication)
{
    const auto entry = DesktopEntry::load(QStringLiteral(TESSELLON_RESOURCES_DIR "/linux/sh.tessellon.Tessellon.desktop"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->string(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_TRUE(entry->list(QStringLiteral("MimeType")).contains(QStringLiteral("x-scheme-handler/tessellon")));
    EXPECT_EQ(entry->command({QUrl(QStringLiteral("tessellon://feedback/not-for-me"))}),
        (QStringList{QStringLiteral("tessellon"), QStringLiteral("tessellon://feedback/not-for-me")}));
    const QString icon = entry->string(QStringLiteral("Icon"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TESSELLON_RESOURCES_DIR "/linux/") + icon + QStringLiteral(".svg")));
}

} // namespace
