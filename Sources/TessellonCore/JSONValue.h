// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tessellon::core {

// The one dynamic value of the system: bool, number (always a double), string, array, object or null.
// A plain value: copies are independent and may cross threads freely.
class JSONValue {
public:
    enum class Kind { Bool, Number, String, Array, Object, Null };

    using Array = std::vector<JSONValue>;
    // Ordered by key so that writing with sorted keys needs no extra work.
    using Object = std::map<std::string, JSONValue, std::less<>>;

    // Nesting deeper than this is not read as JSON.
    static constexpr int maxDepth = 128;

    JSONValue() noexcept : m_value(std::monostate{}) {}
    JSONValue(std::nullptr_t) noexcept : m_value(std::monostate{}) {}
    JSONValue(bool value) noexcept : m_value(value) {}
    JSONValue(double value) noexcept : m_value(value) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    JSONValue(T value) noexcept : m_value(static_cast<double>(value)) {}
    JSONValue(const char* text) : m_value(std::string(text)) {}
    JSONValue(std::string text) noexcept : m_value(std::move(text)) {}
    JSONValue(std::string_view text) : m_value(std::string(text)) {}
    JSONValue(Array elements) noexcept : m_value(std::move(elements)) {}
    JSONValue(Object members) noexcept : m_value(std::move(members)) {}

    // An array in the written order.
    static JSONValue array(std::initializer_list<JSONValue> elements);
    // An object from key/value pairs; when a key occurs twice the later pair wins.
    static JSONValue object(std::initializer_list<std::pair<std::string_view, JSONValue>> members);

    // Reads one JSON value (any kind at the top level) from UTF-8 bytes; absent when they are not JSON.
    static std::optional<JSONValue> parse(std::string_view bytes);

    Kind kind() const noexcept { return static_cast<Kind>(m_value.index()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isBool() const noexcept { return kind() == Kind::Bool; }
    bool isNumber() const noexcept { return kind() == Kind::Number; }
    bool isString() const noexcept { return kind() == Kind::String; }
    bool isArray() const noexcept { return kind() == Kind::Array; }
    bool isObject() const noexcept { return kind() == Kind::Object; }

    // Accessors give absent (nullptr or nullopt) for the wrong case; none of them fails.
    std::optional<bool> boolean() const noexcept;
    std::optional<double> number() const noexcept;
    const std::string* string() const noexcept { return std::get_if<std::string>(&m_value); }
    const Array* array() const noexcept { return std::get_if<Array>(&m_value); }
    const Object* object() const noexcept { return std::get_if<Object>(&m_value); }
    Array* array() noexcept { return std::get_if<Array>(&m_value); }
    Object* object() noexcept { return std::get_if<Object>(&m_value); }

    // The member under the key when this is an object that has it.
    const JSONValue* operator[](std::string_view key) const noexcept;

    // A copy with the transform applied to every string at any depth; keys are left alone.
    JSONValue mapStrings(const std::function<std::string(const std::string&)>& transform) const;

    struct WriteOptions {
        bool pretty = false;        // two-space indent, one member per line
        bool escapeSlashes = false; // write "/" as "\/"
        bool spaceBeforeColon = false; // pretty only: "key" : value, the form pasted into agents' files
    };
    // JSON text with object members in ascending key order. Absent when a number is not finite,
    // which has no JSON form.
    std::optional<std::string> write(WriteOptions options) const;
    std::optional<std::string> write() const { return write(WriteOptions{}); }

    // IEEE equality for numbers (NaN never equal, 0 equals -0); bool never equals number.
    friend bool operator==(const JSONValue& a, const JSONValue& b) noexcept;

private:
    // Order matches Kind.
    std::variant<bool, double, std::string, Array, Object, std::monostate> m_value;
};

} // namespace tessellon::core
