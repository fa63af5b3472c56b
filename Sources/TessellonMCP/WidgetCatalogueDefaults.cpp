// SPDX-License-Identifier: MIT
// Apart from WidgetCatalogue.cpp: this is the only part of the catalogue that needs Qt.
#include "TessellonMCP/WidgetCatalogue.h"

#include "Platform/Defaults.h"
#include "TessellonCore/DataPaths.h"

namespace tessellon::mcp {

namespace {

WidgetCatalogue::SettingReader readingFrom(platform::Defaults* defaults)
{
    if (!defaults)
        return {};
    return [defaults](const std::string& key) {
        defaults->sync();
        return defaults->json(QString::fromStdString(key));
    };
}

} // namespace

WidgetCatalogue::WidgetCatalogue(platform::Defaults* defaults)
    : WidgetCatalogue(readingFrom(defaults), core::DataPaths::widgets())
{
}

WidgetCatalogue::WidgetCatalogue(platform::Defaults* defaults, std::filesystem::path userWidgets)
    : WidgetCatalogue(readingFrom(defaults), std::move(userWidgets))
{
}

} // namespace tessellon::mcp
