// SPDX-License-Identifier: MIT
#include "TessellonMCP/AppChannel.h"

#include "Platform/ReplyFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessellon::mcp {

using core::JSONValue;

namespace {

constexpr const char* notificationPrefix = "sh.tessellon.app.";

// A reply is taken only from a regular file that parses whole; a half-written one is read again later.
std::optional<JSONValue> readReply(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    return JSONValue::parse(text);
}

} // namespace

AppChannel::AppChannel(platform::Notifications& notifications, std::chrono::milliseconds pollInterval)
    : m_notifications(notifications)
    , m_pollInterval(pollInterval)
{
}

std::optional<JSONValue> AppChannel::ask(const std::string& request, platform::Notifications::UserInfo userInfo, int seconds)
{
    const auto folder = platform::privateRuntimeFolder();
    if (!folder)
        return std::nullopt;
    const std::string path = (*folder / platform::ReplyFiles::newName(request)).string();
    userInfo.insert(QStringLiteral("reply"), QString::fromStdString(path));
    post(request, userInfo);
    for (int tries = seconds * 10; tries > 0; --tries) {
        if (auto reply = readReply(path)) {
            ::unlink(path.c_str());
            return reply;
        }
        std::this_thread::sleep_for(m_pollInterval);
    }
    return std::nullopt;
}

void AppChannel::post(const std::string& request, const platform::Notifications::UserInfo& userInfo)
{
    m_notifications.post(QString::fromStdString(notificationPrefix + request), userInfo);
}

} // namespace tessellon::mcp
