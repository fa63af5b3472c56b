// SPDX-License-Identifier: MIT
#include "IslandSpec/Suggestions.h"

#include "IslandSpec/FileBytes.h"
#include "TessellonCore/Graphemes.h"

#include <unicode/gregocal.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace tessellon::spec {

using core::JSONValue;

namespace {

// Far above any real idea or run record; keeps a stray file from filling memory.
constexpr std::uintmax_t maxRecordBytes = 4 * 1024 * 1024;

[[noreturn]] void refuse(const char* what, const fs::path& where)
{
    throw fs::filesystem_error(what, where, std::make_error_code(std::errc::invalid_argument));
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// yyyy-MM-dd-HHmmss, then optionally "-" and a count. Years past 9999 have more digits.
bool isRunIdentifier(std::string_view text)
{
    const auto year = text.find('-');
    if (year == std::string_view::npos || year < 4 || !isDigits(text.substr(0, year)))
        return false;
    const std::string_view rest = text.substr(year);
    if (rest.size() < 13 || rest[0] != '-' || !isDigits(rest.substr(1, 2)) || rest[3] != '-'
        || !isDigits(rest.substr(4, 2)) || rest[6] != '-' || !isDigits(rest.substr(7, 6)))
        return false;
    const std::string_view count = rest.substr(13);
    return count.empty() || (count[0] == '-' && isDigits(count.substr(1)));
}

// Only identifiers that add() could have made: they are their own base identifier, or one
// followed by "-" and a count, which is again a base identifier.
bool isIdeaIdentifier(const std::string& text)
{
    return !text.empty() && Suggestions::baseIdentifier(text) == text;
}

std::string runIdentifier(std::int64_t at)
{
    UErrorCode status = U_ZERO_ERROR;
    // Gregorian dates with ASCII digits whatever the user's locale, in the local time zone.
    icu::GregorianCalendar calendar(status);
    calendar.setTime(static_cast<UDate>(at), status);
    const auto field = [&](UCalendarDateFields name) { return calendar.get(name, status); };
    const int year = field(UCAL_YEAR);
    const int month = field(UCAL_MONTH) + 1;
    const int day = field(UCAL_DATE);
    const int hour = field(UCAL_HOUR_OF_DAY);
    const int minute = field(UCAL_MINUTE);
    const int second = field(UCAL_SECOND);
    if (U_FAILURE(status))
        throw fs::filesystem_error("cannot name a run by its start date", std::make_error_code(std::errc::invalid_argument));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d%02d%02d", year, month, day, hour, minute, second);
    return text;
}

std::string encoded(const JSONValue& value, const fs::path& file)
{
    const auto text = value.write({.pretty = true});
    if (!text)
        refuse("cannot be written as JSON", file);
    return *text + "\n";
}

std::int64_t now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A record file read with `read`, or absent when it cannot be read or does not decode.
template <typename Record>
std::optional<Record> readRecord(const fs::path& file)
{
    try {
        const auto document = JSONValue::parse(readFileBytes(file, maxRecordBytes));
        if (!document)
            return std::nullopt;
        return Record::read(Reader(*document));
    } catch (const fs::filesystem_error&) {
    } catch (const ReadFailure&) {
    }
    return std::nullopt;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    // Directory order depends on the file system; a fixed order keeps equal start dates stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Idea> ideasIn(const fs::path& folder)
{
    static constexpr std::string_view extension = ".json";
    std::vector<Idea> ideas;
    for (const auto& name : namesIn(folder)) {
        if (name.size() <= extension.size() || !name.ends_with(extension))
            continue;
        std::string id = name.substr(0, name.size() - extension.size());
        if (!isIdeaIdentifier(id))
            continue;
        if (auto idea = readRecord<Idea>(folder / name)) {
            idea->id = std::move(id);
            ideas.push_back(std::move(*idea));
        }
    }
    std::stable_sort(ideas.begin(), ideas.end(), [](const Idea& a, const Idea& b) {
        return a.added != b.added ? a.added < b.added : a.id < b.id;
    });
    return ideas;
}

std::string statusText(const Idea& idea)
{
    switch (idea.status) {
    case Idea::Status::undecided:
        return "not decided yet";
    case Idea::Status::accepted:
        return idea.widget ? "accepted, installed as " + *idea.widget : "accepted";
    case Idea::Status::dismissed:
        return idea.reason ? "turned down: \"" + *idea.reason + "\"" : "turned down";
    }
    return {};
}

} // namespace

Suggestions::Suggestions(fs::path folder)
    : m_folder(std::move(folder))
{
}

std::string Suggestions::baseIdentifier(const std::string& name)
{
    std::string lowered;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(lowered);

    std::string identifier;
    bool inRun = false;
    const auto bounds = core::Graphemes::boundaries(lowered);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::size_t begin = bounds[i];
        const std::size_t end = bounds[i + 1];
        std::int32_t at = 0;
        UChar32 first = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(lowered.data() + begin), at, static_cast<std::int32_t>(end - begin), first);
        const bool kept = first >= 0
            && (u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getNumericValue(first) != U_NO_NUMERIC_VALUE);
        if (!kept) {
            inRun = false;
            continue;
        }
        if (!inRun && !identifier.empty())
            identifier += '-';
        identifier.append(lowered, begin, end - begin);
        inRun = true;
    }
    return identifier.empty() ? "idea" : identifier;
}

fs::path Suggestions::file(const std::string& idea, const std::string& run) const
{
    if (!isRunIdentifier(run))
        refuse("not a run identifier", m_folder / run);
    if (!isIdeaIdentifier(idea))
        refuse("not an idea identifier", m_folder / run / "ideas" / idea);
    return m_folder / run / "ideas" / (idea + ".json");
}

std::string Suggestions::startRun(const std::string& prompt, std::int64_t at) const
{
    fs::create_directories(m_folder);
    const std::string base = runIdentifier(at);
    std::string id = base;
    // mkdir claims the name, so two stores starting runs in the same second cannot share one.
    for (int count = 2; ::mkdir((m_folder / id).c_str(), 0777) != 0; ++count) {
        if (errno != EEXIST)
            throw fs::filesystem_error("cannot create the run folder", m_folder / id, std::error_code(errno, std::generic_category()));
        id = base + "-" + std::to_string(count);
    }
    const fs::path runFolder = m_folder / id;
    fs::create_directory(runFolder / "ideas");
    const SuggestionRun run{id, at, prompt, {}};
    const fs::path record = runFolder / "run.json";
    writeFileAtomically(record, encoded(run.json(), record));
    return id;
}

Idea Suggestions::add(Idea idea, const std::string& run) const
{
    const std::string base = baseIdentifier(idea.name);
    std::string candidate = base;
    std::error_code ignored;
    for (int count = 2; fs::exists(fs::symlink_status(file(candidate, run), ignored)); ++count)
        candidate = base + "-" + std::to_string(count);
    idea.id = candidate;
    idea.added = now();
    const fs::path target = file(candidate, run);
    writeFileAtomically(target, encoded(idea.json(), target));
    return idea;
}

void Suggestions::update(const Idea& idea, const std::string& run) const
{
    const fs::path target = file(idea.id, run);
    writeFileAtomically(target, encoded(idea.json(), target));
}

std::vector<SuggestionRun> Suggestions::runs() const
{
    std::vector<SuggestionRun> result;
    for (const auto& name : namesIn(m_folder)) {
        if (!isRunIdentifier(name))
            continue;
        auto run = readRecord<SuggestionRun>(m_folder / name / "run.json");
        if (!run)
            continue;
        run->id = name;
        run->ideas = ideasIn(m_folder / name / "ideas");
        result.push_back(std::move(*run));
    }
    std::stable_sort(result.begin(), result.end(),
        [](const SuggestionRun& a, const SuggestionRun& b) { return a.started > b.started; });
    return result;
}

std::string Suggestions::pastIdeas() const
{
    std::string text;
    for (const auto& run : runs()) {
        for (const auto& idea : run.ideas) {
            if (!text.empty())
                text += '\n';
            text += "- " + idea.name + ": " + statusText(idea);
        }
    }
    return text;
}

bool Suggestions::hasRun(std::string_view run) const
{
    std::error_code error;
    return isRunIdentifier(run) && fs::is_directory(m_folder / run, error);
}

fs::path Suggestions::drafts(const std::string& run) const
{
    if (!isRunIdentifier(run))
        refuse("not a run identifier", m_folder / run);
    return m_folder / run / "drafts";
}

} // namespace tessellon::spec
