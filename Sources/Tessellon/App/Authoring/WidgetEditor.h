// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetBehavior.h"
#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/App/Authoring/EditorForm.h"

#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace tessellon::platform {
class Applications;
class FileManager;
}
namespace tessellon::spec {
struct WidgetSpec;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class AppModel;
class BehaviorSection;
class ChatCard;
class EditorSection;
class GlyphWidths;
class GrowingTextEdit;
class ImageStore;
class IslandModel;
class OrderSection;
class PreviewStage;
class WidgetChat;

// The main-window page of one widget: the way back to the widgets, a header with its name, its
// switch, "Preview" and the menu that deletes, reverts or turns it off; its load error; the live
// preview beside the chat with the agent; and the settings card (details, how it shows, its place
// in the order, what the agent can do with it).
//
// The page keeps no copy of the widget: it reads the controller whenever the controller or the
// runtime reports a change, at most once per turn of the event loop. The preview draws a private
// island model whose content is replaced only when the rendering differs; while widget.json does
// not load, the last good rendering stays and the load error shows. A field that has the keyboard
// focus is never overwritten; leaving it stores it. Failures of the page's actions stand in its
// problem line. The chat is not the page's: it survives the page, and every move of the widget's
// folder resets it. Main thread only.
class WidgetEditor : public QScrollArea {
    Q_OBJECT

public:
    struct Parts {
        ImageStore& images;
        const GlyphWidths& widths;
        AgentSettings* agents = nullptr;                   // none: the chat offers to connect one
        platform::Applications* applications = nullptr;    // links, application names
        platform::FileManager* files = nullptr;            // shows an exported zip; none shows nothing
        QImage desktop;                                    // behind the preview's island
        spec::WidgetFolders::MoveToTrash moveToTrash = {}; // the freedesktop Trash when unset
    };

    static constexpr int contentWidth = 1400;
    static constexpr int chatWidth = 380;
    static constexpr int fieldWidth = 440;
    // Below this width beside the chat the stage would shrink the island past reading: the chat
    // goes under the stage instead.
    static constexpr int minimumStageWidth = 360;

    WidgetEditor(AppModel& app, widgets::WidgetController& widgets, WidgetChat& chat, std::string id, Parts parts,
        QWidget* parent = nullptr);
    ~WidgetEditor() override;

    const std::string& id() const { return m_id; }
    EditorForm& form() { return m_form; }
    IslandModel& preview() { return *m_preview; }

    // What the page reads of the widget, for its pieces.
    std::optional<spec::WidgetSpec> spec() const;
    // How the widget shows, as the editor tells it: without show_when it is "always there" when it
    // is the fallback widget and "when you open it" otherwise.
    spec::WidgetBehavior shownBehavior(const spec::WidgetSpec& spec) const;

    // The actions of the page.
    void showPreview();
    void syncFields();
    void saveName();
    void saveDescription();
    void choose(bool byItself);
    void openPreview();
    // Asks where to save the zip; the writing runs on a worker and reveals the file when done.
    void exportWidget();
    // Exports to a chosen file without asking.
    void exportTo(const std::filesystem::path& file);
    // The menu's items as it offers them now.
    QStringList menuItems() const;
    void chooseMenuItem(const QString& item);
    struct Confirmation {
        QString title;
        QString message;
        QString button;
    };
    Confirmation confirmation(EditorForm::Confirming confirming) const;
    // The destructive button of the confirmation that is asked.
    void confirm();

    // The pieces, for tests.
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* onSwitch() const { return m_switch; }
    QAbstractButton* previewButton() const { return m_previewButton; }
    QAbstractButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_menu; }
    QLabel* loadErrorLabel() const { return m_loadError; }
    // Shown while the widget is imported, off and unchanged: its preview runs none of its actions.
    QLabel* untrustedNotice() const { return m_untrusted; }
    PreviewStage* stage() const { return m_stage; }
    ChatCard* chatCard() const { return m_chatCard; }
    QLineEdit* nameField() const { return m_name; }
    GrowingTextEdit* descriptionField() const { return m_description; }
    QLabel* offNotice() const { return m_offNotice; }
    // The warning that another of Tessellon's shortcuts has the same keys.
    QLabel* shortcutClash() const { return m_shortcutClash; }
    QLabel* problemLabel() const { return m_problem; }
    QAbstractButton* exportButton() const { return m_export; }
    QWidget* sideColumn() const { return m_side; }
    BehaviorSection* behaviorSection() const;
    OrderSection* orderSection() const;
    EditorSection* agentSection() const;
    QMessageBox* confirmationBox() const { return m_confirmBox; }
    QFileDialog* savePanel() const { return m_savePanel; }
    // How many times the preview's content was replaced.
    int previewUpdates() const { return m_previewUpdates; }

signals:
    // An export ended: the file written, or the failure shown.
    void exported();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // The stage beside the chat where the column leaves it room enough, else above it.
    void arrangeWork();
    QWidget* buildHeader();
    QWidget* buildDetails();
    void schedule();
    void refresh();
    void refreshHeader();
    void refreshDetails();
    void refreshSide();
    void showConfirmation();
    void trash(const std::filesystem::path& folder) const;
    void reveal(const std::filesystem::path& file) const;
    void fail(const QString& what, const std::string& why);
    void edited();

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    WidgetChat& m_chat;
    const std::string m_id;
    Parts m_parts;
    std::unique_ptr<IslandModel> m_preview;
    EditorForm m_form;
    bool m_pending = false;
    bool m_shownOnce = false;
    int m_previewUpdates = 0;
    std::string m_sideKey; // what the side column shows now, to rebuild it only on a change

    QVBoxLayout* m_column = nullptr;
    QBoxLayout* m_work = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_switch = nullptr;
    QAbstractButton* m_previewButton = nullptr;
    QAbstractButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_loadError = nullptr;
    QLabel* m_untrusted = nullptr;
    PreviewStage* m_stage = nullptr;
    ChatCard* m_chatCard = nullptr;
    QLineEdit* m_name = nullptr;
    GrowingTextEdit* m_description = nullptr;
    QLabel* m_offNotice = nullptr;
    QLabel* m_shortcutClash = nullptr;
    QLabel* m_problem = nullptr;
    QAbstractButton* m_export = nullptr;
    QWidget* m_side = nullptr;
    QVBoxLayout* m_sideLayout = nullptr;
    QPointer<BehaviorSection> m_behavior;
    QPointer<OrderSection> m_order;
    QPointer<EditorSection> m_agentSection;
    QPointer<QMessageBox> m_confirmBox;
    QPointer<QFileDialog> m_savePanel;
    std::uint64_t m_exportGeneration = 0;
};

} // namespace tessellon::app
