// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetChooser.h"
#include "IslandSpec/WidgetFolders.h"
#include "IslandSpec/WidgetSwitches.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::widgets {

class WidgetRuntime;

// The user's settings for the widgets as the pages read and change them: which widgets are on,
// their order, the fallback widget, switching and where the shipped library is read from. Reads
// the loaded widgets of the runtime; a change makes the runtime choose or load again. The widget
// controller owns it and answers the pages through it. Main thread only.
class WidgetSettings : public QObject {
    Q_OBJECT

public:
    struct Row {
        std::string id;
        std::string name;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct CatalogueEntry {
        std::string id;
        std::string name;
        bool isEnabled = false;
        friend bool operator==(const CatalogueEntry&, const CatalogueEntry&) = default;
    };

    static constexpr const char* launcherID = "ai";

    // `shipped` is the folder of the shipped widgets (with "library", "system" and library.json).
    // Reads the shipped library at once.
    WidgetSettings(platform::Defaults& defaults, std::filesystem::path shipped, WidgetRuntime& runtime,
                   QObject* parent = nullptr);

    bool isOn(const std::string& id) const;
    // The switch rule as the settings hold it now, read once for a whole walk over the widgets.
    std::function<bool(const std::string& id)> switchRule() const;
    void setEnabled(const std::string& id, bool on);

    // Every loaded widget but the launcher and the system's, by name.
    std::vector<Row> allWidgets() const;
    std::vector<std::string> libraryWidgets() const;
    std::vector<CatalogueEntry> catalogue() const;
    std::vector<Row> ordered() const;
    void moveInOrder(const std::set<int>& from, int to);
    // The order that decides which widget shows when several want to: the user's order as
    // stored, then every loaded widget not in it by name (then by id). The island's choice, its
    // ring and the pages' lists all rank by it.
    std::vector<std::string> priorityOrder() const;

    std::vector<Row> fallbackChoices() const;
    std::optional<std::string> fallbackID() const;
    void setFallbackID(const std::optional<std::string>& id);
    spec::WidgetChooser::Fallback fallbackSetting() const;

    bool switchesThroughAll() const;
    // The widgets a switch steps through beside the tasks.
    std::set<std::string> switchableWidgets() const;
    bool showsInRecordings() const;

    spec::WidgetFolders folders() const;
    std::optional<std::filesystem::path> shippedSource() const;
    // Reads the shipped library again when the runtime's last load found it changed.
    void reloadLibraryIfChanged();

signals:
    // Before anything changes, so pages bound to the settings recompute.
    void willChange();

private:
    void loadLibrary();
    // What the library was read from: the manifest's file status and the fingerprints of the
    // shipped folders as the runtime's last load found them.
    std::string libraryStamp() const;
    std::map<std::string, bool, std::less<>> storedSwitches() const;

    platform::Defaults& m_defaults;
    std::filesystem::path m_shipped;
    WidgetRuntime& m_runtime;
    spec::WidgetSwitches m_library;
    std::string m_libraryStamp;
};

} // namespace tessellon::widgets
