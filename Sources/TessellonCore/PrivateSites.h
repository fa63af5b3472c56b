// SPDX-License-Identifier: MIT
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {

// A private site is a lower-case host in its IDNA ASCII form ("xn--bcher-kva.example") without a
// leading "www."; it covers itself and every host below it. Hosts are compared in that form on
// both sides, whichever form the browser shows. None of these functions fails; only the list of
// browsers that desktop entries name is kept (addWebBrowsers).

// Whether the address's host (a final dot aside) is one of the sites or lies below one
// (case-insensitive); a page's source, reader view, blob and stored file are that page's site's.
// While any site is set, a page that hides its site (originUnknown: a window a page wrote itself,
// a blob of an opaque origin) is private too. Otherwise an absent address, one that does not parse,
// or one without a host is not private.
bool isPrivateSite(const std::optional<std::string>& address, const std::vector<std::string>& sites);

// The list form of what the user typed ("Example.com/path ", "https://www.example.com"), or
// absent when it names no usable site (empty, a blank inside, no host name, no dot in the host).
// Leading "www." labels go only while a dot remains, and a final dot goes.
std::optional<std::string> privateSite(std::string_view from);

// Whether a window title carries a browser's own private-window marker, in the browser's part
// after the page's title, in any language the browsers ship (PrivateWindowWords.h): Firefox's
// "Private Browsing" ("Privater Modus", "プライベートブラウジング"), Chromium's "(Incognito)"
// ("(anonym)", "(Инкогнито)"), "(Private)" and "InPrivate" of other Chromium-family browsers.
// Wordings of their own are told by browserWindowPrivacy.
bool isPrivateBrowserTitle(const std::optional<std::string>& title);
// Whether a browser's brand (Chromium's, Chrome's, Firefox's and their kin, Falkon's,
// qutebrowser's, GNOME Web's program's) leads the title's last part, or is the whole title: a
// window of one, whatever its class says.
bool browserBrandLeadsLastPart(std::string_view title);

// The browsers whose windows can be private, by application id (any case): the Firefox family,
// the Chromium family, GNOME Web (whose private windows are told by its process's command line), and
// `other`: an application whose desktop entry says it is a web browser (addWebBrowsers), whose
// windows are normal only when their title ends in the browser's own name, and whose address
// decides private sites as any browser's does.
enum class BrowserFamily { none, firefox, chromium, epiphany, other };
BrowserFamily browserFamily(std::string_view applicationId);
// The family's application ids in lower case, sorted (none for `other`; GNOME Web's also cover
// ids below "org.gnome.epiphany.", its web applications').
const std::vector<std::string>& browserApplicationIds(BrowserFamily family);
// An application whose desktop entry says it is a web browser, with the names its windows' titles
// end in: its entry's Name in every language, its window class.
struct WebBrowser {
    std::string applicationId;
    std::vector<std::string> names;
};
// Adds such applications (an id known already takes the names given now). Ids are never taken out:
// a browser removed while its windows may still be open stays one. Any thread.
void addWebBrowsers(const std::vector<WebBrowser>& browsers);
void addWebBrowsers(const std::vector<std::string>& applicationIds);
// The names kept for a browser added so, the id itself first; only the id for any other.
std::vector<std::string> webBrowserNames(std::string_view applicationId);

// The family of a browser's program by its executable's file name ("chromium", "firefox-esr",
// "chrome", "epiphany" …, any case); none for any other program.
BrowserFamily browserProgramFamily(std::string_view executable);
// The process an alias was learned from (its id and start time): its aliases stay while it runs.
struct AliasOwner {
    long pid = 0;
    unsigned long long startTime = 0;

    friend auto operator<=>(const AliasOwner&, const AliasOwner&) = default;
};
// Takes an application id that names no browser (a window's class, a user's own entry) as the
// browser `browserId` names (an id of a known family, or one added by addWebBrowsers): its family
// and names from then on, asked at each question. A browser's own id is not changed; ids are never
// taken out while their owner runs. A process keeps its last few dozen aliases, so one that keeps
// renaming itself forgets only its own; those of ended processes and of none go past a few
// thousand, the oldest first. Any thread.
void addBrowserAlias(std::string_view applicationId, std::string_view browserId, AliasOwner owner = {});
// Takes an application id as a browser of `family` (firefox or chromium) because its program is
// built on that browser's engine: the family's own rule then judges its windows, before that of a
// browser known by its desktop entry alone. Kept as addBrowserAlias keeps aliases. Any thread.
void addProgramBrowser(std::string_view applicationId, BrowserFamily family, AliasOwner owner);

// What a browser's accessibility tree shows of one of its windows.
struct BrowserWindowMarks {
    std::optional<std::string> name; // the window's accessible name
    bool privateIndicator = false;   // an element the browser shows in private windows only
    bool addressField = false;       // its address field was found: the window was read in full
    bool privateSibling = false;     // another window of its process is a private one

    friend bool operator==(const BrowserWindowMarks&, const BrowserWindowMarks&) = default;
};

enum class WindowPrivacy { normal, privateWindow, unknown };

// Whether a browser window is private, in any language, from its title and, when read, its
// accessibility tree:
// - a known marker in the title or the accessible name, or the tree's private indicator: private;
//   so is a part of the title before its last (parts joined by " - ", " – " or " — ") that is
//   only a private-mode wording in any language and script ("Privat surfning - page - Midori",
//   "page — Privat — Midori", "プライベートブラウジング - page - Midori");
// - Firefox titles a normal window "page — brand" and a private one "page — brand with marker"
//   (the marker before or after the brand, by language), and shows the bare brand before a page's
//   title is known, private or not: normal when the title's last part is exactly a Firefox brand,
//   or, for a title that names no Firefox brand, when the tree was read in full without the
//   indicator;
// - Chromium's windows all carry the same title, and only the accessible name adds the marker:
//   normal when the name was read and equals the title;
// - any browser whose tree was read and whose accessible name differs from its title (a fork of
//   Chromium adds its marker there only, in any language): unknown;
// - a window that shows no address field (a picture in picture, a detached tool window) of a
//   process that holds a private window: private, its own mode can't be read;
// - GNOME Web marks no private window in its title: normal;
// - a browser known by its desktop entry alone words its private windows its own way, in every
//   language: normal only when the title's last part (after " - ", " – " or " — ", else the
//   whole title) is exactly one of its `names` (its id in any case).
// Anything else is unknown, and callers treat it as private.
WindowPrivacy browserWindowPrivacy(BrowserFamily family, const std::optional<std::string>& title,
    const BrowserWindowMarks* marks = nullptr, const std::vector<std::string>& names = {});
// The same for an application id's family, and its names when it is a browser of no known family.
WindowPrivacy browserWindowPrivacy(std::string_view applicationId, const std::optional<std::string>& title,
    const BrowserWindowMarks* marks = nullptr);

// The one rule every reader of windows asks (the recorder, the screen text, the tool server):
// whether a window is private by what it shows of itself and by its process. `privateProcess`: its
// process runs privately (a private-mode start, a profile that never remembers history, a private
// window class). A browser's window (browserFamily of the id) as browserWindowPrivacy tells it; any
// other window is private when its title or its accessible name carries a private-window marker
// (isPrivateBrowserTitle), else normal.
WindowPrivacy windowPrivacy(std::string_view applicationId, const std::optional<std::string>& title, bool privateProcess = false,
    const BrowserWindowMarks* marks = nullptr);

// Whether a window title is that of a private browsing window of the Safari browser.
bool isPrivateSafariWindow(const std::optional<std::string>& title);

} // namespace tessellon::core
