// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include "Agents/ChildProcess.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/NumberText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <poll.h>
#include <unistd.h>

namespace tessellon::widgets::ScriptRunner {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t errorCharacters = 500;
constexpr std::string_view reservedNames[] = {"TESSELLON_DATA", "TESSELLON_DATA_FILE", "TESSELLON_STORAGE", "TESSELLON_TMP"};
// The kernel refuses a single variable over 128 KiB and all of them over a quarter of the stack
// (2 MiB by default): the script would not start at all. Larger values reach it in the data file.
constexpr std::size_t dataTextLimit = 64 * 1024;
constexpr std::size_t variableLimit = 32 * 1024;
constexpr std::size_t variablesLimit = 512 * 1024;

std::string decoded(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

std::string lastCharacters(const std::string& text, std::size_t count)
{
    const auto bounds = core::Graphemes::boundaries(text);
    const std::size_t characters = bounds.size() - 1;
    if (characters <= count)
        return text;
    return text.substr(bounds[characters - count]);
}

// Reads what the descriptor holds now. False at end of file or on an error.
bool drain(int fd, std::string& into)
{
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR))
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Standard output within its cap: the start, and once past the cap, a window of the last bytes.
class OutputKeeper {
public:
    explicit OutputKeeper(const Limits& limits)
        : m_limits(limits)
        , m_head(limits.output > limits.answer ? limits.output - limits.answer : 0)
    {
    }

    // Keeps the chunk; returns the part that went to the start (what is passed on as it comes).
    std::string take(std::string chunk)
    {
        if (chunk.empty())
            return {};
        if (!m_cut && m_start.size() + chunk.size() <= m_limits.output) {
            m_start += chunk;
            return chunk;
        }
        std::string passed;
        if (!m_cut) {
            m_cut = true;
            // The start stops at its own share; the rest of what it held begins the window.
            std::string all = std::move(m_start) + chunk;
            const std::size_t before = all.size() - chunk.size();
            m_start = all.substr(0, m_head);
            if (m_head > before)
                passed = all.substr(before, m_head - before);
            m_window = all.substr(m_head);
            m_windowAtLine = m_start.empty() || m_start.back() == '\n';
        } else {
            m_window += chunk;
        }
        if (m_window.size() > m_limits.answer) {
            const std::size_t dropped = m_window.size() - m_limits.answer;
            m_windowAtLine = m_window[dropped - 1] == '\n';
            m_window.erase(0, dropped);
        }
        return passed;
    }

    bool wasCut() const { return m_cut; }

    // The start, and after a cut a line break and the window from its first whole line.
    std::string output() &&
    {
        if (!m_cut)
            return std::move(m_start);
        std::size_t from = 0;
        if (!m_windowAtLine) {
            const auto line = m_window.find('\n');
            from = line == std::string::npos ? m_window.size() : line + 1;
        }
        return std::move(m_start) + "\n" + m_window.substr(from);
    }

private:
    const Limits& m_limits;
    std::size_t m_head;
    std::string m_start;
    std::string m_window;
    bool m_windowAtLine = true;
    bool m_cut = false;
};

} // namespace

std::filesystem::path storageFolder(const std::filesystem::path& folder)
{
    auto normal = folder.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    return core::DataPaths::widgetData() / normal.filename();
}

Result runBlocking(const std::filesystem::path& script, const std::filesystem::path& folder,
                   const std::map<std::string, std::string>& environment, const OutputHandler& onOutput,
                   const Limits& limits)
{
    Result result;
    const auto storage = storageFolder(folder);
    std::error_code ignored;
    std::filesystem::create_directories(storage, ignored);

    std::map<std::string, std::string> variables{{"TESSELLON_STORAGE", storage.string()}};
    for (const auto& [name, value] : environment)
        variables[name] = value;

    agents::ChildProcess::Launch launch;
    launch.program = "/bin/sh";
    launch.arguments = {script.string()};
    launch.directory = folder.string();
    launch.environment = agents::ChildProcess::environmentWith(variables);
    launch.input = agents::ChildProcess::Stream::Null;

    std::unique_ptr<agents::ChildProcess> child;
    try {
        child = std::make_unique<agents::ChildProcess>(launch);
    } catch (const agents::ChildProcessError& error) {
        result.stderr = error.description();
        return result;
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    std::string errors;
    OutputKeeper kept(limits);
    auto takeOutput = [&](std::string chunk) {
        const std::string passed = kept.take(std::move(chunk));
        if (passed.empty())
            return;
        const QString text = decoder.decode(QByteArrayView(passed.data(), static_cast<qsizetype>(passed.size())));
        if (onOutput && !text.isEmpty())
            onOutput(text.toStdString());
    };

    const auto started = Clock::now();
    std::optional<Clock::time_point> terminated;
    std::optional<Clock::time_point> ended;
    for (;;) {
        const auto now = Clock::now();
        if (!child->hasEnded() && !terminated && now - started >= limits.watchdog) {
            child->signalGroup(SIGTERM);
            terminated = now;
        }
        if (!child->hasEnded() && terminated && now - *terminated >= limits.grace)
            child->signalGroup(SIGKILL);
        if (child->reap() && !ended)
            ended = now;
        const bool open = child->outputFD() >= 0 || child->errorFD() >= 0;
        if (ended && (!open || now - *ended >= limits.drain))
            break;

        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        if (child->outputFD() >= 0)
            fds[count++] = {child->outputFD(), POLLIN, 0};
        if (child->errorFD() >= 0)
            fds[count++] = {child->errorFD(), POLLIN, 0};
        if (!child->hasEnded())
            fds[count++] = {child->pidfd(), POLLIN, 0};
        // Wake at the next deadline at the latest.
        auto next = ended ? *ended + limits.drain : (terminated ? *terminated + limits.grace : started + limits.watchdog);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (terminated && child->hasEnded() == false && Clock::now() >= *terminated + limits.grace)
            wait = 50; // SIGKILL sent; the group goes at once
        ::poll(fds.data(), count, static_cast<int>(std::clamp<long long>(wait, 0, 1000)));

        if (child->outputFD() >= 0) {
            std::string chunk;
            const bool more = drain(child->outputFD(), chunk);
            takeOutput(std::move(chunk));
            if (!more)
                child->closeOutput();
        }
        if (child->errorFD() >= 0) {
            const bool more = drain(child->errorFD(), errors);
            // Only the tail is kept; keep a generous byte window so no character is split early.
            if (errors.size() > 64 * 1024)
                errors.erase(0, errors.size() - 16 * 1024);
            if (!more)
                child->closeError();
        }
    }
    if (child->outputFD() >= 0 || child->errorFD() >= 0) {
        // What is left holds our pipes past the shell's end: the script's own background jobs.
        child->signalGroup(SIGKILL);
        child->closeOutput();
        child->closeError();
    }
    const QString tail = decoder.decode(QByteArrayView());
    if (onOutput && !tail.isEmpty())
        onOutput(tail.toStdString());

    result.status = child->status().value_or(-1);
    result.stderr = lastCharacters(decoded(errors), errorCharacters);
    const bool cut = kept.wasCut();
    result.stdout = std::move(kept).output();
    if (cut) {
        if (!result.stderr.empty() && result.stderr.back() != '\n')
            result.stderr += '\n';
        result.stderr += outputCutNote;
    }
    return result;
}

QFuture<Result> run(const std::filesystem::path& script, const std::filesystem::path& folder,
                    std::map<std::string, std::string> environment, OutputHandler onOutput, const Limits& limits)
{
    return QtConcurrent::run([script, folder, environment = std::move(environment), onOutput = std::move(onOutput), limits] {
        return runBlocking(script, folder, environment, onOutput, limits);
    });
}

std::string variableName(std::string_view key)
{
    std::string upper;
    icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), static_cast<int32_t>(key.size()))).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    std::string name = "TESSELLON_";
    bool inRun = false;
    for (const char c : upper) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name += c;
            inRun = false;
        } else if (!inRun) {
            name += '_';
            inRun = true;
        }
    }
    return name;
}

std::map<std::string, std::string> environment(const core::JSONValue::Object& data)
{
    const core::JSONValue::WriteOptions compact{false, true};
    std::map<std::string, std::string> variables;
    auto whole = core::JSONValue(data).write(compact).value_or("{}");
    if (whole.size() > dataTextLimit) {
        // The largest members leave first, until the rest fits.
        std::vector<std::pair<std::size_t, std::string>> sizes;
        for (const auto& [key, value] : data)
            sizes.emplace_back(key.size() + value.write(compact).value_or("").size(), key);
        std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        auto kept = data;
        std::size_t estimate = whole.size();
        for (const auto& [size, key] : sizes) {
            if (estimate <= dataTextLimit)
                break;
            kept.erase(key);
            estimate -= std::min(estimate, size);
        }
        whole = core::JSONValue(kept).write(compact).value_or("{}");
        while (whole.size() > dataTextLimit && !kept.empty()) {
            kept.erase(std::max_element(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
                return a.second.write(compact).value_or("").size() < b.second.write(compact).value_or("").size();
            }));
            whole = core::JSONValue(kept).write(compact).value_or("{}");
        }
    }
    variables["TESSELLON_DATA"] = std::move(whole);
    std::size_t budget = variablesLimit;
    // The object is ordered by key, so a later key wins a shared name.
    for (const auto& [key, value] : data) {
        std::string text;
        if (const auto flag = value.boolean())
            text = *flag ? "true" : "false";
        else if (const auto* string = value.string())
            text = *string;
        else if (const auto number = value.number())
            text = core::numberText(*number);
        else
            continue;
        std::string name = variableName(key);
        if (std::find(std::begin(reservedNames), std::end(reservedNames), name) != std::end(reservedNames))
            continue;
        const std::size_t cost = name.size() + text.size() + 2;
        if (text.size() > variableLimit || cost > budget)
            continue;
        budget -= cost;
        variables[std::move(name)] = std::move(text);
    }
    return variables;
}

std::optional<core::JSONValue::Object> jsonResult(std::string_view output)
{
    auto objectOf = [](std::string_view bytes) -> std::optional<core::JSONValue::Object> {
        auto value = core::JSONValue::parse(bytes);
        if (!value || !value->isObject())
            return std::nullopt;
        return std::move(*value->object());
    };
    if (auto whole = objectOf(output))
        return whole;
    const QString text = QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()));
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return objectOf(lines.last().toStdString());
}

} // namespace tessellon::widgets::ScriptRunner
