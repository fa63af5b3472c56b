// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessellon::app {

// What a tessellon:// address asks for. The host (as written, escapes kept, case kept) and the
// last path component choose:
//   feedback/not-for-me  the feedback form, its message starting "Why Tessellon isn't for me: "
//   feedback/…           the feedback form
//   update/install       the updates section (the user's click installs, never the address)
//   update/…             dismisses a ready update
//   updates, a page name that page of the main window
//   anything else        the main window as it was
struct UrlAction {
    enum class Kind { none, feedback, updateDismiss, showWindow };
    Kind kind = Kind::none;
    QString prefill;             // feedback: the message the form starts with
    std::optional<QString> page; // showWindow: the page to show first; none keeps the page
    bool updates = false;        // showWindow: for the updates section (on the General page)

    friend bool operator==(const UrlAction&, const UrlAction&) = default;
};

namespace UrlScheme {

inline const QString notForMePrefill = QStringLiteral("Why Tessellon isn't for me: ");

// The first address of the scheme "tessellon" decides; the others are ignored.
UrlAction route(const QStringList& addresses);

// The parts of one address as written: scheme, host and last path component.
struct Parts {
    QString scheme;
    std::optional<QString> host;
    QString lastComponent;
};
std::optional<Parts> split(const QString& address);

} // namespace UrlScheme

} // namespace tessellon::app
