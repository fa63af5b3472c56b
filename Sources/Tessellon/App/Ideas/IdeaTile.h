// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Idea.h"
#include "Tessellon/App/Settings/WidgetCard.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AppModel;
class ClampedLabel;
class IslandModel;
class IslandView;
class NotForMePopover;
class StatusBadge;
class SuggestionsModel;
class TessButton;

// One open widget idea of the ideas section: on the left the idea's sketch of a compact look in
// the island's pill over the desktop picture (a light bulb without a usable sketch), on the right
// its name (with its badge once it has a draft), what it would do, what the user kept doing, and
// "Draft It" (or "Open Draft") and "Not for Me". The tile changes an idea only through the model's
// dismissal; a dismissal that fails says so in the popover, which stays open. The preview is
// rendered each time the tile comes into view, showing only pictures inside the run's folder.
// Main thread only.
class IdeaTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewWidth = 260;
    static constexpr int minimumHeight = 110;

    IdeaTile(AppModel& app, widgets::WidgetController& widgets, SuggestionsModel& model, spec::Idea idea,
             std::string run, const WidgetCard::Parts& parts, QWidget* parent = nullptr);
    ~IdeaTile() override;

    // The primary button's title while the idea has no draft, and once it has one.
    static QString primaryTitle(const spec::Idea& idea);

    const spec::Idea& idea() const { return m_idea; }
    const std::string& run() const { return m_run; }
    // The same idea as stored now (a draft made since, for instance).
    void setIdea(spec::Idea idea);

    IslandModel& preview() const { return *m_preview; }
    // The island's view; hidden while the light bulb shows.
    IslandView* islandView() const { return m_view; }
    QWidget* placeholder() const { return m_placeholder; }
    QLabel* title() const { return m_title; }
    StatusBadge* badge() const { return m_badge; }
    ClampedLabel* doesText() const { return m_does; }
    ClampedLabel* sawText() const { return m_saw; }
    TessButton* primaryButton() const { return m_primary; }
    TessButton* notForMeButton() const { return m_notForMe; }
    InputText& reason() { return m_reason; }
    bool isDismissing() const { return m_dismissing; }
    // The popover while it is open; null otherwise.
    NotForMePopover* popover() const;

    void showPreview();
    void openDraft();
    void startDismissing();
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fitColumn();

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    SuggestionsModel& m_model;
    spec::Idea m_idea;
    std::string m_run;
    bool m_dismissing = false;
    InputText m_reason;
    std::unique_ptr<IslandModel> m_preview;
    QWidget* m_column;
    QWidget* m_wallpaper;
    IslandView* m_view;
    QWidget* m_placeholder;
    QLabel* m_title;
    StatusBadge* m_badge = nullptr;
    QWidget* m_titleRow;
    ClampedLabel* m_does;
    ClampedLabel* m_saw;
    TessButton* m_primary;
    TessButton* m_notForMe;
    QPointer<NotForMePopover> m_popover;
};

} // namespace tessellon::app
