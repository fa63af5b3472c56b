// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetSpec.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::widgets {

class WidgetController;

// What the widget editor, its icon picker, the developer page and the state tester read of the
// loaded widgets, and the only way they change a widget.json: every change goes to the user's
// copy of the widget (a shipped one is copied first) and ends with a forced reload, so the
// island and every page see it at once. Main thread only.
class WidgetEditing {
public:
    struct Icon {
        QByteArray data;  // the encoded image
        std::string name; // a plain file name in the widget's folder, such as "icon-3.png"
    };
    struct Previewable {
        std::string id;
        std::string name;
        std::vector<std::string> states;
        friend bool operator==(const Previewable&, const Previewable&) = default;
    };

    explicit WidgetEditing(WidgetController& controller);

    std::optional<spec::WidgetSpec> spec(const std::string& id) const;
    // The folder the loaded widget was read from: shipped, or the user's copy.
    std::optional<std::filesystem::path> folder(const std::string& id) const;

    // Sets one top-level key of the widget's widget.json, leaving the rest of the text as written.
    // Throws the file system's or the widget folders' error; a widget.json that is not UTF-8 is
    // refused before anything is written.
    void setField(const std::string& key, const std::string& id, const core::JSONValue& value);
    // Replaces the widget's icon with the image, or removes it. The new file and the key are
    // written before the old icon file goes, so a failure never leaves the key naming a file
    // that is gone.
    void setIcon(const std::string& id, const std::optional<Icon>& image);

    // The first load error of the folder with that name.
    std::optional<std::string> loadError(const std::string& name) const;

    // Every loaded widget by id, with its name (or id) and its preview states.
    std::vector<Previewable> previewable() const;
    // The widget's preview states as written, else all its state names sorted; none when not loaded.
    std::vector<std::string> previewStates(const std::string& id) const;

    // The widget the state tester works on: the last previewed, else the first loaded.
    std::optional<std::string> testedWidget() const;
    // Shows the n-th preview state (from 1) of the tested widget; below 1 hides the island's
    // widget; beyond the states does nothing.
    void showTestState(int n);
    // The digit of a top-row digit key in the state-testing mode.
    static std::optional<int> testDigit(std::uint16_t keyCode);

private:
    WidgetController& m_controller;
};

} // namespace tessellon::widgets
