// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"

#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeSyntheticInput.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/Xdg/XdgApplications.h"
#include "Tessellon/Widgets/Runtime/PlatformServices.h"

#include <qcoro/qcorotask.h>

#include <filesystem>

namespace tessellon::widgets::testing {
namespace {

TEST_F(RuntimeFixture, PasteInBringsTheApplicationForwardAndUsesTheTerminalKeyWhereNeeded)
{
    platform::FakeWindowTracker windows;
    platform::FakeSyntheticInput input;
    platform::FakeApplications applications;
    applications.setInstalled({{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, {}, {}}});
    windows.open({1, QStringLiteral("notes.txt"), QStringLiteral("org.example.Editor"), 10, {}, false});
    windows.open({2, QStringLiteral("shell"), QStringLiteral("org.gnome.Terminal"), 11, {}, false});
    windows.open({3, QStringLiteral("island"), QStringLiteral("org.example.Editor"), 12, {}, true});
    PlatformParts parts;
    parts.input = &input;
    parts.windows = &windows;
    parts.applications = &applications;
    runtime->setServices(platformServices(parts));
    widget("w", R"({"id": "w", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "w"}}}}, "commands": {
        "editor": {"do": [{"paste_in": "org.example.Editor"}]},
        "terminal": {"do": [{"paste_in": "org.gnome.Terminal"}]},
        "missing": {"do": [{"paste_in": "org.example.Gone"}]}}})");
    load();
    runtime->open("w");

    struct Case {
        const char* command;
        bool ok;
        std::optional<quint64> front;
        const char* key;
    };
    const Case cases[] = {
        {"editor", true, 1, "ctrl+v"},
        {"terminal", true, 2, "ctrl+shift+v"},
        {"missing", false, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const auto before = input.pressed().size();
        auto task = runtime->runCommand("w", c.command, {}, true);
        EXPECT_EQ(QCoro::waitFor(task).ok, c.ok) << c.command;
        if (c.front) {
            EXPECT_EQ(windows.frontWindow()->id, *c.front) << c.command << ": never our own window of the same id";
        }
        if (c.key) {
            ASSERT_EQ(input.pressed().size(), before + 1) << c.command;
            EXPECT_EQ(input.pressed().back(), *spec::KeyCombo::parse(c.key)) << c.command;
        } else {
            EXPECT_EQ(input.pressed().size(), before) << c.command;
        }
    }
    EXPECT_EQ(runtime->services().installedApplications().size(), 1u);
}

// Join with no application for the link: the opener's exit is waited for, the card stays and says
// why, and so does the command's answer.
TEST_F(RuntimeFixture, AJoinTheOpenerRefusesSaysWhyInTheCardAndTheAnswer)
{
    tessellon::testing::TemporaryFolder tools;
    const auto opener = tools.write("xdg-open", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    platform::XdgApplications applications(nullptr, QString::fromStdString(opener.string()));
    PlatformParts parts;
    parts.applications = &applications;
    runtime->setServices(platformServices(parts));
    widget("w", R"({"id": "w", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "w"}}}}, "commands": {
        "join": {"do": [{"open_url": "https://meet.example.com/abc-defg-hij"}, "dismiss"]}}})");
    load();
    runtime->open("w");
    auto task = runtime->runCommand("w", "join", {}, true);
    const auto outcome = QCoro::waitFor(task);
    const std::string why = "The link could not be opened: no application is set up to open it.";
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "join stopped: " + why);
    EXPECT_EQ(shown(), "w.main") << "the card stays to say it";
    EXPECT_EQ(dataText("error"), why);
}

} // namespace
} // namespace tessellon::widgets::testing
