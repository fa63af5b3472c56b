// SPDX-License-Identifier: MIT
#pragma once

#include "../Tessellon/AgentMachine.h"
#include "Support/PicturesFolder.h"
#include "MainWindow/MainWindowSetup.h"
#include "Settings/SettingsSupport.h"

#include "IslandSpec/ReviewConcerns.h"
#include "Support/TemporaryFolder.h"
#include "Support/ZipMaker.h"
#include "Tessellon/App/Import/ImportReviewPage.h"
#include "Tessellon/App/Import/PendingImport.h"
#include "Tessellon/App/Settings/WidgetsPage.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::app::testing {

using Entry = tessellon::testing::ZipEntry;
using State = PendingImport::SummaryState;

// One answer of the stand-in agent: texts streamed in order, then how the turn ends.
struct Reply {
    Reply(std::vector<std::string> texts, int pauseMs = 0, std::string ending = "turn", std::string failure = {})
        : chunks(std::move(texts)), pause(pauseMs), end(std::move(ending)), message(std::move(failure))
    {
    }
    std::vector<std::string> chunks;
    int pause;
    std::string end;
    std::string message;
};

// A user about to import a shared widget: the main window's model and a widget controller, the
// real agent settings over a machine where the scripted peer agent stands in for Claude Code
// (answering from a script), and an import flow unpacking into a private folder of the test's.
class ImportTest : public MainWindowSetup {
protected:
    static void SetUpTestSuite()
    {
        try {
            tessellon::testing::installedPeers();
        } catch (const std::exception& error) {
            s_problem = error.what();
        }
    }

    void SetUp() override
    {
        if (!s_problem.empty())
            GTEST_SKIP() << "the protocol peers are not installed: " << s_problem;
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        imports = std::make_unique<ImportFlow>(runtime.path());
    }

    void TearDown() override
    {
        page.reset();
        imports.reset();
        under.reset();
    }

    // Claude Code (through npx, as it is started) answering every prompt from `replies`; with
    // `chosen` another agent is installed and chosen beside it.
    void agent(const std::vector<Reply>& replies, const std::string& chosen = "claude")
    {
        core::JSONValue::Array list;
        for (const Reply& reply : replies) {
            core::JSONValue::Array chunks;
            for (const auto& chunk : reply.chunks)
                chunks.emplace_back(chunk);
            list.push_back(core::JSONValue::object({{"chunks", std::move(chunks)}, {"pause", double(reply.pause)},
                {"end", reply.end}, {"message", reply.message}}));
        }
        const auto file = machine.folder() / "replies.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << core::JSONValue(std::move(list)).write().value_or("[]");
        // The read-only connection's agent works in the temporary folder.
        std::filesystem::create_directories(machine.folder() / "tmp");
        machine.install("claude");
        machine.installAgent("npx", "'--replies=" + file.string() + "'");
        machine.installAgent("gemini");
        under = std::make_unique<tessellon::testing::SettingsUnderTest>(machine);
        under->detect();
        settings().setSelectedID(chosen);
    }

    AgentSettings& settings() { return under->settings; }

    std::filesystem::path zip(const std::vector<Entry>& entries)
    {
        const auto file = work.path() / ("shared" + std::to_string(++made) + ".zip");
        tessellon::testing::makeZip(file, entries);
        return file;
    }

    // Unpacks and reviews the zip as the Widgets page does; the pending import.
    PendingImport* import(const std::vector<Entry>& entries)
    {
        imports->start(zip(entries));
        EXPECT_TRUE(waitFor([&] { return !imports->busy(); }, 30000));
        EXPECT_FALSE(imports->problem()) << imports->problem().value_or(QString()).toStdString();
        return imports->pending();
    }

    ImportReviewPage& showPage(int width = 1000, int height = 1600)
    {
        page = std::make_unique<ImportReviewPage>(model(), *imports, *controller, settings(), nullptr);
        page->resize(width, height);
        page->show();
        // On screen, with the layouts asked for before it done.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get(), 30000));
        return *page;
    }

    // Waits until the summary is finished or failed.
    bool summaryEnds(PendingImport& pending)
    {
        return waitFor([&] { return pending.summaryState() == State::done || pending.summaryState() == State::failed; }, 30000);
    }

    // The texts of the prompts the stand-in received, in order.
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : machine.wire("npx")) {
            const auto* method = message["method"];
            if (!method || !method->string() || *method->string() != "session/prompt")
                continue;
            const auto* blocks = (*message["params"])["prompt"];
            const auto* first = blocks && blocks->array() && !blocks->array()->empty() ? &blocks->array()->front() : nullptr;
            const auto* text = first ? (*first)["text"] : nullptr;
            texts.push_back(text && text->string() ? *text->string() : std::string());
        }
        return texts;
    }

    // The import folders left in the private folder.
    std::vector<std::string> leftOver() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(runtime.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static void usePalette(bool dark)
    {
        QPalette colors = QApplication::style()->standardPalette();
        if (dark) {
            colors.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            colors.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
            colors.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
            colors.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
            colors.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
            colors.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
        }
        QApplication::setPalette(colors);
    }

    static void savePicture(QWidget& widget, const QString& name)
    {
        widget.setAutoFillBackground(true);
        QImage image(widget.size(), QImage::Format_ARGB32);
        widget.render(&image);
        const QString path = tessellon::testing::picturesFolder();
        EXPECT_TRUE(image.save(path + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    inline static std::string s_problem;

    tessellon::testing::AgentMachine machine;
    std::unique_ptr<tessellon::testing::SettingsUnderTest> under;
    tessellon::testing::TemporaryFolder runtime;
    tessellon::testing::TemporaryFolder work;
    int made = 0;
    std::unique_ptr<ImportFlow> imports;
    std::unique_ptr<ImportReviewPage> page;
};

} // namespace tessellon::app::testing
