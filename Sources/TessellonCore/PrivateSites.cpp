// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/ASCIIText.h"

#include "TessellonCore/AddressHost.h"
#include "TessellonCore/PrivateWindowWords.h"
#include "TessellonCore/ProcessStat.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <deque>
#include <memory>
#include <map>
#include <shared_mutex>

namespace tessellon::core {

namespace {

// The brands Firefox's builds end their titles with.
constexpr std::string_view firefoxBrands[] = {
    "Mozilla Firefox", "Firefox", "Firefox ESR", "Firefox Developer Edition", "Firefox Nightly", "LibreWolf",
};

// "bank.com." is the same host as "bank.com".
std::string_view withoutFinalDot(std::string_view host)
{
    if (host.size() > 1 && host.ends_with('.'))
        host.remove_suffix(1);
    return host;
}

// A host name: labels of letters, digits, hyphens and underscores joined by single dots.
bool isHostName(std::string_view host)
{
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

// The IDNA ASCII form of a host (UTS #46, non-transitional, as browsers resolve names), so a site
// typed as "bücher.example" and a browser reporting "xn--bcher-kva.example" are one site. ASCII
// hosts are only lower-cased; none when a host beyond ASCII has no valid ASCII form.
std::optional<std::string> asciiHost(std::string_view host)
{
    if (isASCII(host))
        return loweredASCII(host);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status), &uidna_close);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string result(host.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto length = uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<std::int32_t>(host.size()),
        result.data(), static_cast<std::int32_t>(result.size()), &info, &status);
    if (U_FAILURE(status) || info.errors != 0 || length <= 0)
        return std::nullopt;
    result.resize(static_cast<std::size_t>(length));
    return result;
}

} // namespace

bool isPrivateSite(const std::optional<std::string>& address, const std::vector<std::string>& sites)
{
    if (!address || sites.empty())
        return false;
    // A page that hides its site may be a private one's: it counts as one while any is set.
    if (originUnknown(*address))
        return true;
    const auto host = addressHost(*address);
    if (!host)
        return false;
    // A host without an ASCII form is compared as written: it can only equal an entry written so.
    const std::string ascii = asciiHost(*host).value_or(*host);
    const std::string_view name = withoutFinalDot(ascii);
    for (const std::string& site : sites) {
        const std::string entry = asciiHost(site).value_or(loweredASCII(site));
        if (name == entry)
            return true;
        if (name.size() > entry.size() && name.ends_with(entry) && name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

std::optional<std::string> privateSite(std::string_view from)
{
    const std::size_t first = from.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t last = from.find_last_not_of(" \t");
    std::string text = loweredASCII(from.substr(first, last - first + 1));
    if (text.find(' ') != std::string::npos)
        return std::nullopt;
    if (text.find("://") == std::string::npos)
        text.insert(0, "https://");

    const auto written = addressHost(text);
    if (!written)
        return std::nullopt;
    const auto host = asciiHost(*written);
    if (!host)
        return std::nullopt;
    std::string_view site = withoutFinalDot(*host);
    if (!isHostName(site) || site.find('.') == std::string_view::npos)
        return std::nullopt;
    // "www.com" stays whole: stripping it would make every address under "com" private.
    while (site.starts_with("www.") && site.find('.', 4) != std::string_view::npos)
        site.remove_prefix(4);
    return std::string(site);
}

bool isPrivateBrowserTitle(const std::optional<std::string>& title)
{
    // Seen in the browsers' own translations; a marker may stand before or after the brand.
    static constexpr std::string_view markers[] = {
        "Private Browsing", "Privater Modus", "Navigation privée", "(Incognito)", "(anonym)", "(Private)", "InPrivate",
    };
    if (!title)
        return false;
    // In the browser's own part, after the page's title.
    std::string_view own = *title;
    for (const std::string_view separator : {std::string_view(" \u2014 "), std::string_view(" \u2013 "), std::string_view(" - ")}) {
        if (const auto at = own.rfind(separator); at != std::string_view::npos)
            own.remove_prefix(at + separator.size());
    }
    return std::any_of(std::begin(markers), std::end(markers), [&](std::string_view marker) {
        return own.find(marker) != std::string_view::npos;
    }) || holdsPrivateWindowMarker(own);
}

namespace {

struct WebBrowsers {
    std::shared_mutex mutex;
    std::map<std::string, std::vector<std::string>, std::less<>> ids; // lower case, to the names
    struct Alias {
        std::string target; // a browser's id
        AliasOwner owner;
        bool program = false; // told by its program's engine
    };
    std::map<std::string, Alias, std::less<>> aliases; // lower case
    // Each owner's ids, oldest first; those of no process under the owner of none.
    std::map<AliasOwner, std::deque<std::string>> aliasesByOwner;
    std::size_t ownersAfterSweep = 0;
    // Bumped at every change of the ids: an answer kept from before it is asked again.
    std::atomic<std::uint64_t> generation{0};
};

WebBrowsers& webBrowsers()
{
    static WebBrowsers kept;
    return kept;
}

} // namespace

const std::vector<std::string>& browserApplicationIds(BrowserFamily family)
{
    static const std::vector<std::string> chromium = {
        "brave-browser", "chromium", "chromium-browser", "com.brave.browser", "com.google.chrome", "com.microsoft.edge",
        "com.opera.opera", "com.vivaldi.vivaldi", "google-chrome", "google-chrome-beta", "microsoft-edge", "opera",
        "org.chromium.chromium", "vivaldi-stable",
    };
    static const std::vector<std::string> firefox = {
        "firefox", "firefox-esr", "io.gitlab.librewolf-community", "librewolf", "org.mozilla.firefox",
    };
    static const std::vector<std::string> epiphany = {"epiphany", "epiphany-browser", "org.gnome.epiphany"};
    static const std::vector<std::string> none;
    switch (family) {
    case BrowserFamily::chromium:
        return chromium;
    case BrowserFamily::firefox:
        return firefox;
    case BrowserFamily::epiphany:
        return epiphany;
    case BrowserFamily::none:
    case BrowserFamily::other:
        break;
    }
    return none;
}

namespace {

// Far more than the classes a user gives browsers; a flood of them forgets the oldest.
constexpr std::size_t maxAliases = 4096;
// Far more than the classes one process gives its windows at once; a process that keeps renaming
// itself forgets its own oldest.
constexpr std::size_t maxAliasesPerProcess = 64;

BrowserFamily familyOfKnownId(const std::string& id)
{
    for (const auto family : {BrowserFamily::chromium, BrowserFamily::firefox, BrowserFamily::epiphany}) {
        const auto& ids = browserApplicationIds(family);
        if (std::binary_search(ids.begin(), ids.end(), id))
            return family;
    }
    // Its development builds and the web applications it makes are GNOME Web too.
    if (id.starts_with("org.gnome.epiphany."))
        return BrowserFamily::epiphany;
    return BrowserFamily::none;
}

// With the lock held.
BrowserFamily familyOf(const WebBrowsers& known, const std::string& id)
{
    if (const auto family = familyOfKnownId(id); family != BrowserFamily::none)
        return family;
    if (id.empty())
        return BrowserFamily::none;
    // The program's own engine before what an entry says of it.
    if (const auto alias = known.aliases.find(id); alias != known.aliases.end() && alias->second.program)
        return familyOfKnownId(alias->second.target);
    if (known.ids.contains(id))
        return BrowserFamily::other;
    // An alias names a browser itself, never another alias.
    if (const auto alias = known.aliases.find(id); alias != known.aliases.end()) {
        if (const auto family = familyOfKnownId(alias->second.target); family != BrowserFamily::none)
            return family;
        return known.ids.contains(alias->second.target) ? BrowserFamily::other : BrowserFamily::none;
    }
    return BrowserFamily::none;
}

BrowserFamily findBrowserFamily(std::string_view applicationId)
{
    // Without a desktop entry an id is the window's class, in whatever case it writes it.
    const std::string id = loweredASCII(applicationId);
    if (const auto family = familyOfKnownId(id); family != BrowserFamily::none)
        return family;
    WebBrowsers& known = webBrowsers();
    std::shared_lock lock(known.mutex);
    return familyOf(known, id);
}

} // namespace

BrowserFamily browserFamily(std::string_view applicationId)
{
    // A switch asks about the same application many times over, on the same thread.
    struct Last {
        std::uint64_t generation = 0;
        std::string id;
        BrowserFamily family = BrowserFamily::none;
        bool known = false;
    };
    thread_local Last last;
    const std::uint64_t generation = webBrowsers().generation.load(std::memory_order_acquire);
    if (last.known && last.generation == generation && last.id == applicationId)
        return last.family;
    const BrowserFamily family = findBrowserFamily(applicationId);
    last.generation = generation;
    last.id.assign(applicationId);
    last.family = family;
    last.known = true;
    return family;
}

void addWebBrowsers(const std::vector<WebBrowser>& browsers)
{
    WebBrowsers& known = webBrowsers();
    std::unique_lock lock(known.mutex);
    for (const auto& browser : browsers) {
        auto names = browser.names;
        names.insert(names.begin(), browser.applicationId);
        known.ids.insert_or_assign(loweredASCII(browser.applicationId), std::move(names));
    }
    known.generation.fetch_add(1, std::memory_order_release);
}

void addWebBrowsers(const std::vector<std::string>& applicationIds)
{
    std::vector<WebBrowser> browsers;
    for (const auto& id : applicationIds)
        browsers.push_back({id, {}});
    addWebBrowsers(browsers);
}

std::vector<std::string> webBrowserNames(std::string_view applicationId)
{
    WebBrowsers& known = webBrowsers();
    std::shared_lock lock(known.mutex);
    const std::string id = loweredASCII(applicationId);
    if (const auto found = known.ids.find(id); found != known.ids.end())
        return found->second;
    // Its windows' titles end in the browser's names, or in the id it goes by here.
    if (const auto alias = known.aliases.find(id); alias != known.aliases.end()) {
        if (const auto found = known.ids.find(alias->second.target); found != known.ids.end()) {
            std::vector<std::string> names{std::string(applicationId)};
            names.insert(names.end(), found->second.begin(), found->second.end());
            return names;
        }
    }
    return {std::string(applicationId)};
}

BrowserFamily browserProgramFamily(std::string_view executable)
{
    const std::string program = loweredASCII(executable);
    static constexpr std::string_view chromium[] = {
        "brave", "brave-browser", "chrome", "chromium", "chromium-browser", "google-chrome", "google-chrome-beta",
        "google-chrome-stable", "microsoft-edge", "msedge", "opera", "vivaldi", "vivaldi-bin",
    };
    static constexpr std::string_view firefox[] = {"firefox", "firefox-bin", "firefox-esr", "librewolf"};
    static constexpr std::string_view epiphany[] = {"epiphany", "epiphany-browser"};
    const auto among = [&program](const auto& list) { return std::find(std::begin(list), std::end(list), program) != std::end(list); };
    if (among(chromium))
        return BrowserFamily::chromium;
    if (among(firefox))
        return BrowserFamily::firefox;
    if (among(epiphany))
        return BrowserFamily::epiphany;
    return BrowserFamily::none;
}

namespace {

// Forgets an alias when it is still the owner's. With the lock held.
void dropAlias(WebBrowsers& known, const std::string& id, const AliasOwner& owner)
{
    if (const auto alias = known.aliases.find(id); alias != known.aliases.end() && alias->second.owner == owner)
        known.aliases.erase(alias);
}

// Forgets the aliases of processes that ended. With the lock held.
void sweepEndedOwners(WebBrowsers& known)
{
    for (auto owner = known.aliasesByOwner.begin(); owner != known.aliasesByOwner.end();) {
        const auto stat = owner->first.pid > 0 ? readProcessStat(owner->first.pid) : std::nullopt;
        if (owner->first.pid <= 0 || (stat && stat->startTime == owner->first.startTime)) {
            ++owner;
            continue;
        }
        for (const auto& id : owner->second)
            dropAlias(known, id, owner->first);
        owner = known.aliasesByOwner.erase(owner);
    }
    known.ownersAfterSweep = known.aliasesByOwner.size();
}

// Keeps an alias under its owner, within the owner's bound. With the lock held.
void keepAlias(WebBrowsers& known, const std::string& id, WebBrowsers::Alias alias)
{
    const auto before = known.aliases.find(id);
    const bool newOwner = before == known.aliases.end() || before->second.owner != alias.owner;
    const AliasOwner owner = alias.owner;
    known.aliases.insert_or_assign(id, std::move(alias));
    if (!newOwner)
        return;
    auto& mine = known.aliasesByOwner[owner];
    mine.push_back(id);
    const std::size_t bound = owner.pid > 0 ? maxAliasesPerProcess : maxAliases;
    while (mine.size() > bound) {
        dropAlias(known, mine.front(), owner);
        mine.pop_front();
    }
    // Ended processes' aliases go once the owners doubled since they were last looked at.
    if (known.aliasesByOwner.size() > std::max<std::size_t>(2 * known.ownersAfterSweep, 64))
        sweepEndedOwners(known);
}

} // namespace

void addBrowserAlias(std::string_view applicationId, std::string_view browserId, AliasOwner owner)
{
    const std::string id = loweredASCII(applicationId);
    const std::string target = loweredASCII(browserId);
    if (id.empty() || id == target)
        return;
    WebBrowsers& known = webBrowsers();
    {
        // Asked at every look at a window: mostly known already. What a program's engine told stays.
        std::shared_lock lock(known.mutex);
        const auto alias = known.aliases.find(id);
        if ((alias != known.aliases.end() && (alias->second.target == target || alias->second.program))
            || familyOfKnownId(id) != BrowserFamily::none || known.ids.contains(id))
            return;
    }
    std::unique_lock lock(known.mutex);
    if (familyOfKnownId(target) == BrowserFamily::none && !known.ids.contains(target))
        return;
    if (known.ids.contains(id))
        return;
    if (const auto alias = known.aliases.find(id); alias != known.aliases.end() && alias->second.program)
        return;
    keepAlias(known, id, {target, owner, false});
    known.generation.fetch_add(1, std::memory_order_release);
}

void addProgramBrowser(std::string_view applicationId, BrowserFamily family, AliasOwner owner)
{
    if (family != BrowserFamily::chromium && family != BrowserFamily::firefox)
        return;
    const std::string id = loweredASCII(applicationId);
    if (id.empty() || familyOfKnownId(id) != BrowserFamily::none)
        return;
    const std::string& target = browserApplicationIds(family).front();
    WebBrowsers& known = webBrowsers();
    {
        std::shared_lock lock(known.mutex);
        const auto alias = known.aliases.find(id);
        if (alias != known.aliases.end() && alias->second.program && alias->second.target == target)
            return;
    }
    std::unique_lock lock(known.mutex);
    keepAlias(known, id, {target, owner, true});
    known.generation.fetch_add(1, std::memory_order_release);
}

namespace {

// A browser may put its marker in a part of its own before the last ("Privat surfning - Page -
// Browser", "Page — Privat — Browser"): a part that is a private-mode wording and nothing else,
// in any language the browsers ship. A page's title that only holds such a word ("Private
// equity") is no part of its own.
bool markedBeforeLastPart(const std::optional<std::string>& title)
{
    if (!title)
        return false;
    std::vector<std::string_view> parts;
    std::string_view rest = *title;
    for (;;) {
        std::size_t at = std::string_view::npos, length = 0;
        for (const std::string_view separator : {std::string_view(" - "), std::string_view(" \u2013 "), std::string_view(" \u2014 ")}) {
            if (const auto found = rest.find(separator); found < at) {
                at = found;
                length = separator.size();
            }
        }
        if (at == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + length);
    }
    // The last part is the browser's name, or the page's title when there is only one.
    return std::any_of(parts.begin(), parts.end(), isPrivateWindowWording);
}

} // namespace

WindowPrivacy browserWindowPrivacy(BrowserFamily family, const std::optional<std::string>& title, const BrowserWindowMarks* marks,
    const std::vector<std::string>& names)
{
    if (family == BrowserFamily::none)
        return WindowPrivacy::normal;
    if (isPrivateBrowserTitle(title) || markedBeforeLastPart(title) || (marks && (marks->privateIndicator || isPrivateBrowserTitle(marks->name))))
        return WindowPrivacy::privateWindow;
    // A window that tells no mode of its own may show what a private window of its process plays.
    if (marks && marks->privateSibling && !marks->addressField)
        return WindowPrivacy::privateWindow;
    // A tree that was read names the window as its title does, unless the browser marks a
    // private window there only (a fork of Chromium, in any language).
    if (family != BrowserFamily::chromium && marks && marks->name && title && *marks->name != *title)
        return WindowPrivacy::unknown;
    if (family == BrowserFamily::epiphany)
        return WindowPrivacy::normal;
    if (family == BrowserFamily::other) {
        // Its private windows' wording is its own, in any language: only its bare name is normal.
        if (!title)
            return WindowPrivacy::unknown;
        std::string_view own = *title;
        for (const std::string_view separator : {std::string_view(" - "), std::string_view(" \u2013 "), std::string_view(" \u2014 ")}) {
            if (const auto at = own.rfind(separator); at != std::string_view::npos)
                own.remove_prefix(at + separator.size());
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The first is the id: a class, in whatever case the window writes it.
            if (!names[i].empty() && (own == names[i] || (i == 0 && loweredASCII(own) == loweredASCII(names[i]))))
                return WindowPrivacy::normal;
        }
        return WindowPrivacy::unknown;
    }
    if (family == BrowserFamily::chromium)
        return marks && marks->name && title && !title->empty() && *marks->name == *title ? WindowPrivacy::normal : WindowPrivacy::unknown;
    // Firefox joins its title's parts with an em dash; the last is the brand, or in a private
    // window the brand with the marker. A window shows the brand alone before its page's title
    // is known, private or not.
    const auto& brands = firefoxBrands;
    static constexpr std::string_view separator = " \u2014 ";
    if (title) {
        const auto last = title->rfind(separator);
        if (last != std::string::npos) {
            const std::string_view end = std::string_view(*title).substr(last + separator.size());
            if (std::find(std::begin(brands), std::end(brands), end) != std::end(brands))
                return WindowPrivacy::normal;
        }
        // The brand in another form: the browser's own wording of a window this can't read.
        for (const auto brand : brands) {
            if (title->find(brand) != std::string::npos)
                return WindowPrivacy::unknown;
        }
    }
    return marks && marks->addressField ? WindowPrivacy::normal : WindowPrivacy::unknown;
}

bool browserBrandLeadsLastPart(std::string_view title)
{
    // Edge writes a zero-width space inside its name.
    static constexpr std::string_view chromiumBrands[] = {
        "Chromium", "Google Chrome", "Brave", "Vivaldi", "Microsoft Edge", "Microsoft\u200b Edge", "Opera"};
    static constexpr std::string_view otherBrands[] = {"Falkon", "qutebrowser", "Epiphany", "Konqueror", "Midori"};
    std::string_view last = title;
    bool cut = false;
    for (const std::string_view separator : {std::string_view(" - "), std::string_view(" \u2013 "), std::string_view(" \u2014 ")}) {
        if (const auto at = last.rfind(separator); at != std::string_view::npos) {
            last.remove_prefix(at + separator.size());
            cut = true;
        }
    }
    const auto leads = [&](std::string_view brand) {
        if (!cut)
            return last == brand;
        return last.starts_with(brand) && (last.size() == brand.size() || (static_cast<unsigned char>(last[brand.size()]) < 0x80 && !std::isalpha(static_cast<unsigned char>(last[brand.size()]))));
    };
    return std::any_of(std::begin(chromiumBrands), std::end(chromiumBrands), leads)
        || std::any_of(std::begin(firefoxBrands), std::end(firefoxBrands), leads) || std::any_of(std::begin(otherBrands), std::end(otherBrands), leads);
}

WindowPrivacy browserWindowPrivacy(std::string_view applicationId, const std::optional<std::string>& title, const BrowserWindowMarks* marks)
{
    const auto family = browserFamily(applicationId);
    return browserWindowPrivacy(family, title, marks, family == BrowserFamily::other ? webBrowserNames(applicationId) : std::vector<std::string>{});
}

WindowPrivacy windowPrivacy(std::string_view applicationId, const std::optional<std::string>& title, bool privateProcess,
    const BrowserWindowMarks* marks)
{
    if (privateProcess)
        return WindowPrivacy::privateWindow;
    if (browserFamily(applicationId) != BrowserFamily::none)
        return browserWindowPrivacy(applicationId, title, marks);
    // Any program may carry a browser engine's private window; its own marker tells it.
    const bool marked = isPrivateBrowserTitle(title) || (marks && (marks->privateIndicator || isPrivateBrowserTitle(marks->name)));
    return marked ? WindowPrivacy::privateWindow : WindowPrivacy::normal;
}

bool isPrivateSafariWindow(const std::optional<std::string>& title)
{
    return title && (title->ends_with(", Private Browsing") || title->ends_with(", Privates Surfen"));
}

} // namespace tessellon::core
