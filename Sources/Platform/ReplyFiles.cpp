// SPDX-License-Identifier: MIT
#include "Platform/ReplyFiles.h"

#include <sys/random.h>
#include <system_error>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tessellon::platform {

namespace {

bool isPrivateFolder(const fs::path& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool isRequestName(std::string_view text)
{
    return text == "openWidget" || text == "runCommand" || text == "previewWidget";
}

bool isUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Moves the finished temporary file to its name, failing when the name exists. A file system
// without RENAME_NOREPLACE still refuses to replace through link(), which never overwrites.
bool placeNew(const std::string& temporary, const fs::path& path)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(temporary.c_str(), path.c_str()) != 0)
        return false;
    ::unlink(temporary.c_str());
    return true;
}

} // namespace

std::optional<fs::path> userRuntimeFolder(const char* variable, const fs::path& perUserFolders)
{
    if (variable && *variable == '/')
        return fs::path(variable);
    const fs::path own = perUserFolders / std::to_string(::getuid());
    if (isPrivateFolder(own))
        return own;
    return std::nullopt;
}

std::optional<fs::path> userRuntimeFolder()
{
    return userRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), "/run/user");
}

std::optional<fs::path> privateRuntimeFolder()
{
    fs::path base;
    if (const auto runtime = userRuntimeFolder())
        base = *runtime / "tessellon";
    else
        base = fs::path("/tmp") / ("tessellon-" + std::to_string(::getuid()));
    if (::mkdir(base.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(base))
        return std::nullopt;
    return base;
}

namespace ReplyFiles {

std::string newName(std::string_view request)
{
    // A random (version 4) UUID, written as 8-4-4-4-12 lower-case hex digits.
    unsigned char random[16] = {};
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t count = ::getrandom(random + filled, sizeof random - filled, 0);
        if (count > 0)
            filled += std::size_t(count);
        else if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    random[6] = static_cast<unsigned char>((random[6] & 0x0f) | 0x40);
    random[8] = static_cast<unsigned char>((random[8] & 0x3f) | 0x80);
    constexpr char digits[] = "0123456789abcdef";
    std::string uuid;
    for (std::size_t i = 0; i < sizeof random; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid += '-';
        uuid += digits[random[i] >> 4];
        uuid += digits[random[i] & 15];
    }
    return "tessellon-" + std::string(request) + "-" + uuid + ".json";
}

bool isReplyPath(const fs::path& path, const fs::path& folder)
{
    if (path.parent_path() != folder)
        return false;
    const std::string name = path.filename().string();
    constexpr std::string_view prefix = "tessellon-";
    constexpr std::string_view suffix = ".json";
    if (name.size() < prefix.size() + 1 + 1 + 36 + suffix.size() || name.rfind(prefix, 0) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string_view middle = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (middle.size() < 38 || middle[middle.size() - 37] != '-')
        return false;
    return isRequestName(middle.substr(0, middle.size() - 37)) && isUuid(middle.substr(middle.size() - 36));
}

bool write(const fs::path& path, const core::JSONValue& reply)
{
    const auto folder = privateRuntimeFolder();
    if (!folder || !isReplyPath(path, *folder))
        return false;
    const auto text = reply.write();
    if (!text)
        return false;
    std::string temporary = (*folder / ".reply-XXXXXX").string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t written = 0;
    while (ok && written < text->size()) {
        const ssize_t count = ::write(fd, text->data() + written, text->size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        ok = count > 0;
        if (ok)
            written += static_cast<std::size_t>(count);
    }
    ok = ::close(fd) == 0 && ok;
    // The reply name must be new: a file or link already there is never replaced.
    ok = ok && placeNew(temporary, path);
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace ReplyFiles

} // namespace tessellon::platform
