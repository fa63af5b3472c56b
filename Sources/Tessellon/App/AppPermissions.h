// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <set>
#include <string>
#include <vector>

namespace tessellon::platform {
struct InstalledApp;
}

namespace tessellon::app {

// One per-application permission row. On this desktop no application is automated, so the only
// rows are the browsers whose tab address is read through the accessibility bus: a browser
// answers only with its accessibility switched on.
struct AppPermission {
    enum class Status {
        granted,  // its address has been read
        denied,   // reading failed, or the accessibility bus is off
        notAsked, // kept for the pages' switch over every case; never given here
        notOpen,  // kept likewise
        unknown,  // not read yet
    };

    std::string id;   // the application id
    std::string name; // its display name
    std::string usedFor;
    bool recordsWebsites = true;
    Status status = Status::unknown;
    QString hint; // how to let the browser answer

    friend bool operator==(const AppPermission&, const AppPermission&) = default;
};

namespace AppPermissions {

// The browsers whose address the recording reads: the Chromium family, then the Firefox family.
const std::vector<std::string>& browsers();
bool isChromiumFamily(const std::string& id);

// What the browser address reading has found out so far.
struct BrowserFacts {
    bool accessibilityBus = false;
    std::set<std::string> denied; // browsers whose address could not be read
    std::set<std::string> read;   // browsers whose address was read
};

// One row per installed supported browser, sorted by name (plain, case-sensitive order).
std::vector<AppPermission> rows(const std::vector<platform::InstalledApp>& installed, const BrowserFacts& facts);

// The rows of browsers that refuse: their sites are not recorded.
std::vector<AppPermission> deniedBrowsers(const std::vector<AppPermission>& rows);

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& texts);

} // namespace AppPermissions

} // namespace tessellon::app
