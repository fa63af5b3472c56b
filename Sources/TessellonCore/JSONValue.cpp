// SPDX-License-Identifier: MIT
#include "TessellonCore/JSONValue.h"

#include "TessellonCore/NumberText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace tessellon::core {

namespace {

// Builds the value straight from the reader's events, so no second tree is made.
class Builder {
public:
    using json = nlohmann::json;

    bool null() { return put(JSONValue()); }
    bool boolean(bool value) { return put(JSONValue(value)); }
    bool number_integer(json::number_integer_t value) { return put(JSONValue(static_cast<double>(value))); }
    bool number_unsigned(json::number_unsigned_t value) { return put(JSONValue(static_cast<double>(value))); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(JSONValue(value)); }
    bool string(json::string_t& value) { return put(JSONValue(std::move(value))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(JSONValue(JSONValue::Object{})); }
    bool key(json::string_t& value)
    {
        m_key = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JSONValue(JSONValue::Array{})); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    JSONValue takeRoot() { return std::move(m_root); }

private:
    JSONValue* insert(JSONValue&& value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        JSONValue* top = m_stack.back();
        if (auto* elements = top->array()) {
            elements->push_back(std::move(value));
            return &elements->back();
        }
        // A key that occurs twice keeps the later value.
        auto result = top->object()->insert_or_assign(std::move(m_key), std::move(value));
        return &result.first->second;
    }
    bool put(JSONValue&& value)
    {
        insert(std::move(value));
        return true;
    }
    bool open(JSONValue&& container)
    {
        if (m_stack.size() >= static_cast<std::size_t>(JSONValue::maxDepth))
            return false;
        m_stack.push_back(insert(std::move(container)));
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    JSONValue m_root;
    std::vector<JSONValue*> m_stack;
    std::string m_key;
};

constexpr double wholeLimit = 9223372036854775808.0; // 2^63, as numberText

// Structure, indentation and key order are ours; strings and numbers go through the library's
// serializer so that escaping and shortest round-trip numbers are its own.
// One per thread: making the library's serializer costs a locale lookup and an allocation.
class Writer {
public:
    Writer()
        : m_serializer(nlohmann::detail::output_adapter<char>(m_out), ' ', nlohmann::json::error_handler_t::replace)
    {
    }

    std::optional<std::string> run(const JSONValue& value, JSONValue::WriteOptions options)
    {
        m_out.clear();
        m_options = options;
        if (!write(value, 0))
            return std::nullopt;
        return m_out;
    }

private:
    bool write(const JSONValue& value, int depth)
    {
        switch (value.kind()) {
        case JSONValue::Kind::Null:
            m_out += "null";
            return true;
        case JSONValue::Kind::Bool:
            m_out += *value.boolean() ? "true" : "false";
            return true;
        case JSONValue::Kind::Number:
            return writeNumber(*value.number());
        case JSONValue::Kind::String:
            writeString(*value.string());
            return true;
        case JSONValue::Kind::Array:
            return writeArray(*value.array(), depth);
        case JSONValue::Kind::Object:
            return writeObject(*value.object(), depth);
        }
        return false;
    }

    bool writeNumber(double number)
    {
        if (!std::isfinite(number))
            return false;
        // Whole numbers follow the system's one number rule; the rest keep the serializer's shortest form.
        if (number == std::trunc(number) && number >= -wholeLimit && number < wholeLimit) {
            m_out += numberText(number);
            return true;
        }
        m_scratch = number;
        m_serializer.dump(m_scratch, false, false, 0);
        return true;
    }

    // Printable ASCII without quotes or backslashes needs no escaping and is copied as it is;
    // everything else goes through the library's escaping (and its repair of bad UTF-8).
    static bool isPlain(const std::string& text)
    {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\')
                return false;
        }
        return true;
    }

    void writeString(const std::string& text)
    {
        if (isPlain(text) && (!m_options.escapeSlashes || text.find('/') == std::string::npos)) {
            m_out += '"';
            m_out += text;
            m_out += '"';
            return;
        }
        if (!m_scratch.is_string())
            m_scratch = std::string();
        m_scratch.get_ref<std::string&>().assign(text);
        const std::size_t start = m_out.size();
        m_serializer.dump(m_scratch, false, false, 0);
        if (m_options.escapeSlashes && text.find('/') != std::string::npos) {
            for (std::size_t i = start; i < m_out.size(); ++i) {
                if (m_out[i] == '/') {
                    m_out.insert(i, 1, '\\');
                    ++i;
                }
            }
        }
    }

    void newline(int depth)
    {
        m_out += '\n';
        m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    bool writeArray(const JSONValue::Array& elements, int depth)
    {
        if (elements.empty()) {
            m_out += "[]";
            return true;
        }
        m_out += '[';
        bool first = true;
        for (const auto& element : elements) {
            if (!first)
                m_out += ',';
            first = false;
            if (m_options.pretty)
                newline(depth + 1);
            if (!write(element, depth + 1))
                return false;
        }
        if (m_options.pretty)
            newline(depth);
        m_out += ']';
        return true;
    }

    bool writeObject(const JSONValue::Object& members, int depth)
    {
        if (members.empty()) {
            m_out += "{}";
            return true;
        }
        m_out += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
            if (!first)
                m_out += ',';
            first = false;
            if (m_options.pretty)
                newline(depth + 1);
            writeString(key);
            m_out += !m_options.pretty ? ":" : m_options.spaceBeforeColon ? " : " : ": ";
            if (!write(member, depth + 1))
                return false;
        }
        if (m_options.pretty)
            newline(depth);
        m_out += '}';
        return true;
    }

    std::string m_out;
    JSONValue::WriteOptions m_options;
    nlohmann::json m_scratch;
    nlohmann::detail::serializer<nlohmann::json> m_serializer;
};

} // namespace

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(Array(elements));
}

JSONValue JSONValue::object(std::initializer_list<std::pair<std::string_view, JSONValue>> members)
{
    Object result;
    for (const auto& [key, value] : members)
        result.insert_or_assign(std::string(key), value);
    return JSONValue(std::move(result));
}

std::optional<JSONValue> JSONValue::parse(std::string_view bytes)
{
    Builder builder;
    try {
        if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return builder.takeRoot();
}

std::optional<bool> JSONValue::boolean() const noexcept
{
    if (const bool* value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<double> JSONValue::number() const noexcept
{
    if (const double* value = std::get_if<double>(&m_value))
        return *value;
    return std::nullopt;
}

const JSONValue* JSONValue::operator[](std::string_view key) const noexcept
{
    const Object* members = object();
    if (!members)
        return nullptr;
    auto it = members->find(key);
    return it == members->end() ? nullptr : &it->second;
}

JSONValue JSONValue::mapStrings(const std::function<std::string(const std::string&)>& transform) const
{
    switch (kind()) {
    case Kind::String:
        return JSONValue(transform(*string()));
    case Kind::Array: {
        Array result;
        result.reserve(array()->size());
        for (const auto& element : *array())
            result.push_back(element.mapStrings(transform));
        return JSONValue(std::move(result));
    }
    case Kind::Object: {
        Object result;
        for (const auto& [key, member] : *object())
            result.emplace_hint(result.end(), key, member.mapStrings(transform));
        return JSONValue(std::move(result));
    }
    case Kind::Bool:
    case Kind::Number:
    case Kind::Null:
        break;
    }
    return *this;
}

std::optional<std::string> JSONValue::write(WriteOptions options) const
{
    thread_local Writer writer;
    return writer.run(*this, options);
}

bool operator==(const JSONValue& a, const JSONValue& b) noexcept
{
    return a.m_value == b.m_value;
}

} // namespace tessellon::core
