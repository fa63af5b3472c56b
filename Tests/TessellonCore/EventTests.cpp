// SPDX-License-Identifier: MIT
#include "TessellonCore/Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using tessellon::core::Event;
using tessellon::core::EventPayload;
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

using Members = EventPayload::Members;

// A stored text reads as the full JSON parser reads it; anything but an object reads as empty.
TEST(EventPayload, ReadsStoredTextAsTheParserDoes)
{
    const struct {
        const char* text;
        Members expected;
    } cases[] = {
        {"{}", {}},
        {"", {}},
        {"not json", {}},
        {"[1,2]", {}},
        {"42", {}},
        {R"({"a":)", {}},
        {R"({"a":1}x)", {}},
        {R"({"keystrokes":42,"keys":"ctrl+s"})", {{"keystrokes", JSONValue(42)}, {"keys", JSONValue("ctrl+s")}}},
        {R"( { "a" : [1, {"b": null}] } )", {{"a", JSONValue::array({1, JSONValue::object({{"b", nullptr}})})}}},
        {R"({"a":1,"a":"later"})", {{"a", JSONValue("later")}}},
        {R"({"s":"caf\u00e9 \"q\""})", {{"s", JSONValue("caf\xC3\xA9 \"q\"")}}},
        // A number past the double range makes the text no JSON.
        {R"({"n":1e400,"m":1})", {}},
        {R"({"n":-1e400})", {}},
        {R"({"n":1e308,"m":-0})", {{"n", JSONValue(1e308)}, {"m", JSONValue(-0.0)}}},
    };
    for (const auto& c : cases) {
        const auto parsed = JSONValue::parse(c.text);
        const Members viaParser = parsed && parsed->isObject() ? *parsed->object() : Members{};
        ASSERT_EQ(viaParser, c.expected) << c.text;
        const EventPayload payload = EventPayload::fromText(c.text);
        EXPECT_EQ(payload.members(), c.expected) << c.text;
        EXPECT_EQ(payload.size(), c.expected.size()) << c.text;
        EXPECT_EQ(payload.empty(), c.expected.empty()) << c.text;
    }
}

// Copies and moves carry the stored text; each copy parses on its own and never changes another.
TEST(EventPayload, ReadsTheSameMembersAfterCopiesAndMoves)
{
    const std::string text = R"({"text":"a copied sentence, longer than a short string","chars":44})";
    const Members members{{"chars", JSONValue(44)}, {"text", JSONValue("a copied sentence, longer than a short string")}};
    const struct {
        const char* name;
        std::function<EventPayload(EventPayload&)> make;
    } cases[] = {
        {"copy of unread", [](EventPayload& original) { return EventPayload(original); }},
        {"copy of read", [](EventPayload& original) {
             original.members();
             return EventPayload(original);
         }},
        {"moved unread", [](EventPayload& original) { return EventPayload(std::move(original)); }},
        {"moved read", [](EventPayload& original) {
             original.members();
             return EventPayload(std::move(original));
         }},
        {"assigned over read members", [](EventPayload& original) {
             EventPayload target{{"old", JSONValue(1)}};
             target.members();
             target = original;
             return target;
         }},
        {"text over read members", [&](EventPayload&) {
             EventPayload target{{"old", JSONValue(1)}};
             target.assignText(text);
             return target;
         }},
        {"text over unread text", [&](EventPayload&) {
             EventPayload target = EventPayload::fromText(R"({"old":"a text long enough to need its own storage"})");
             target.assignText(text);
             return target;
         }},
        {"inside a copied event", [](EventPayload& original) {
             Event event;
             event.payload = original;
             const Event copy = event;
             event.payload.clear();
             return copy.payload;
         }},
    };
    for (const auto& c : cases) {
        EventPayload original = EventPayload::fromText(text);
        const EventPayload made = c.make(original);
        EXPECT_EQ(made.members(), members) << c.name;
        EXPECT_EQ(*made.at("text").string(), "a copied sentence, longer than a short string") << c.name;
    }

    EventPayload original = EventPayload::fromText(text);
    EventPayload copy = original;
    copy["chars"] = JSONValue(1);
    copy.erase("text");
    EXPECT_EQ(copy, (Members{{"chars", JSONValue(1)}}));
    EXPECT_EQ(original, members);
}

TEST(EventPayload, EqualsByMembersWhicheverFormEitherSideIsIn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const auto text = [](const char* stored) { return EventPayload::fromText(stored); };
    const struct {
        const char* name;
        EventPayload a;
        EventPayload b;
        bool equal;
    } cases[] = {
        {"read and unread", text(R"({"a":1,"b":"x"})"), EventPayload{{"b", JSONValue("x")}, {"a", JSONValue(1)}}, true},
        {"same text", text(R"({"a":1})"), text(R"({"a":1})"), true},
        {"texts that differ in form only", text(R"({"b":2,"a":1})"), text(R"( { "a" : 1.0, "b" : 2 } )"), true},
        {"not an object and empty", text("not json"), EventPayload{}, true},
        {"empty text and the empty object", text(""), text("{}"), true},
        {"different values", text(R"({"a":1})"), EventPayload{{"a", JSONValue("1")}}, false},
        {"missing member", text(R"({"a":1,"b":2})"), text(R"({"a":1})"), false},
        {"unread against nothing", text(R"({"a":1})"), EventPayload{}, false},
        {"not-a-number never equals", EventPayload{{"n", JSONValue(nan)}}, EventPayload{{"n", JSONValue(nan)}}, false},
        {"infinity equals itself", EventPayload{{"n", JSONValue(infinity)}}, EventPayload{{"n", JSONValue(infinity)}}, true},
        {"a number past the double range reads as empty", text(R"({"n":1e400})"), EventPayload{}, true},
        {"stored text against infinity", text(R"({"n":1e308})"), EventPayload{{"n", JSONValue(infinity)}}, false},
    };
    for (const auto& c : cases) {
        // Each order, each side fresh, so that neither comparison sees the other's parse.
        EventPayload a = c.a;
        EventPayload b = c.b;
        EXPECT_EQ(a == b, c.equal) << c.name;
        EventPayload a2 = c.a;
        EventPayload b2 = c.b;
        EXPECT_EQ(b2 == a2, c.equal) << c.name;
        EXPECT_EQ(a == b.members(), c.equal) << c.name;

        Event eventA;
        eventA.payload = c.a;
        Event eventB;
        eventB.payload = c.b;
        EXPECT_EQ(eventA == eventB, c.equal) << c.name;
    }
}

TEST(EventPayload, ReadsLikeTheMapItIs)
{
    EventPayload payload = EventPayload::fromText(R"({"keys":"ctrl+s","n":3})");
    EXPECT_TRUE(payload.contains("keys"));
    EXPECT_EQ(payload.count("n"), 1u);
    EXPECT_EQ(payload.find("absent"), payload.end());
    EXPECT_THROW(payload.at("absent"), std::out_of_range);
    std::string keys;
    for (const auto& [key, value] : payload)
        keys += key + ",";
    EXPECT_EQ(keys, "keys,n,");

    payload.emplace("a", JSONValue(true));
    payload.insert_or_assign("n", JSONValue(4));
    EXPECT_EQ(payload, (Members{{"a", JSONValue(true)}, {"keys", JSONValue("ctrl+s")}, {"n", JSONValue(4)}}));
    payload.clear();
    EXPECT_TRUE(payload.empty());
}

// Payloads whose texts came from an arena read the same after it, its other payloads and their
// copies are gone, across the arena's blocks and beyond their size; one given a text again keeps
// only the new one.
TEST(EventPayload, TextsFromAnArenaOutliveItAndTheirNeighbours)
{
    auto texts = std::make_unique<std::vector<EventPayload>>(20'000);
    std::vector<EventPayload> copies;
    const std::string longTitle(200'000, 'x');
    EventPayload large;
    {
        EventPayload::TextArena arena;
        large.assignText(R"({"title":")" + longTitle + R"("})", arena);
        for (std::size_t i = 0; i < texts->size(); ++i)
            (*texts)[i].assignText(R"({"n":)" + std::to_string(i) + R"(,"title":"caf\u00e9 \u65e5"})", arena);
        (*texts)[7].assignText("{}", arena);
        copies.assign(texts->begin(), texts->begin() + 10);
    }
    EventPayload kept = std::move(texts->back());
    texts->front().assignText(R"({"n":-1})");
    const auto expect = [](const EventPayload& payload, double n) {
        EXPECT_EQ(payload, (Members{{"n", JSONValue(n)}, {"title", JSONValue("caf\u00e9 \u65e5")}})) << n;
    };
    expect(copies[3], 3);
    EXPECT_TRUE(copies[7].empty());
    expect((*texts)[12'345], 12'345);
    EXPECT_EQ(texts->front(), (Members{{"n", JSONValue(-1)}}));
    texts.reset();
    expect(kept, 19'999);
    expect(copies[9], 9);
    EXPECT_EQ(large, (Members{{"title", JSONValue(longTitle)}}));
}

} // namespace
