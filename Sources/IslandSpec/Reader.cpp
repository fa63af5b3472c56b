// SPDX-License-Identifier: MIT
#include "IslandSpec/Reader.h"

#include <algorithm>
#include <cmath>

namespace tessellon::spec {

using core::JSONValue;

namespace {

std::string_view found(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Bool:
        return "a boolean";
    case JSONValue::Kind::Number:
        return "a number";
    case JSONValue::Kind::String:
        return "a string";
    case JSONValue::Kind::Array:
        return "an array";
    case JSONValue::Kind::Object:
        return "an object";
    case JSONValue::Kind::Null:
        break;
    }
    return "null";
}

// 2^63: the first double past the signed 64-bit range.
constexpr double integerLimit = 9223372036854775808.0;

} // namespace

Reader::Reader(const JSONValue& document) noexcept
    : m_value(&document)
{
}

Reader::Reader(const JSONValue& value, const Reader& parent, std::string_view name) noexcept
    : m_value(&value)
    , m_parent(&parent)
    , m_step(Step::member)
    , m_name(name)
{
}

Reader::Reader(const JSONValue& value, const Reader& parent, std::size_t position) noexcept
    : m_value(&value)
    , m_parent(&parent)
    , m_step(Step::element)
    , m_position(position)
{
}

CodingPath Reader::codingPath() const
{
    CodingPath path;
    for (const Reader* at = this; at; at = at->m_parent) {
        if (at->m_step == Step::member)
            path.push_back(Key{std::string(at->m_name)});
        else if (at->m_step == Step::element)
            path.push_back(Index{at->m_position});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void Reader::refuse(std::string message) const
{
    throw ReadFailure(ReadFailure::Kind::notAcceptable, codingPath(), std::move(message));
}

void Reader::mismatch(std::string_view expected) const
{
    std::string text = "expected ";
    text += expected;
    text += ", found ";
    text += found(*m_value);
    throw ReadFailure(isNull() ? ReadFailure::Kind::nullValue : ReadFailure::Kind::typeMismatch, codingPath(),
        std::move(text));
}

const std::string& Reader::string() const
{
    if (const std::string* text = m_value->string())
        return *text;
    mismatch("a string");
}

double Reader::number() const
{
    if (auto number = m_value->number())
        return *number;
    mismatch("a number");
}

std::int64_t Reader::integer() const
{
    const auto number = m_value->number();
    if (!number)
        mismatch("an integer");
    if (std::trunc(*number) != *number || *number < -integerLimit || *number >= integerLimit)
        refuse("expected an integer, found " + m_value->write().value_or("a number"));
    return static_cast<std::int64_t>(*number);
}

bool Reader::boolean() const
{
    if (auto flag = m_value->boolean())
        return *flag;
    mismatch("a boolean");
}

const JSONValue::Object& Reader::object() const
{
    if (const auto* members = m_value->object())
        return *members;
    mismatch("an object");
}

const JSONValue::Array& Reader::array() const
{
    if (const auto* elements = m_value->array())
        return *elements;
    mismatch("an array");
}

bool Reader::has(std::string_view key) const
{
    const auto& members = object();
    return members.find(key) != members.end();
}

std::optional<Reader> Reader::member(std::string_view key) const&
{
    const auto& members = object();
    auto it = members.find(key);
    if (it == members.end() || it->second.isNull())
        return std::nullopt;
    return Reader(it->second, *this, std::string_view(it->first));
}

Reader Reader::required(std::string_view key) const&
{
    const auto& members = object();
    auto it = members.find(key);
    if (it == members.end())
        throw ReadFailure::missing(codingPath(), std::string(key));
    return Reader(it->second, *this, std::string_view(it->first));
}

std::string Reader::requiredString(std::string_view key) const
{
    return required(key).string();
}

std::optional<std::string> Reader::optionalString(std::string_view key) const
{
    if (auto value = member(key))
        return value->string();
    return std::nullopt;
}

std::optional<bool> Reader::optionalBool(std::string_view key) const
{
    if (auto value = member(key))
        return value->boolean();
    return std::nullopt;
}

std::optional<double> Reader::optionalNumber(std::string_view key) const
{
    if (auto value = member(key))
        return value->number();
    return std::nullopt;
}

std::optional<std::int64_t> Reader::optionalInteger(std::string_view key) const
{
    if (auto value = member(key))
        return value->integer();
    return std::nullopt;
}

Reader Reader::element(std::size_t position) const&
{
    return Reader((*m_value->array())[position], *this, position);
}

Reader Reader::child(const std::string& key, const JSONValue& value) const&
{
    return Reader(value, *this, std::string_view(key));
}

} // namespace tessellon::spec
