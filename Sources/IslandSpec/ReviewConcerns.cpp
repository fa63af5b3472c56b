// SPDX-License-Identifier: MIT
#include "IslandSpec/ReviewConcerns.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>

namespace tessellon::spec {

namespace {

using Level = Concern::Level;

constexpr std::string_view linkKind = "Links outside its folder";
constexpr std::string_view unreadKind = "Files that can't be read";
// Files past the review's cap are left unread by design: nothing is wrong with them.
constexpr std::string_view notReadPrefix = "Not read";
constexpr std::string_view notReadKind = "Only the first 100 files were read";
static_assert(WidgetReview::maxReadFiles == 100, "the label names the cap");
constexpr std::string_view appsLabel = "Controls other apps (xdotool, D-Bus, AppleScript)";

// The flags of files the review did not show, with their chips.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> unshownChips{{
    {"Not text", "Not text"},
    {"Too large to show", "Too large"},
    {"Not read", "Not read"},
}};

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct KindLook {
    std::string_view symbol;
    Level level;
};

const std::map<std::string_view, KindLook>& looks()
{
    static const std::map<std::string_view, KindLook> table{
        {"Reaches the network", {"network", Level::caution}},
        {appsLabel, {"macwindow.on.rectangle", Level::caution}},
        {"Deletes files", {"trash.fill", Level::caution}},
        {"Reads or changes the clipboard", {"doc.on.clipboard.fill", Level::caution}},
        {"Uses files outside its folder", {"folder.fill", Level::caution}},
        {"Asks for admin rights", {"lock.open.fill", Level::danger}},
        {"Decodes or runs hidden code", {"eye.slash.fill", Level::danger}},
        {"Reads the keyring", {"key.fill", Level::danger}},
        {"Sets up something that keeps running", {"arrow.clockwise.circle.fill", Level::danger}},
        {linkKind, {"link", Level::danger}},
        {unreadKind, {"questionmark.square.fill", Level::danger}},
        {notReadKind, {"doc.text.magnifyingglass", Level::caution}},
    };
    return table;
}

// The lines of a text split at every line break Unicode knows, in UTF-8.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t breakLength = 0;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r')
            breakLength = 1;
        else if (text.substr(at, 2) == "\xC2\x85")
            breakLength = 2;
        else if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9")
            breakLength = 3;
        if (breakLength == 0) {
            ++at;
            continue;
        }
        found.push_back(text.substr(start, at - start));
        at += breakLength;
        start = at;
    }
    found.push_back(text.substr(start));
    return found;
}

std::string foldedLine(std::string_view line)
{
    std::string text;
    text.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line.substr(at, 3) == "\xE2\x80\x99") { // ’
            text += '\'';
            at += 2;
            continue;
        }
        const char c = line[at];
        text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

} // namespace

std::optional<Level> Concern::levelOf(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<Level>(raw);
}

std::string Concern::kind(std::string_view flag)
{
    if (startsWith(flag, "A link to"))
        return std::string(linkKind);
    if (startsWith(flag, notReadPrefix))
        return std::string(notReadKind);
    for (const auto& [prefix, chip] : unshownChips)
        if (startsWith(flag, prefix))
            return std::string(unreadKind);
    return std::string(flag.substr(0, flag.find(':')));
}

std::string Concern::chip(std::string_view flag)
{
    for (const auto& [prefix, chip] : unshownChips)
        if (startsWith(flag, prefix))
            return std::string(chip);
    if (startsWith(flag, "A link to"))
        return std::string(flag);
    const auto colon = flag.find(':');
    if (colon == std::string_view::npos)
        return std::string(trimmed(flag));
    const auto after = flag.substr(colon + 1);
    return std::string(trimmed(after.empty() ? flag.substr(0, colon) : after));
}

Concern Concern::flag(std::string_view kind, const std::vector<std::string>& files)
{
    Concern concern;
    concern.title = kind == appsLabel ? "Controls other apps" : std::string(kind);
    std::unordered_set<std::string_view> named;
    for (const auto& file : files) {
        if (!named.insert(file).second)
            continue;
        concern.detail += (named.size() == 1 ? "" : ", ") + file;
    }
    if (kind == notReadKind && !named.empty())
        concern.detail = std::to_string(named.size()) + " more, not read: " + concern.detail;
    const auto look = looks().find(kind);
    concern.symbol = look != looks().end() ? look->second.symbol : "exclamationmark.triangle.fill";
    concern.level = look != looks().end() ? look->second.level : Level::caution;
    return concern;
}

std::vector<Concern> concernsOf(const WidgetReview& review)
{
    std::vector<Concern> list;
    const auto running = review.runsOnItsOwn.size();
    if (running == 0)
        list.push_back({"Runs only when opened", "Nothing happens on its own", "hand.tap.fill", Level::fine});
    else
        list.push_back({"Runs on its own",
            std::to_string(running) + (running == 1 ? " thing" : " things") + " without you opening it", "bolt.fill",
            Level::caution});

    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& file : review.files) {
        for (const auto& flag : file.flags) {
            const std::string kind = Concern::kind(flag);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == kind; });
            if (group == groups.end())
                groups.push_back({kind, {file.name}});
            else
                group->second.push_back(file.name);
        }
    }
    for (const auto& [kind, files] : groups)
        list.push_back(Concern::flag(kind, files));

    if (!review.agentPrompts.empty())
        list.push_back({"Asks your agent", "Which can use all its tools", "sparkles", Level::caution});
    if (const auto links = review.links.size(); links > 0)
        list.push_back({"Opens links", links == 1 ? review.links.front() : std::to_string(links) + " links", "safari",
            Level::info});
    if (groups.empty())
        list.push_back({"Nothing flagged in its files", "No network, other apps or outside files found",
            "checkmark.seal.fill", Level::fine});

    std::stable_sort(list.begin(), list.end(), [](const Concern& a, const Concern& b) { return a.level > b.level; });
    return list;
}

std::optional<Verdict> verdictOf(std::string_view summary)
{
    std::string_view last;
    for (const auto line : lines(summary))
        if (!trimmed(line).empty())
            last = line;
    const std::string line = foldedLine(last);
    if (line.find("don't install") != std::string::npos)
        return Verdict::dontInstall;
    if (line.find("check before installing") != std::string::npos)
        return Verdict::checkBeforeInstalling;
    if (line.find("looks fine") != std::string::npos)
        return Verdict::looksFine;
    return std::nullopt;
}

} // namespace tessellon::spec
