// SPDX-License-Identifier: MIT
#include "TessellonMCP/AppChannel.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/ReplyFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessellon::mcp {

using core::JSONValue;

const char* const notRunning = "No answer from Tessellon; is it running?";
const char* const busUnreachable =
    "Can't reach Tessellon: this tool server can't connect to the D-Bus session bus. Start it with "
    "DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR in its environment.";

namespace {

constexpr const char* notificationPrefix = "sh.tessellon.app.";
constexpr const char* noRuntimeFolder =
    "Can't reach Tessellon: there is no private runtime folder for its replies (XDG_RUNTIME_DIR).";
constexpr const char* tooLargeText = "Tessellon's reply was too large to read.";

enum class ReadOutcome { none, parsed, tooLarge };

// A reply is taken only from a regular file that parses whole; a half-written one is read again later.
ReadOutcome readReply(const std::string& path, std::optional<JSONValue>& reply)
{
    int fd = -1;
    try {
        fd = spec::openRegularFile(path);
    } catch (const std::filesystem::filesystem_error&) {
        return ReadOutcome::none;
    }
    struct stat info {};
    std::string text;
    bool large = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            if (text.size() + static_cast<std::size_t>(count) > AppChannel::replyLimit) {
                large = true;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    if (large)
        return ReadOutcome::tooLarge;
    reply = JSONValue::parse(text);
    return reply ? ReadOutcome::parsed : ReadOutcome::none;
}

} // namespace

AppChannel::AppChannel(platform::MessagePoster& poster, std::chrono::milliseconds pollInterval)
    : m_poster(poster)
    , m_pollInterval(std::max(pollInterval, std::chrono::milliseconds(1)))
{
}

AppChannel::~AppChannel()
{
    removeLateReplies();
}

std::optional<JSONValue> AppChannel::ask(const std::string& request, platform::MessagePoster::Entries entries, int seconds)
{
    removeLateReplies();
    m_failure = notRunning;
    const auto folder = platform::privateRuntimeFolder();
    if (!folder) {
        m_failure = noRuntimeFolder;
        return std::nullopt;
    }
    const std::string path = (*folder / platform::ReplyFiles::newName(request)).string();
    entries.insert_or_assign("reply", path);
    if (!post(request, entries)) {
        m_failure = busUnreachable;
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0));
    while (seconds > 0) {
        std::optional<JSONValue> reply;
        const ReadOutcome outcome = readReply(path, reply);
        if (outcome != ReadOutcome::none) {
            ::unlink(path.c_str());
            if (outcome == ReadOutcome::tooLarge)
                m_failure = tooLargeText;
            return reply;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(m_pollInterval, deadline - now));
    }
    // The application may still answer; what it writes after this is removed later.
    ::unlink(path.c_str());
    m_abandoned.emplace_back(path);
    return std::nullopt;
}

bool AppChannel::post(const std::string& request, const platform::MessagePoster::Entries& entries)
{
    return m_poster.post(notificationPrefix + request, entries);
}

void AppChannel::removeLateReplies()
{
    for (const auto& path : m_abandoned)
        ::unlink(path.c_str());
}

} // namespace tessellon::mcp
