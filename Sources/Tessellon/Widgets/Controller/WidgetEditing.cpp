// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/WidgetEditing.h"

#include "IslandSpec/FileBytes.h"
#include "IslandSpec/TopLevelEdit.h"
#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessellon::widgets {

namespace fs = std::filesystem;
using core::JSONValue;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::string readFile(const fs::path& path)
{
    const int fd = spec::openRegularFile(path, spec::Links::follow);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            fail("cannot read", path, error);
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

// Written beside the file and renamed over it: a reader sees the old text or the new, never half.
void writeAtomically(const fs::path& path, std::string_view bytes)
{
    std::string temporary = (path.parent_path() / ".tessellon-write-XXXXXX").string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail("cannot write", path, errno);
    int error = 0;
    std::size_t written = 0;
    while (!error && written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            error = errno;
        else
            written += static_cast<std::size_t>(count);
    }
    if (!error && ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        fail("cannot write", path, error);
    }
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// Icon files this facade wrote itself, and so may remove again. The name comes back from
// widget.json: a NUL would cut it short to another file's name.
bool isOwnIconFile(const std::optional<std::string>& icon)
{
    return icon && icon->rfind("icon", 0) == 0 && isPlainFileName(*icon);
}

} // namespace

WidgetEditing::WidgetEditing(WidgetController& controller)
    : m_controller(controller)
{
}

std::optional<spec::WidgetSpec> WidgetEditing::spec(const std::string& id) const
{
    const auto& widgets = m_controller.runtime().widgets();
    const auto found = widgets.find(id);
    if (found == widgets.end())
        return std::nullopt;
    return found->second.spec;
}

std::optional<fs::path> WidgetEditing::folder(const std::string& id) const
{
    const auto& widgets = m_controller.runtime().widgets();
    const auto found = widgets.find(id);
    if (found == widgets.end())
        return std::nullopt;
    return found->second.dir;
}

void WidgetEditing::setField(const std::string& key, const std::string& id, const JSONValue& value)
{
    const fs::path folder = m_controller.folders().editable(id);
    m_controller.runtime().reloadIfChanged(true);
    const fs::path file = folder / "widget.json";
    const std::string text = readFile(file);
    if (!QUtf8StringView(text).isValidUtf8())
        fail("not UTF-8 text", file, EILSEQ);
    writeAtomically(file, spec::settingTopLevel(key, value, text));
    m_controller.runtime().reloadIfChanged(true);
}

void WidgetEditing::setIcon(const std::string& id, const std::optional<Icon>& image)
{
    if (image && !isPlainFileName(image->name))
        throw spec::WidgetFolderError("An icon is a file in the widget's own folder, not " + image->name + ".");
    const fs::path folder = m_controller.folders().editable(id);
    m_controller.runtime().reloadIfChanged(true);
    const auto loaded = spec(id);
    const std::optional<std::string> old = loaded ? loaded->icon : std::nullopt;
    if (image) {
        writeAtomically(folder / image->name, std::string_view(image->data.constData(), static_cast<std::size_t>(image->data.size())));
        setField("icon", id, JSONValue(image->name));
    } else {
        setField("icon", id, JSONValue());
    }
    if (isOwnIconFile(old) && (!image || *old != image->name)) {
        std::error_code ignored;
        fs::remove(folder / *old, ignored);
    }
}

std::optional<std::string> WidgetEditing::loadError(const std::string& name) const
{
    for (const auto& line : m_controller.runtime().errors()) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0
            && (line[name.size()] == ':' || line[name.size()] == ' '))
            return line;
    }
    return std::nullopt;
}

std::vector<std::string> WidgetEditing::previewStates(const std::string& id) const
{
    const auto& widgets = m_controller.runtime().widgets();
    const auto found = widgets.find(id);
    if (found == widgets.end())
        return {};
    const auto& widget = found->second.spec;
    if (widget.preview && widget.preview->states)
        return *widget.preview->states;
    std::vector<std::string> names; // the map's order: plain byte comparison
    for (const auto& [name, state] : widget.states)
        names.push_back(name);
    return names;
}

std::vector<WidgetEditing::Previewable> WidgetEditing::previewable() const
{
    std::vector<Previewable> rows;
    for (const auto& [id, widget] : m_controller.runtime().widgets())
        rows.push_back({id, widget.spec.name.value_or(id), previewStates(id)});
    return rows;
}

std::optional<std::string> WidgetEditing::testedWidget() const
{
    if (m_controller.previewID())
        return m_controller.previewID();
    const auto& widgets = m_controller.runtime().widgets();
    if (widgets.empty())
        return std::nullopt;
    return widgets.begin()->first;
}

void WidgetEditing::showTestState(int n)
{
    auto& runtime = m_controller.runtime();
    if (n < 1) {
        runtime.hide();
        return;
    }
    std::optional<std::string> id = m_controller.previewID();
    if (!id && !runtime.widgets().empty())
        id = runtime.widgets().begin()->first;
    if (!id) {
        runtime.hide();
        return;
    }
    const auto states = previewStates(*id);
    if (static_cast<std::size_t>(n) > states.size())
        return;
    m_controller.setPreviewID(*id);
    WidgetRuntime::Opening how;
    how.state = states[static_cast<std::size_t>(n - 1)];
    how.preview = true;
    how.asTask = false;
    runtime.open(*id, how);
}

std::optional<int> WidgetEditing::testDigit(std::uint16_t keyCode)
{
    // Top-row digit keys by their position codes, 0 to 9.
    static constexpr std::array<std::uint16_t, 10> codes{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const auto found = std::find(codes.begin(), codes.end(), keyCode);
    if (found == codes.end())
        return std::nullopt;
    return static_cast<int>(found - codes.begin());
}

} // namespace tessellon::widgets
