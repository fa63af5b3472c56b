// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Watch.h"
#include "IslandSpec/WatchPlan.h"
#include "TessellonCore/JSONValue.h"

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessellon::widgets {

// The live values of the loaded widgets' watches, by output key, laid over every widget's data.
// The runtime tells it which watches exist and which scripts are needed now; the sources call
// onChange when their values change. Main thread only.
class WatchSources {
public:
    using Values = core::JSONValue::Object;
    using Watches = std::unordered_map<spec::Watch, std::filesystem::path>;

    virtual ~WatchSources() = default;

    // The watches of the switched-on widgets, each with the folder of a widget declaring it.
    virtual void update(Watches watches) { m_watches = std::move(watches); }
    // The script watches that must run now.
    virtual void setNeeded(std::vector<spec::NeededScript> needed) { m_needed = std::move(needed); }
    // Runs the script watch with that output key at once, unless it is running.
    virtual void run(const std::string& key) { m_runs.push_back(key); }

    const Values& values() const { return m_values; }
    const Watches& watches() const { return m_watches; }
    const std::vector<spec::NeededScript>& needed() const { return m_needed; }
    const std::vector<std::string>& runs() const { return m_runs; }

    // Stores a watch's value and tells the runtime.
    void setValue(const std::string& key, core::JSONValue value)
    {
        m_values[key] = std::move(value);
        onChange();
    }

    std::function<void()> onChange = [] {};

private:
    Values m_values;
    Watches m_watches;
    std::vector<spec::NeededScript> m_needed;
    std::vector<std::string> m_runs;
};

} // namespace tessellon::widgets
