// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QWidget>

namespace tessellon::widgets {
class IslandSettings;
class WidgetController;
} // namespace tessellon::widgets

namespace tessellon::app {

class AgentSettings;
class DesktopPicture;
class FeedbackForm;
class GlyphWidths;
class ImageStore;
class IslandModel;
class SuggestionsModel;
struct PlatformBundle;

// Makes the main window's pages that need more than its model: settings, widgets and ideas, the
// import review, the draft and the widget editor, each from the long-lived parts it shows.
// Main thread only; the parts outlive every page made.
class MainPages {
public:
    struct Parts {
        AppModel& app;
        widgets::WidgetController& widgets;
        AgentSettings& agents;
        IslandModel& island;
        widgets::IslandSettings* islandSettings; // none without the island's own window
        DesktopPicture& desktop;
        ImageStore& images;
        const GlyphWidths& widths;
        SuggestionsModel* suggestions; // none: no ideas row and no draft page
        FeedbackForm& feedback;        // where the Agent page asks for a missing agent
        PlatformBundle& platform;
    };

    explicit MainPages(Parts parts);

    // The page under `parent`; null for a page the window makes itself or that cannot be made now
    // (no pending import, no open draft, no widget to edit, a facility missing).
    QWidget* make(AppModel::Page page, QWidget* parent);

    // Whether the page has something to show now: the editor needs a widget to edit, the import
    // review a shared widget under review, the draft page an open draft whose idea is still there.
    // Every other page always has.
    bool hasContent(AppModel::Page page) const;

private:
    Parts m_parts;
};

} // namespace tessellon::app
