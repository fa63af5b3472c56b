// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/WidgetShortcuts.h"

#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "TessellonCore/JSONValue.h"

#include <map>
#include <utility>

namespace tessellon::widgets {

namespace {

const QString shortcutsKey = QStringLiteral("widgetShortcuts");

const std::map<std::string, std::string> switchDefaults{{"switch.previous", "cmd+left"}, {"switch.next", "cmd+right"}};

} // namespace

WidgetShortcuts::WidgetShortcuts(platform::Defaults& defaults, const WidgetRuntime& runtime, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_runtime(runtime)
{
}

WidgetShortcuts::Table WidgetShortcuts::table() const
{
    using core::JSONValue;
    const auto stored = m_defaults.json(shortcutsKey);
    JSONValue::Object custom = stored && stored->object() ? *stored->object() : JSONValue::Object{};
    return [custom = std::move(custom), &widgets = m_runtime.widgets()](const std::string& name) -> std::optional<spec::KeyCombo> {
        if (const auto entry = custom.find(name); entry != custom.end()) {
            // The user's own setting wins; empty or unreadable means no shortcut.
            if (!entry->second.string())
                return std::nullopt;
            return spec::KeyCombo::parse(*entry->second.string());
        }
        if (const auto found = switchDefaults.find(name); found != switchDefaults.end())
            return spec::KeyCombo::parse(found->second);
        const auto widget = widgets.find(name);
        if (widget != widgets.end())
            return widget->second.spec.shortcut;
        return std::nullopt;
    };
}

std::optional<spec::KeyCombo> WidgetShortcuts::shortcut(const std::string& name) const
{
    return table()(name);
}

void WidgetShortcuts::setShortcut(const std::optional<spec::KeyCombo>& combo, const std::string& name)
{
    using core::JSONValue;
    emit willChange();
    auto stored = m_defaults.json(shortcutsKey);
    JSONValue::Object table;
    if (stored && stored->object())
        for (const auto& [key, value] : *stored->object())
            if (value.string())
                table.insert_or_assign(key, value);
    table.insert_or_assign(name, JSONValue(combo ? combo->text() : std::string()));
    m_defaults.setJSON(shortcutsKey, JSONValue(std::move(table)));
    emit changed();
}

void WidgetShortcuts::setRecording(std::optional<std::string> name)
{
    if (name == m_recording)
        return;
    m_recording = std::move(name);
    m_refused.reset();
    emit recordingChanged();
}

void WidgetShortcuts::refuse(const spec::KeyCombo& combo)
{
    if (m_refused == combo)
        return;
    m_refused = combo;
    emit recordingChanged();
}

bool WidgetShortcuts::recordKey(const spec::KeyCombo& combo)
{
    if (!m_recording)
        return false;
    const std::string text = combo.text();
    if (combo.modifiers.empty() ? text != "esc" && text != "delete" : !combo.isNamed())
        return false;
    return record(combo);
}

bool WidgetShortcuts::record(const spec::KeyCombo& combo)
{
    if (!m_recording)
        return false;
    const std::string name = *m_recording;
    const std::string text = combo.text();
    bool ends = false;
    if (combo.modifiers.empty()) {
        if (text == "esc") {
            ends = true;
        } else if (text == "delete") {
            setShortcut(std::nullopt, name);
            ends = true;
        }
    } else if (combo.isNamed()) {
        setShortcut(combo, name);
        ends = true;
    }
    if (ends) {
        emit willChange();
        setRecording(std::nullopt);
    }
    return true;
}

} // namespace tessellon::widgets

#include "moc_WidgetShortcuts.cpp"
