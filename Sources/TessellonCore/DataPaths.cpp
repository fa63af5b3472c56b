// SPDX-License-Identifier: MIT
#include "TessellonCore/DataPaths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tessellon::core::DataPaths {

namespace {

fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

fs::path computeDirectory()
{
    // Relative values are ignored, as the base-directory rules ask.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "Tessellon";
    return homeFolder() / ".local" / "share" / "Tessellon";
}

} // namespace

const fs::path& directory()
{
    static const fs::path path = computeDirectory();
    return path;
}

const fs::path& database()
{
    static const fs::path path = directory() / "tessellon.sqlite";
    return path;
}

const fs::path& widgets()
{
    static const fs::path path = directory() / "widgets";
    return path;
}

const fs::path& widgetData()
{
    static const fs::path path = directory() / "widget-data";
    return path;
}

const fs::path& suggestions()
{
    static const fs::path path = directory() / "suggestions";
    return path;
}

const fs::path& shots()
{
    static const fs::path path = directory() / "shots";
    return path;
}

void prepare()
{
    prepare(directory());
}

void prepare(const fs::path& folder)
{
    fs::create_directories(folder);
    if (::chmod(folder.c_str(), S_IRWXU) != 0) {
        const std::error_code error(errno, std::generic_category());
        throw fs::filesystem_error("cannot make the data folder private", folder, error);
    }
    const fs::path marker = folder / noIndexMarker;
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(marker, ignored))) {
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace tessellon::core::DataPaths
