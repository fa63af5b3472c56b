// SPDX-License-Identifier: MIT
#include "Tessellon/App/AppPermissions.h"

#include "Platform/Applications.h"
#include "Recorder/BrowserSource.h"

#include <algorithm>

namespace tessellon::app::AppPermissions {

const std::vector<std::string>& browsers()
{
    return recorder::BrowserSource::all();
}

bool isChromiumFamily(const std::string& id)
{
    return recorder::BrowserSource::isChromium(id);
}

std::vector<AppPermission> rows(const std::vector<platform::InstalledApp>& installed, const BrowserFacts& facts)
{
    std::vector<AppPermission> found;
    for (const auto& id : browsers()) {
        const auto app = std::find_if(installed.begin(), installed.end(),
            [&](const platform::InstalledApp& entry) { return entry.id.toStdString() == id; });
        if (app == installed.end())
            continue;
        AppPermission row;
        row.id = id;
        row.name = app->name.isEmpty() ? id : app->name.toStdString();
        row.usedFor = "Websites in your activity";
        row.recordsWebsites = true;
        if (!facts.accessibilityBus || facts.denied.count(id))
            row.status = AppPermission::Status::denied;
        else if (facts.read.count(id))
            row.status = AppPermission::Status::granted;
        else
            row.status = AppPermission::Status::unknown;
        if (!facts.accessibilityBus)
            row.hint = QStringLiteral("Turn on assistive technologies in your desktop's accessibility settings.");
        else if (isChromiumFamily(id))
            row.hint = QStringLiteral("Start it with --force-renderer-accessibility, or turn on “Native accessibility "
                                      "API support” at chrome://accessibility.");
        else
            row.hint = QStringLiteral("It answers while the accessibility bus is on; restart it if it was running "
                                      "before the bus came up.");
        found.push_back(std::move(row));
    }
    std::stable_sort(found.begin(), found.end(), [](const AppPermission& a, const AppPermission& b) { return a.name < b.name; });
    return found;
}

std::vector<AppPermission> deniedBrowsers(const std::vector<AppPermission>& rows)
{
    std::vector<AppPermission> denied;
    for (const auto& row : rows)
        if (row.recordsWebsites && row.status == AppPermission::Status::denied)
            denied.push_back(row);
    return denied;
}

std::string listed(const std::vector<std::string>& texts)
{
    if (texts.size() < 2)
        return texts.empty() ? std::string() : texts.front();
    std::string joined;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        joined += (i ? ", " : "") + texts[i];
    return joined + " and " + texts.back();
}

} // namespace tessellon::app::AppPermissions
