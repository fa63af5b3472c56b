// SPDX-License-Identifier: MIT
// The keys' queue: what keys decided on the key tap's thread do, once the main thread gets to them.
#include "RuntimeFixture.h"
#include "Support/TestSeed.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

namespace tessellon::widgets::testing {
namespace {

// A player whose keys each run a script, then add their letter to "hits". The script waits for
// "release" while it is absent: a slow action, as on a loaded machine.
class KeyQueueFixture : public RuntimeFixture {
protected:
    void SetUp() override
    {
        release = root.path() / "player" / "release";
        std::string keys;
        for (const auto& [key, letter] : {std::pair{"right", "r"}, {"left", "l"}, {"space", "s"}}) {
            if (!keys.empty())
                keys += ", ";
            keys += std::string(R"({"key": ")") + key + R"(", "do": [{"run": "slow.sh"}, {"set": {"hits": "{{ hits | }})" + letter + R"("}}]})";
        }
        widget("player", R"({"id": "player", "initial": "main", "states": {"main": {"task": true, "open": true,
            "compact": {"leading": {"text": "p"}}, "expanded": {"blocks": [{"text": "Song"}]}, "keys": [)" + keys + "]}}}");
        root.write("player/slow.sh", "while [ ! -e '" + release.string() + "' ]; do sleep 0.01; done\necho '{}'\n");
        load();
        WidgetRuntime::Opening how;
        how.asTask = true;
        how.opensCard = true;
        ASSERT_TRUE(runtime->open("player", how));
        model.setHovering(true);
    }
    // The key as the tap decides it from what the island shows now.
    void press(const std::string& key)
    {
        const auto combo = *spec::KeyCombo::parse(key);
        for (const auto& use : runtime->keyActions())
            if (use.combo == combo) {
                runtime->act(combo, use.action);
                return;
            }
        ADD_FAILURE() << key << " does not act";
    }

    std::filesystem::path release;
};

// While the first key's action is slow, every later press is queued; a later press of a key takes
// the place of the one still waiting, so the work left is at most one run per key, in the order of
// each key's last press: a run of quick presses never ends seconds late, and the key pressed last
// acts last. Played for the user's order (Next and Previous, again and again) and random orders.
TEST_F(KeyQueueFixture, ALaterPressOfAKeyTakesThePlaceOfOneStillWaiting)
{
    std::vector<std::string> orders;
    std::string pairs;
    for (int pair = 0; pair < 20; ++pair)
        pairs += "rl";
    orders.push_back(pairs);
    const unsigned seed = tessellon::test::seedForThisRun();
    std::mt19937 random(seed);
    for (int round = 0; round < 4; ++round) {
        std::string order;
        const int length = std::uniform_int_distribution<int>(1, 30)(random);
        for (int i = 0; i < length; ++i)
            order += "rls"[std::uniform_int_distribution<int>(0, 2)(random)];
        orders.push_back(order);
    }
    const std::map<char, std::string> keyOf{{'r', "right"}, {'l', "left"}, {'s', "space"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(tessellon::test::seedTrace(seed) + ", keys after the first: " + order);
        std::filesystem::remove(release);
        runtime->deliver("player", {{"hits", core::JSONValue("")}}, std::nullopt);
        press("right");
        settle(); // its run has started and waits
        for (const char key : order)
            press(keyOf.at(key));
        std::string expected = "r";
        // Each key once, in the order of its last press.
        std::string last;
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (last.find(*it) == std::string::npos)
                last.insert(last.begin(), *it);
        expected += last;
        root.write("player/release", "");
        (void)tessellon::testing::waitForEvents([&] { return dataText("hits").size() >= expected.size(); }, 15000);
        settle();
        EXPECT_EQ(dataText("hits"), expected);
    }
}

} // namespace
} // namespace tessellon::widgets::testing
