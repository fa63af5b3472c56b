// SPDX-License-Identifier: MIT
#include "TessellonCore/Event.h"

#include <gtest/gtest.h>

#include <unordered_set>

using tessellon::core::Event;
using tessellon::core::JSONValue;

namespace {

TEST(EventKind, KindsMadeFromTextEqualTheConstants)
{
    const Event::Kind made(std::string("app.activate"));
    EXPECT_EQ(made, Event::Kind::appActivate);
    EXPECT_EQ(std::hash<Event::Kind>{}(made), std::hash<Event::Kind>{}(Event::Kind::appActivate));

    const Event::Kind widget("widget.opened");
    EXPECT_EQ(widget.rawValue, "widget.opened");
    const Event::Kind all[] = {Event::Kind::appActivate, Event::Kind::appLaunch, Event::Kind::appQuit,
        Event::Kind::windowFocus, Event::Kind::windowTitle, Event::Kind::privateActive, Event::Kind::browserURL,
        Event::Kind::inputTyping, Event::Kind::inputScroll, Event::Kind::inputClick, Event::Kind::inputShortcut,
        Event::Kind::clipboardCopy, Event::Kind::clipboardPaste, Event::Kind::idleStart, Event::Kind::idleEnd,
        Event::Kind::systemSleep, Event::Kind::systemWake, Event::Kind::screenLock, Event::Kind::screenUnlock,
        Event::Kind::recorderStart, Event::Kind::recorderStop, Event::Kind::recorderPause,
        Event::Kind::recorderResume, Event::Kind::recorderHeartbeat, Event::Kind::screenshot};
    std::unordered_set<Event::Kind> distinct(std::begin(all), std::end(all));
    EXPECT_EQ(distinct.size(), std::size(all));
    EXPECT_FALSE(distinct.contains(widget));
}

TEST(Event, EqualityComparesEveryField)
{
    Event a;
    a.ts = 1000;
    a.kind = Event::Kind::inputTyping;
    a.payload = {{"keystrokes", JSONValue(3)}};
    Event b = a;
    EXPECT_EQ(a, b);

    b.display = 0;
    EXPECT_NE(a, b);

    b = a;
    b.payload["keystrokes"] = JSONValue(3.0);
    EXPECT_EQ(a, b);
    b.payload["keystrokes"] = JSONValue("3");
    EXPECT_NE(a, b);

    b = a;
    b.id = 1;
    EXPECT_NE(a, b);
}

TEST(Event, NewEventsHaveNoIdentifier)
{
    const Event event;
    EXPECT_FALSE(event.id);
    EXPECT_FALSE(event.display);
    EXPECT_TRUE(event.payload.empty());
}

} // namespace
