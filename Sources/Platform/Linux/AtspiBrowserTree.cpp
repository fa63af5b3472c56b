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

std::vector<Element> childrenOf(AtspiAccessible* object, Clock::time_point end)
{
    std::vector<Element> children;
    GError* error = nullptr;
    if (!arm(end))
        return children;
    const int count = atspi_accessible_get_child_count(object, &error);
    drop(error);
    for (int i = 0; i < std::min(count, maxElements) && arm(end); ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error))
            children.emplace_back(child);
        drop(error);
    }
    return children;
}

QString nameOf(AtspiAccessible* object, Clock::time_point end)
{
    if (!arm(end))
        return {};
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(object, &error);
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

// Whether the application's windows hold a web document; none when they could not be read whole.
std::optional<bool> holdsWebDocument(AtspiAccessible* application, Clock::time_point end)
{
    std::deque<Element> queue;
    for (Element& window : childrenOf(application, end))
        queue.push_back(std::move(window));
    for (int seen = 0; !queue.empty(); ++seen) {
        if (seen >= maxElements || !arm(end))
            return std::nullopt;
        Element current = std::move(queue.front());
        queue.pop_front();
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(current.get(), &error);
        const bool failed = error != nullptr;
        drop(error);
        if (failed && Clock::now() >= end)
            return std::nullopt;
        if (role == ATSPI_ROLE_DOCUMENT_WEB)
            return true;
        for (Element& child : childrenOf(current.get(), end))
            queue.push_back(std::move(child));
    }
    return Clock::now() < end ? std::optional(false) : std::nullopt;
}

Sight readTree(qint64 pid, const QString& title, Clock::time_point end)
{
    Element desktop(atspi_get_desktop(0));
    if (!desktop)
        return Sight::unreadable;
    std::vector<Element> found;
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
        // A hung application answers nothing in its share of the time, and is passed over.
        const auto share = std::min(end, Clock::now() + perApplication);
        for (const Element& window : childrenOf(application.get(), share)) {
            if (nameOf(window.get(), share) == title) {
                found.push_back(std::move(application));
                break;
            }
        }
    }
    if (Clock::now() >= end)
        return Sight::unreadable;
    if (found.empty())
        return Sight::noTree;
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
