// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainPages.h"

#include "Platform/FileManager.h"
#include "Platform/ReplyFiles.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Authoring/EditorChats.h"
#include "Tessellon/App/Authoring/WidgetEditor.h"
#include "Tessellon/App/FeedbackForm.h"
#include "Tessellon/App/Ideas/DraftPage.h"
#include "Tessellon/App/Ideas/SuggestedRow.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/App/Import/ImportReviewPage.h"
#include "Tessellon/App/PlatformBundle.h"
#include "Tessellon/App/Settings/AgentPage.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/DeveloperPage.h"
#include "Tessellon/App/Settings/IslandSettingsPage.h"
#include "Tessellon/App/Settings/PrivacySettings.h"
#include "Tessellon/App/Settings/WidgetsPage.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QDir>

namespace tessellon::app {

MainPages::MainPages(Parts parts)
    : m_parts(parts)
{
}

bool MainPages::hasContent(AppModel::Page page) const
{
    const auto& p = m_parts;
    switch (page) {
    case AppModel::Page::widget: return p.app.editingWidget().has_value();
    case AppModel::Page::importReview: {
        const auto* imports = p.app.findChild<ImportFlow*>();
        return imports && imports->pending();
    }
    case AppModel::Page::draft: {
        const auto& open = p.app.openDraft();
        return open && p.suggestions && p.suggestions->idea(open->idea.toStdString(), open->run.toStdString());
    }
    default: return true;
    }
}

QWidget* MainPages::make(AppModel::Page page, QWidget* parent)
{
    auto& p = m_parts;
    auto& bundle = p.platform;
    switch (page) {
    case AppModel::Page::island: {
        const SettingsParts parts{p.island, p.islandSettings, p.desktop, p.images, p.widths, *bundle.defaults};
        return new IslandSettingsPage(p.widgets, parts, parent);
    }
    case AppModel::Page::importReview: {
        auto* imports = p.app.findChild<ImportFlow*>();
        if (!imports || !imports->pending())
            return nullptr;
        return new ImportReviewPage(p.app, *imports, p.widgets, p.agents, bundle.applications.get(), parent);
    }
    case AppModel::Page::privacy:
        return new PrivacySettings(p.app, bundle.applications.get(), parent);
    case AppModel::Page::widgets: {
        // Imports outlive the page (the review takes them over); unpacked where only we can read.
        auto* imports = p.app.findChild<ImportFlow*>();
        if (!imports) {
            const auto root = platform::privateRuntimeFolder();
            if (!root)
                return nullptr;
            imports = new ImportFlow(*root, &p.app);
        }
        auto* widgetsPage = new WidgetsPage(p.app, p.widgets, *imports, {p.desktop, p.images, p.widths}, parent);
        if (p.suggestions)
            widgetsPage->setIdeasRow(
                new SuggestedRow(p.app, p.widgets, *p.suggestions, p.agents, {p.desktop, p.images, p.widths}));
        return widgetsPage;
    }
    case AppModel::Page::draft: {
        const auto& open = p.app.openDraft();
        if (!open || !p.suggestions)
            return nullptr;
        const std::string run = open->run.toStdString();
        const std::string ideaID = open->idea.toStdString();
        const auto idea = p.suggestions->idea(ideaID, run);
        if (!idea)
            return nullptr;
        WidgetChat& chat = p.suggestions->chat(*idea, run, p.widgets);
        return new DraftPage(p.app, p.widgets, p.agents, *p.suggestions, chat, run, ideaID, {p.desktop, p.images, p.widths},
            bundle.applications.get(), parent);
    }
    case AppModel::Page::agent: {
        if (!bundle.applications || !bundle.clipboard)
            return nullptr;
        widgets::WidgetController& controller = p.widgets;
        AgentSettings& agents = p.agents;
        FeedbackForm& feedback = p.feedback;
        AgentPageParts parts{
            .logo = [&controller](const std::string& id) -> std::optional<QString> {
                const auto file = controller.agentLogo(id);
                return file ? std::optional(QString::fromStdString(file->string())) : std::nullopt;
            },
            .logos = controller.agentLogos(),
            .requestAgent = [&feedback, &agents] { feedback.show(agents.missingAgentRequest()); },
            .opener = *bundle.applications,
            .clipboard = *bundle.clipboard,
            .executable = AgentSettings::ownExecutable(),
            .home = QDir::homePath(),
        };
        return new AgentPage(p.agents, std::move(parts), parent);
    }
    case AppModel::Page::widget: {
        const auto id = p.app.editingWidget();
        if (!id)
            return nullptr;
        // One chat per widget for the whole run: the transcript outlives the page.
        auto* chats = p.app.findChild<EditorChats*>();
        if (!chats)
            chats = new EditorChats(p.widgets, p.agents, *bundle.defaults, &p.app);
        WidgetEditor::Parts parts{p.images, p.widths, &p.agents, bundle.applications.get(), bundle.fileManager.get(),
            p.desktop.image()};
        return new WidgetEditor(p.app, p.widgets, chats->chat(id->toStdString()), id->toStdString(), std::move(parts), parent);
    }
    case AppModel::Page::developer:
        if (!bundle.applications)
            return nullptr;
        return new DeveloperPage(p.widgets, DeveloperParts{p.island, p.islandSettings, &p.agents, *bundle.applications}, parent);
    default: return nullptr;
    }
}

} // namespace tessellon::app
