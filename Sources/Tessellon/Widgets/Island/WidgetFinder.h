// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetMatch.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tessellon::app {

// The widget search that the card's input fields use; the island view fills it from its model
// (searchWidgets, onWidgetMatch, askLabel, checkWidgetMatch, fillingCommand). Fields that no view
// gave one read these harmless defaults.
struct WidgetFinder {
    std::function<std::vector<spec::WidgetMatch>(const QString&)> find = [](const QString&) {
        return std::vector<spec::WidgetMatch>{};
    };
    std::function<void(const spec::WidgetMatch&)> run = [](const spec::WidgetMatch&) {};
    // The caption of the row that hands the typed text on; asked only while results are shown.
    std::function<QString()> askLabel = [] { return QStringLiteral("Ask your agent"); };
    std::function<std::optional<QString>(const spec::WidgetMatch&)> check = [](const spec::WidgetMatch&) {
        return std::optional<QString>();
    };
    std::function<void(bool)> setFilling = [](bool) {};
};

} // namespace tessellon::app
