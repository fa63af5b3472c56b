// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/EventPayload.h"
#include "TessellonCore/SharedText.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// One record of the activity log, stamped with the time and the context it happened in.
struct Event {
    // What happened. Any text is a valid kind; the constants name the ones the system records.
    // The text is shared like the others: a read holds each kind once, not once per event.
    struct Kind {
        SharedText rawValue;

        Kind() = default;
        Kind(SharedText text) : rawValue(std::move(text)) {}
        Kind(const std::string& text) : rawValue(text) {}
        Kind(std::string_view text) : rawValue(text) {}
        Kind(const char* text) : rawValue(text) {}

        friend bool operator==(const Kind&, const Kind&) = default;

        static const Kind appActivate;
        static const Kind appLaunch;
        static const Kind appQuit;
        static const Kind windowFocus;
        static const Kind windowTitle;
        static const Kind privateActive;
        static const Kind browserURL;
        static const Kind inputTyping;
        static const Kind inputScroll;
        static const Kind inputClick;
        static const Kind inputShortcut;
        static const Kind clipboardCopy;
        static const Kind clipboardPaste;
        static const Kind idleStart;
        static const Kind idleEnd;
        static const Kind systemSleep;
        static const Kind systemWake;
        static const Kind screenLock;
        static const Kind screenUnlock;
        static const Kind recorderStart;
        static const Kind recorderStop;
        static const Kind recorderPause;
        static const Kind recorderResume;
        static const Kind recorderHeartbeat;
        static const Kind screenshot;
    };

    using Payload = EventPayload;

    std::optional<std::int64_t> id;   // row id; absent until stored
    std::int64_t ts = 0;              // wall clock, ms since 1970 UTC
    std::uint64_t mono = 0;           // raw monotonic clock, ns; comparable within one bootID
    // Texts are shared between copies: events of one read that repeat a text hold it once.
    SharedText bootID;
    Kind kind;
    std::optional<SharedText> appBundle;
    std::optional<std::int32_t> pid;
    std::optional<SharedText> window;
    std::optional<SharedText> url;
    std::optional<std::uint32_t> display;
    Payload payload;

    friend bool operator==(const Event&, const Event&) = default;
};

inline const Event::Kind Event::Kind::appActivate{"app.activate"};
inline const Event::Kind Event::Kind::appLaunch{"app.launch"};
inline const Event::Kind Event::Kind::appQuit{"app.quit"};
inline const Event::Kind Event::Kind::windowFocus{"window.focus"};
inline const Event::Kind Event::Kind::windowTitle{"window.title"};
inline const Event::Kind Event::Kind::privateActive{"private.active"};
inline const Event::Kind Event::Kind::browserURL{"browser.url"};
inline const Event::Kind Event::Kind::inputTyping{"input.typing"};
inline const Event::Kind Event::Kind::inputScroll{"input.scroll"};
inline const Event::Kind Event::Kind::inputClick{"input.click"};
inline const Event::Kind Event::Kind::inputShortcut{"input.shortcut"};
inline const Event::Kind Event::Kind::clipboardCopy{"clipboard.copy"};
inline const Event::Kind Event::Kind::clipboardPaste{"clipboard.paste"};
inline const Event::Kind Event::Kind::idleStart{"idle.start"};
inline const Event::Kind Event::Kind::idleEnd{"idle.end"};
inline const Event::Kind Event::Kind::systemSleep{"system.sleep"};
inline const Event::Kind Event::Kind::systemWake{"system.wake"};
inline const Event::Kind Event::Kind::screenLock{"screen.lock"};
inline const Event::Kind Event::Kind::screenUnlock{"screen.unlock"};
inline const Event::Kind Event::Kind::recorderStart{"recorder.start"};
inline const Event::Kind Event::Kind::recorderStop{"recorder.stop"};
inline const Event::Kind Event::Kind::recorderPause{"recorder.pause"};
inline const Event::Kind Event::Kind::recorderResume{"recorder.resume"};
inline const Event::Kind Event::Kind::recorderHeartbeat{"recorder.heartbeat"};
inline const Event::Kind Event::Kind::screenshot{"screenshot"};

} // namespace tessellon::core

template <>
struct std::hash<tessellon::core::Event::Kind> {
    std::size_t operator()(const tessellon::core::Event::Kind& kind) const noexcept
    {
        return std::hash<std::string_view>{}(kind.rawValue.view());
    }
};
