// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetReview.h"

#include "IslandSpec/FileBytes.h"
#include "IslandSpec/Regex.h"
#include "IslandSpec/WidgetFile.h"
#include "IslandSpec/WidgetSpec.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

namespace tessellon::spec {

namespace {

const char* const notTextFlag = "Not text, so it can't be shown: it could do anything";
const char* const tooLargeFlag = "Too large to show: it could do anything";
const char* const notReadFlag = "Not read, since the review shows only so much: it could do anything";

struct Pattern {
    const char* expression;
    const char* shown;
};

struct ConcernRow {
    const char* label;
    std::vector<Pattern> patterns;
};

// Shared widgets come from anywhere, so each row looks for the macOS tools and their Linux
// counterparts alike.
const std::vector<ConcernRow>& concernRows()
{
    static const std::vector<ConcernRow> rows{
        {"Reaches the network",
            {{R"(\bcurl\b)", "curl"}, {R"(\bwget\b)", "wget"}, {R"(\bnc\b)", "nc"}, {R"(\bssh\b)", "ssh"},
                {R"(\bscp\b)", "scp"}, {"http://", "http://"}, {"https://", "https://"}}},
        {"Controls other apps (xdotool, D-Bus, AppleScript)",
            {{R"(\bosascript\b)", "osascript"}, {R"(\bxdotool\b)", "xdotool"}, {R"(\bydotool\b)", "ydotool"},
                {R"(\bwmctrl\b)", "wmctrl"}, {R"(\bdbus-send\b)", "dbus-send"}, {R"(\bgdbus\b)", "gdbus"},
                {R"(\bqdbus\b)", "qdbus"}}},
        {"Deletes files", {{R"(\brm\s)", "rm"}, {R"(\bshred\b)", "shred"}}},
        {"Asks for admin rights", {{R"(\bsudo\b)", "sudo"}, {R"(\bpkexec\b)", "pkexec"}, {R"(\bdoas\b)", "doas"}}},
        {"Decodes or runs hidden code", {{R"(\bbase64\b)", "base64"}, {R"(\beval\b)", "eval"}}},
        {"Reads or changes the clipboard",
            {{R"(\bpbpaste\b)", "pbpaste"}, {R"(\bpbcopy\b)", "pbcopy"}, {R"(\bxclip\b)", "xclip"},
                {R"(\bxsel\b)", "xsel"}, {R"(\bwl-copy\b)", "wl-copy"}, {R"(\bwl-paste\b)", "wl-paste"}}},
        {"Reads the keyring",
            {{R"(\bsecurity\s)", "security"}, {R"(\bsecret-tool\b)", "secret-tool"},
                {R"(\bgnome-keyring)", "gnome-keyring"}, {R"(\bkwallet)", "kwallet"}}},
        // Any place of the machine's own, not only the home folder; a path inside a web address
        // (a letter or a dot before the slash) is none.
        {"Uses files outside its folder",
            {{"~/", "~/"}, {R"(\$\{?HOME\b)", "$HOME"}, {"/Users/", "/Users/"}, {"/home/", "/home/"},
                {R"((?:^|[^\w.~/-])/tmp\b)", "/tmp"}, {R"((?:^|[^\w.~/-])/var/)", "/var/"},
                {R"((?:^|[^\w.~/-])/etc/)", "/etc/"}, {R"((?:^|[^\w.~/-])/dev/shm\b)", "/dev/shm"},
                {R"((?:^|[^\w.~/-])/run/)", "/run/"}, {R"((?:^|[^\w.~/-])/(?:mnt|media)/)", "/mnt, /media"},
                {R"((?:^|[^\w.~/-])/(?:opt|srv|root)/)", "/opt, /srv, /root"}, {R"(\$\{?TMPDIR\b)", "$TMPDIR"},
                {R"(\$\{?XDG_\w+)", "$XDG_"}, {R"((?:^|[^\w.])\.\./)", "../"}}},
        {"Sets up something that keeps running",
            {{R"(\blaunchctl\b)", "launchctl"}, {R"(\bcrontab\b)", "crontab"}, {"LaunchAgents", "LaunchAgents"},
                {R"(\bsystemctl\s+--user\b)", "systemctl --user"}, {R"(\bsystemd-run\b)", "systemd-run"},
                {R"(\.config/autostart)", ".config/autostart"}, {R"(\.config/systemd/user)", ".config/systemd/user"}}},
    };
    return rows;
}

struct CompiledConcern {
    std::string label;
    std::vector<std::pair<Regex, std::string>> patterns; // with the shown form
};

const std::vector<CompiledConcern>& concerns()
{
    static const std::vector<CompiledConcern> compiled = [] {
        std::vector<CompiledConcern> made;
        for (const auto& row : concernRows()) {
            CompiledConcern concern{row.label, {}};
            for (const auto& pattern : row.patterns)
                concern.patterns.emplace_back(Regex::program(pattern.expression), pattern.shown);
            made.push_back(std::move(concern));
        }
        return made;
    }();
    return compiled;
}

std::vector<std::string> concernLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const auto& concern : concerns()) {
        std::string matched;
        for (const auto& [regex, shown] : concern.patterns) {
            if (!regex.search(text))
                continue;
            matched += matched.empty() ? shown : ", " + shown;
        }
        if (!matched.empty())
            lines.push_back(concern.label + ": " + matched);
    }
    return lines;
}

bool isUTF8(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Not core::numberText: the review writes seconds in the user's locale style.
std::string number(double value)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault()).formatDouble(value, status).toString(status);
    if (U_FAILURE(status))
        return std::to_string(value);
    std::string written;
    text.toUTF8String(written);
    return written;
}

std::string sentence(const Watch& watch)
{
    switch (watch.kind()) {
    case Watch::Kind::notification: {
        const auto& notification = std::get<Watch::Notification>(watch.payload);
        return notification.enrich ? "Runs " + *notification.enrich + " each time " + notification.name + " is posted" : "";
    }
    case Watch::Kind::script: {
        const auto& script = std::get<Watch::Script>(watch.payload);
        std::vector<std::string> parts;
        if (script.every)
            parts.push_back("every " + number(*script.every) + " seconds");
        for (const auto& event : script.on) {
            switch (event.kind) {
            case Watch::Event::Kind::file:
                parts.push_back("when " + event.path + " changes");
                break;
            case Watch::Event::Kind::clipboard:
                parts.push_back("when something is copied");
                break;
            case Watch::Event::Kind::app:
                parts.push_back("when another app comes to the front");
                break;
            }
        }
        std::string text = "Runs " + script.script;
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? " " : " and ") + parts[i];
        return text;
    }
    case Watch::Kind::calendar:
        return "Reads your next meeting from your calendars";
    }
    return {};
}

void addOnce(std::vector<std::string>& list, const std::string& text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}

// The scripts a state runs as it is entered: when the widget shows up by itself, so do they.
void enteredOnItsOwn(const WidgetSpec& widget, const std::string& state, std::vector<std::string>& sentences)
{
    const auto found = widget.states.find(state);
    if (found == widget.states.end() || !found->second.onEnter)
        return;
    for (const auto& action : *found->second.onEnter) {
        if (const auto* run = std::get_if<Action::Run>(&action.payload))
            addOnce(sentences, "Runs " + run->script + " each time it shows up on its own");
        else if (const auto* refresh = std::get_if<Action::Refresh>(&action.payload))
            addOnce(sentences, "Runs " + refresh->script + " each time it shows up on its own");
    }
}

std::vector<std::string> runsOnItsOwn(const WidgetSpec& widget)
{
    std::vector<std::string> sentences;
    if (widget.conditions)
        sentences.emplace_back("Shows up on its own when its show_when conditions hold");
    else if (widget.ambient)
        sentences.emplace_back("Shows up on its own whenever nothing else is showing");
    if (widget.conditions || widget.ambient)
        enteredOnItsOwn(widget, widget.initial, sentences);
    for (const auto& trigger : widget.triggers) {
        addOnce(sentences, "Opens state " + trigger.open + " on its own when its trigger's conditions hold");
        enteredOnItsOwn(widget, trigger.open, sentences);
    }
    for (const auto& watch : widget.watch) {
        if (auto text = sentence(watch); !text.empty())
            sentences.push_back(std::move(text));
    }
    return sentences;
}

// Where a link leads, judged on its text alone by the rule install copies links by.
WidgetReview::File linkFile(const std::string& name, const std::string& folderOfLink, const fs::path& entry)
{
    std::error_code error;
    const fs::path destination = fs::read_symlink(entry, error);
    const std::string written = error ? "?" : destination.string();
    const bool inside = !error && linkKeepsInside(folderOfLink, destination);
    return {name, std::nullopt, {"A link to " + written + (inside ? "" : ", outside its folder")}};
}

WidgetReview::File regularFile(const std::string& name, const fs::path& entry, std::uintmax_t& budget)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(entry, error);
    if (!error && size > WidgetReview::maxFileBytes)
        return {name, std::nullopt, {tooLargeFlag}};
    if (!error && size > budget)
        return {name, std::nullopt, {notReadFlag}};
    try {
        std::string bytes = readFileBytes(entry, std::min(budget, WidgetReview::maxFileBytes));
        budget -= bytes.size();
        if (isUTF8(bytes)) {
            auto flags = concernLines(bytes);
            return {name, std::move(bytes), std::move(flags)};
        }
    } catch (const fs::filesystem_error&) {
        // Unreadable, or replaced by something else (or something larger) meanwhile.
    }
    return {name, std::nullopt, {notTextFlag}};
}

std::vector<WidgetReview::File> filesIn(const fs::path& folder)
{
    struct Entry {
        std::string name;
        std::string relative; // the folder holding it
        fs::path path;
        bool link;
    };
    std::vector<Entry> entries;
    std::vector<std::string> pending{""}; // folders to list, relative, each ending in "/" but the top
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        std::error_code listing;
        for (fs::directory_iterator it(folder / relative, listing), end; !listing && it != end; it.increment(listing)) {
            const fs::path entry = it->path();
            const std::string name = relative + entry.filename().string();
            std::error_code attributes;
            const fs::file_status status = fs::symlink_status(entry, attributes);
            if (attributes)
                continue;
            switch (status.type()) {
            case fs::file_type::symlink:
                entries.push_back({name, relative, entry, true});
                break;
            case fs::file_type::directory:
                pending.push_back(name + "/");
                break;
            case fs::file_type::regular:
                if (name != "widget.json")
                    entries.push_back({name, relative, entry, false});
                break;
            default:
                break;
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

    // Files are read in the order shown until the caps are reached; the rest are named only.
    std::vector<WidgetReview::File> files;
    files.reserve(entries.size());
    std::uintmax_t budget = WidgetReview::maxTotalBytes;
    std::size_t read = 0;
    for (const Entry& entry : entries) {
        if (entry.link)
            files.push_back(linkFile(entry.name, entry.relative, entry.path));
        else if (read >= WidgetReview::maxReadFiles)
            files.push_back({entry.name, std::nullopt, {notReadFlag}});
        else {
            files.push_back(regularFile(entry.name, entry.path, budget));
            read += files.back().text.has_value();
        }
    }
    return files;
}

// "tell application [id ]\"Name\"" (quotes may be escaped) or Application('Name') / ("Name").
const Regex& automationPattern()
{
    static const Regex pattern = Regex::program(
        R"(tell application (?:id )?\\?"([^"\\]+)\\?"|Application\(['"]([^'"]+)['"]\))");
    return pattern;
}

} // namespace

std::vector<std::string> WidgetReview::controlsApps() const
{
    std::vector<std::string> apps;
    for (const auto& file : files) {
        if (!file.text)
            continue;
        for (const auto& match : automationPattern().matches(*file.text)) {
            const auto& group = match.groups[0] ? match.groups[0] : match.groups[1];
            if (group)
                addOnce(apps, file.text->substr(group->begin, group->end - group->begin));
        }
    }
    return apps;
}

WidgetReview reviewWidget(const fs::path& folder)
{
    std::string bytes = readFileBytes(folder / "widget.json", WidgetReview::maxFileBytes);
    const WidgetSpec widget = WidgetSpec::fromJSON(bytes);

    WidgetReview review;
    if (isUTF8(bytes))
        review.widgetText = std::move(bytes);
    review.id = widget.id;
    review.name = widget.name.value_or(widget.id);
    review.description = widget.description;
    review.runsOnItsOwn = runsOnItsOwn(widget);
    if (widget.shortcut)
        review.shortcut = widget.shortcut->symbol();
    for (const auto& [path, action] : widget.allActions()) {
        if (const auto* ask = std::get_if<Action::Ask>(&action.payload))
            addOnce(review.agentPrompts, ask->prompt);
        else if (const auto* open = std::get_if<Action::OpenURL>(&action.payload))
            addOnce(review.links, open->text);
    }
    review.files = filesIn(folder);
    return review;
}

std::string visibleLine(std::string_view text)
{
    static const char* const hex = "0123456789ABCDEF";
    const auto escape = [](std::string& line, const char* prefix, std::uint32_t code, int digits) {
        line += prefix;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            line += hex[(code >> shift) & 0xF];
    };
    std::string line;
    line.reserve(text.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        if (c < 0) {
            for (std::int32_t byte = start; byte < at; ++byte)
                escape(line, "\\x", data[byte], 2);
        } else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (c < 0x20 || c == 0x7F)
            escape(line, "\\x", static_cast<std::uint32_t>(c), 2);
        else if (const auto type = u_charType(c);
                 type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR)
            // C1 controls (the next-line break among them), the marks that reorder or hide text.
            escape(line, c > 0xFFFF ? "\\U" : "\\u", static_cast<std::uint32_t>(c), c > 0xFFFF ? 8 : 4);
        else
            line.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return line;
}

namespace {

void addBlock(std::string& message, std::string_view marker, std::string_view header, std::string_view text)
{
    if (!message.empty())
        message += "\n\n";
    message.append("<<").append(marker).append(" ").append(header).append(">>\n");
    message.append(text).append("\n<<END ").append(marker).append(">>");
}

} // namespace

std::string reviewMessage(const WidgetReview& review, std::string_view marker)
{
    std::string message;
    addBlock(message, marker, "widget.json", review.widgetText);
    std::string unshown;
    for (const auto& file : review.files) {
        if (file.text) {
            addBlock(message, marker, visibleLine(file.name), *file.text);
            continue;
        }
        std::string flags;
        for (const auto& flag : file.flags)
            flags += (flags.empty() ? "" : "; ") + visibleLine(flag);
        unshown += (unshown.empty() ? "" : "\n") + visibleLine(file.name) + " (" + flags + ")";
    }
    if (!unshown.empty())
        addBlock(message, marker, "Also in the folder, not shown", unshown);
    return message;
}

} // namespace tessellon::spec
