// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessellon::app {

// The command line of the application mode (the arguments without the program path). Whole
// texts, compared case-sensitively.
namespace LaunchOptions {

inline const QString background = QStringLiteral("--background");
inline const QString feedback = QStringLiteral("--feedback");
// Opens the "welcome" widget with confetti a second after launch.
inline const QString celebrate = QStringLiteral("--celebrate");

// The pages of the main window by name, as the URL scheme and "--show" name them.
const QStringList& pageNames();
bool isPageName(const QString& name);

// A launch that must not open the main window by itself: the first launch after an update's
// relaunch, or one with "--background" (the login item starts the application so).
bool isQuiet(bool relaunchingAfterUpdate, const QStringList& arguments);

// The first "--show" or "--show-stats": the page named right after it (only when it is a page)
// and the word after that (the widget to edit on the "widget" page; an option is no widget).
struct ShowRequest {
    std::optional<QString> page;
    std::optional<QString> widget;
    friend bool operator==(const ShowRequest&, const ShowRequest&) = default;
};
std::optional<ShowRequest> showRequest(const QStringList& arguments);

// Whether any argument is an option ("--…"): the launch then leaves the main window closed.
bool hasOption(const QStringList& arguments);

// The tessellon:// addresses among the arguments, in order.
QStringList addresses(const QStringList& arguments);

// What is wrong with a command line, in one sentence, or nothing when every argument is known:
// the options above, "--show"/"--show-stats" alone or with a page (and for "widget" a widget id,
// one that `isWidget` knows when it is given), "--preview" with a widget id and a state, "--states",
// tessellon:// addresses, and the toolkit's own options (a session manager restarts the
// application with "-session ID").
std::optional<QString> problem(const QStringList& arguments, const std::function<bool(const QString&)>& isWidget = {});

} // namespace LaunchOptions

} // namespace tessellon::app
