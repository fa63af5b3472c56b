// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetFolders.h"

#include "IslandSpec/FileBytes.h"

#include "IslandSpec/Document.h"
#include "IslandSpec/ReadFailure.h"
#include "IslandSpec/TextFolding.h"
#include "IslandSpec/WidgetFile.h"
#include "TessellonCore/JSONValue.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace tessellon::spec {

namespace fs = std::filesystem;
using core::JSONValue;

namespace {

constexpr const char* widgetFile = "widget.json";

bool isFolderName(std::string_view id)
{
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos
        && id.find('\0') == std::string_view::npos;
}

bool entryExists(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Whether a symbolic link stays inside the folder being copied: by its text (the rule the review
// uses), and followed to its end on the disk, since a link on the way may lead elsewhere.
bool leadsInside(const fs::path& link, const fs::path& root)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    if (error || !linkKeepsInside(link.parent_path().lexically_relative(root), target))
        return false;
    const fs::path resolved = fs::weakly_canonical(link.parent_path() / target, error);
    return !error && liesWithin(resolved, root);
}

// Copies the folder tree, never into an existing folder and never following a symbolic link.
// Links that stay inside the tree are copied as links; links leading out of it, and entries
// that are neither files, folders nor links, are left behind.
void copyFolder(const fs::path& source, const fs::path& destination, const fs::path& root)
{
    if (!fs::create_directory(destination))
        throw fs::filesystem_error("cannot copy folder", source, destination, std::make_error_code(std::errc::file_exists));
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        const fs::file_status status = entry.symlink_status();
        const fs::path target = destination / entry.path().filename();
        if (fs::is_symlink(status)) {
            if (leadsInside(entry.path(), root))
                fs::copy_symlink(entry.path(), target);
        } else if (fs::is_directory(status)) {
            copyFolder(entry.path(), target, root);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(entry.path(), target, fs::copy_options::none);
        }
    }
}

void copyTree(const fs::path& from, const fs::path& to)
{
    const fs::path root = fs::canonical(from);
    copyFolder(root, to, root);
}

JSONValue starter(const std::string& id, std::string_view name)
{
    return JSONValue::object({
        {"id", id},
        {"name", name},
        {"initial", "start"},
        {"states",
            JSONValue::object(
                {{"start", JSONValue::object({{"compact", JSONValue::object({{"leading", JSONValue::object({{"symbol", "sparkles"}})}})}})}})},
    });
}

std::string pretty(const JSONValue& value)
{
    // Only strings and the identifier go in, so there is always a JSON form.
    return value.write({.pretty = true, .escapeSlashes = false}).value_or("{}") + "\n";
}

} // namespace

bool WidgetFolders::exists(const fs::path& folder)
{
    std::error_code ignored;
    return fs::exists(folder / widgetFile, ignored);
}

std::optional<fs::path> WidgetFolders::builtIn(std::string_view id) const
{
    if (!isFolderName(id))
        return std::nullopt;
    for (const fs::path& folder : readOnly) {
        if (exists(folder / id))
            return folder / id;
    }
    return std::nullopt;
}

std::string WidgetFolders::freeID(std::string_view base) const
{
    // Any entry at the candidate in the user folder takes it, a leftover folder without
    // widget.json included: the copy or create that follows could not use that place.
    const auto taken = [&](const std::string& candidate) {
        return entryExists(user / candidate) || builtIn(candidate).has_value();
    };
    std::string candidate(base);
    for (int count = 2; taken(candidate); ++count)
        candidate = std::string(base) + "-" + std::to_string(count);
    return candidate;
}

std::string WidgetFolders::slug(std::string_view name)
{
    const std::string lower = lowerCased(name);
    std::string result;
    for (std::string_view run : letterNumberRuns(lower)) {
        if (!result.empty())
            result += '-';
        result += run;
    }
    return result.empty() ? "widget" : result;
}

bool WidgetFolders::isCopyOfBuiltIn(std::string_view id) const
{
    return isFolderName(id) && exists(user / id) && builtIn(id).has_value();
}

bool WidgetFolders::isUsersOwn(std::string_view id) const
{
    return isFolderName(id) && exists(user / id) && !builtIn(id).has_value();
}

void WidgetFolders::trashIf(bool holds, std::string_view id, const MoveToTrash& moveToTrash) const
{
    if (holds)
        moveToTrash(user / id);
}

void WidgetFolders::revert(std::string_view id, const MoveToTrash& moveToTrash) const
{
    trashIf(isCopyOfBuiltIn(id), id, moveToTrash);
}

void WidgetFolders::remove(std::string_view id, const MoveToTrash& moveToTrash) const
{
    trashIf(isUsersOwn(id), id, moveToTrash);
}

fs::path WidgetFolders::editable(std::string_view id) const
{
    if (!isFolderName(id))
        throw fs::filesystem_error("not a widget identifier", user / id, std::make_error_code(std::errc::invalid_argument));
    const fs::path destination = user / id;
    if (exists(destination))
        return destination;
    const auto source = builtIn(id);
    if (!source)
        return destination;
    fs::create_directories(user);
    copyTree(*source, destination);
    return destination;
}

WidgetFolders::Created WidgetFolders::create(std::string_view name) const
{
    const std::string base = slug(name);
    fs::create_directories(user);
    std::string id = freeID(base);
    // mkdir claims the name, so two creations racing on one name never share a folder.
    for (int count = 2;; ++count) {
        if (!builtIn(id)) {
            if (::mkdir((user / id).c_str(), 0777) == 0)
                break;
            const int error = errno;
            if (error != EEXIST)
                throw fs::filesystem_error("cannot create the widget folder", user / id, std::error_code(error, std::generic_category()));
        }
        id = base + "-" + std::to_string(count);
    }
    const fs::path folder = user / id;
    writeFileAtomically(folder / widgetFile, pretty(starter(id, name)));
    return {id, folder};
}

std::string WidgetFolders::install(const fs::path& from) const
{
    const std::string bytes = readWidgetFile(from / widgetFile);
    std::optional<JSONValue> document;
    try {
        document = parseDocument(bytes);
    } catch (const ReadFailure& failure) {
        throw WidgetFolderError(failure.text());
    }
    const JSONValue* idValue = (*document)["id"];
    const std::string* id = idValue ? idValue->string() : nullptr;
    if (!id || id->empty())
        throw WidgetFolderError("Its widget.json has no id.");
    if (!onlyLettersNumbersOr(*id, "-_"))
        throw WidgetFolderError("Its id \"" + *id + "\" isn't a plain name (letters, numbers, - and _).");

    const std::string free = freeID(*id);
    fs::create_directories(user);
    copyTree(from, user / free);
    if (free != *id) {
        JSONValue renamed = *document;
        (*renamed.object())["id"] = free;
        writeFileAtomically(user / free / widgetFile, pretty(renamed));
    }
    return free;
}

} // namespace tessellon::spec
