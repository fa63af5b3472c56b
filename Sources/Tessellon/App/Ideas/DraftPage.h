// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Idea.h"
#include "Tessellon/App/Ideas/DraftForm.h"
#include "Tessellon/App/Settings/WidgetCard.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace tessellon::platform {
class Applications;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class AppModel;
class BuildingSkeleton;
class ChatCard;
class IslandModel;
class NotForMePopover;
class PreviewStage;
class SuggestionsModel;
class TessButton;
class WidgetChat;

// The page of one widget idea while the agent builds its draft: the idea's name with "Not for Me"
// and "Accept", a problem line, the live preview of the draft beside the draft chat, and the
// idea's facts. The first time the page shows an idea without a draft and with an empty chat, it
// sends the build request. The draft's widget.json is read again after every change of the chat's
// conversation, on a worker (only the latest read applies; reads never overlap); until one reads,
// the hammering placeholder stands in the preview, with the read's error once one failed. The
// preview shows only pictures inside the draft's folder.
//
// Accept installs the draft in the background (the model reads it again and installs nothing when
// it does not read; Accept is off meanwhile) and then opens the new widget in the editor; its
// failure stays in the problem line. A dismissal that
// fails stays on the page with "Couldn't dismiss it: …". Main thread only.
class DraftPage : public QScrollArea {
    Q_OBJECT

public:
    DraftPage(AppModel& app, widgets::WidgetController& widgets, AgentSettings& agents, SuggestionsModel& model,
              WidgetChat& chat,
              std::string run, std::string ideaID, const WidgetCard::Parts& parts,
              platform::Applications* opener = nullptr, QWidget* parent = nullptr);
    ~DraftPage() override;

    DraftForm& form() { return m_form; }
    IslandModel& preview() const { return *m_preview; }
    // The idea as stored now; none once it is gone.
    std::optional<spec::Idea> idea() const;

    // Reads the idea's draft again (on a worker) and shows it.
    void load();
    void showPreview();
    void accept();
    void startDismissing();
    void dismiss();
    // Whether a read of the draft is under way.
    bool isLoading() const { return m_reading; }

    // The pieces, for tests.
    QWidget* content() const { return m_content; }
    QLabel* title() const { return m_title; }
    QLabel* problemLabel() const { return m_problem; }
    TessButton* backButton() const { return m_back; }
    TessButton* acceptButton() const { return m_accept; }
    TessButton* notForMeButton() const { return m_notForMe; }
    PreviewStage* stage() const { return m_stage; }
    BuildingSkeleton* skeleton() const { return m_skeleton; }
    ChatCard* chatCard() const { return m_chatCard; }
    InputText& reason() { return m_reason; }
    NotForMePopover* popover() const;

signals:
    // A read of the draft applied (tests wait for it).
    void draftRead();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void appear();
    void follow();
    void applyRead(std::uint64_t generation, std::optional<spec::WidgetSpec> spec, QString error);

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    AgentSettings& m_agents;
    SuggestionsModel& m_model;
    WidgetChat& m_chat;
    const std::string m_run;
    const std::string m_ideaID;
    WidgetCard::Parts m_parts;
    DraftForm m_form;
    std::unique_ptr<IslandModel> m_preview;
    InputText m_reason;
    bool m_appeared = false;
    bool m_viewing = false;
    std::uint64_t m_read = 0; // the generation of the latest read asked for
    bool m_reading = false;
    bool m_readAgain = false;
    bool m_accepting = false;

    QWidget* m_content = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_problem = nullptr;
    TessButton* m_back = nullptr;
    TessButton* m_accept = nullptr;
    TessButton* m_notForMe = nullptr;
    PreviewStage* m_stage = nullptr;
    BuildingSkeleton* m_skeleton = nullptr;
    ChatCard* m_chatCard = nullptr;
    QPointer<NotForMePopover> m_popover;
};

} // namespace tessellon::app
