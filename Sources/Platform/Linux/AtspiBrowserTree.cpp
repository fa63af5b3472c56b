// SPDX-License-Identifier: MIT
// GLib's headers use "signals" as a name, which Qt defines as a macro: include them first.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "Platform/Linux/AtspiBrowserTree.h"
#include "Platform/Linux/AtspiConnections.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include <unistd.h>

namespace tessellon::platform {

namespace {
// Apart from the accessibility's own helpers, which a unity build puts beside these.
namespace tree {

using Clock = std::chrono::steady_clock;
using BrowserTrees::Sight;

// Elements looked at in one application's windows: a web document sits a few levels below its
// window, well before that.
constexpr int maxElements = 3000;
// What one application may take of the budget while windows are looked for by their title.
constexpr auto perApplication = std::chrono::milliseconds(150);

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Element = std::unique_ptr<AtspiAccessible, Unref>;

// Sets libatspi's call timeout to what is left before `end`; false when nothing is.
bool arm(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0)
        return false;
    const int timeout = int(std::max<long long>(left, 10));
    atspi_set_timeout(timeout, timeout);
    return true;
}

void drop(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

// `failed`, when given, is set when the object did not answer in time or with an error.
std::vector<Element> childrenOf(AtspiAccessible* object, Clock::time_point end, bool* failed = nullptr)
{
    std::vector<Element> children;
    GError* error = nullptr;
    const auto fail = [&] {
        if (failed)
            *failed = true;
    };
    if (!arm(end)) {
        fail();
        return children;
    }
    const int count = atspi_accessible_get_child_count(object, &error);
    if (error)
        fail();
    drop(error);
    for (int i = 0; i < std::min(count, maxElements); ++i) {
        if (!arm(end)) {
            fail();
            break;
        }
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error))
            children.emplace_back(child);
        if (error)
            fail();
        drop(error);
    }
    return children;
}

QString nameOf(AtspiAccessible* object, Clock::time_point end, bool* failed = nullptr)
{
    if (!arm(end)) {
        if (failed)
            *failed = true;
        return {};
    }
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(object, &error);
    if (error && failed)
        *failed = true;
    drop(error);
    const QString result = name ? QString::fromUtf8(name) : QString();
    g_free(name);
    return result;
}

// A toolkit that is a browser's engine, or a web view's: Firefox and its builds say Gecko, Chromium
// and its builds (Electron's editors too) Chromium.
bool engineToolkit(AtspiAccessible* application, Clock::time_point end)
{
    if (!arm(end))
        return false;
    GError* error = nullptr;
    gchar* toolkit = atspi_accessible_get_toolkit_name(application, &error);
    drop(error);
    const QString name = toolkit ? QString::fromUtf8(toolkit).toLower() : QString();
    g_free(toolkit);
    for (const char* engine : {"gecko", "chromium", "chrome", "blink", "webkit", "webengine"}) {
        if (name.contains(QLatin1String(engine)))
            return true;
    }
    return false;
}

// Whether the application's windows hold a web document; none when they could not be read whole
// (a part that did not answer, or answered with an error, may hold one).
std::optional<bool> holdsWebDocument(AtspiAccessible* application, Clock::time_point end)
{
    bool failed = false;
    std::deque<Element> queue;
    for (Element& window : childrenOf(application, end, &failed))
        queue.push_back(std::move(window));
    for (int seen = 0; !queue.empty(); ++seen) {
        if (seen >= maxElements || !arm(end))
            return std::nullopt;
        Element current = std::move(queue.front());
        queue.pop_front();
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(current.get(), &error);
        failed = failed || error != nullptr;
        drop(error);
        if (role == ATSPI_ROLE_DOCUMENT_WEB)
            return true;
        for (Element& child : childrenOf(current.get(), end, &failed))
            queue.push_back(std::move(child));
    }
    return Clock::now() < end && !failed ? std::optional(false) : std::nullopt;
}

Sight readTree(qint64 pid, const QString& title, Clock::time_point end)
{
    Element desktop(atspi_get_desktop(0));
    if (!desktop)
        return Sight::unreadable;
    std::vector<Element> found;
    // Applications that did not answer in their share: asked again with what is left of the time,
    // as any of them may hold the window looked for by its title.
    std::vector<Element> unanswered;
    const auto holdsTitled = [&](AtspiAccessible* application, Clock::time_point until, bool& failed) {
        for (const Element& window : childrenOf(application, until, &failed)) {
            if (nameOf(window.get(), until, &failed) == title)
                return true;
        }
        return false;
    };
    for (Element& application : childrenOf(desktop.get(), end)) {
        if (!arm(end))
            return Sight::unreadable;
        GError* error = nullptr;
        const qint64 own = atspi_accessible_get_process_id(application.get(), &error);
        drop(error);
        if (pid > 0) {
            if (own == pid)
                found.push_back(std::move(application));
            continue;
        }
        if (own == ::getpid() || title.isEmpty())
            continue;
        // A hung application answers nothing in its share of the time: the others are asked first.
        const auto share = std::min(end, Clock::now() + perApplication);
        bool failed = false;
        if (holdsTitled(application.get(), share, failed))
            found.push_back(std::move(application));
        else if (failed)
            unanswered.push_back(std::move(application));
    }
    bool silent = false;
    for (Element& application : unanswered) {
        if (!found.empty())
            break;
        bool failed = false;
        if (holdsTitled(application.get(), end, failed))
            found.push_back(std::move(application));
        silent = silent || failed;
    }
    if (Clock::now() >= end)
        return Sight::unreadable;
    // A window no application showed while one of them never answered may be that one's.
    if (found.empty())
        return silent ? Sight::unreadable : Sight::noTree;
    bool whole = true;
    for (const Element& application : found) {
        if (engineToolkit(application.get(), end))
            return Sight::browser;
        const auto web = holdsWebDocument(application.get(), end);
        if (web && *web)
            return Sight::browser;
        whole = whole && web.has_value();
    }
    return whole ? Sight::plain : Sight::unreadable;
}

} // namespace tree
} // namespace

BrowserTrees::Sight readAtspiBrowserTree(qint64 pid, const QString& title, std::chrono::milliseconds budget)
{
    using namespace tree;
    const auto end = Clock::now() + budget;
    // Owned by the job, which may end after this caller stopped waiting.
    auto answer = std::make_shared<Sight>(Sight::unreadable);
    const bool done = runOnAtspiThread(
        [answer, pid, title, end](bool connected) {
            if (connected && Clock::now() < end)
                *answer = readTree(pid, title, end);
        },
        budget);
    return done ? *answer : Sight::unreadable;
}

} // namespace tessellon::platform
