// SPDX-License-Identifier: MIT
#include "Platform/X11/X11Settings.h"

#include "Platform/X11/X11Connection.h"

namespace tessellon::platform::x11 {

namespace {

class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, bool bigEndian)
        : m_bytes(bytes)
        , m_big(bigEndian)
    {
    }
    bool has(std::size_t count) const { return m_at + count <= m_bytes.size(); }
    void skip(std::size_t count) { m_at += count; }
    std::uint32_t u8() { return m_bytes[m_at++]; }
    std::uint32_t u16()
    {
        const std::uint32_t a = m_bytes[m_at], b = m_bytes[m_at + 1];
        m_at += 2;
        return m_big ? (a << 8 | b) : (b << 8 | a);
    }
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = m_bytes[m_at + std::size_t(i)];
            value |= m_big ? byte << (24 - 8 * i) : byte << (8 * i);
        }
        m_at += 4;
        return value;
    }
    std::string text(std::size_t length)
    {
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        return s;
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    bool m_big;
    std::size_t m_at = 0;
};

std::size_t padded(std::size_t length)
{
    return (length + 3) & ~std::size_t(3);
}

} // namespace

std::map<std::string, std::int32_t> parseXSettingsIntegers(const std::vector<std::uint8_t>& blob)
{
    std::map<std::string, std::int32_t> values;
    if (blob.size() < 12)
        return values;
    Reader r(blob, blob[0] != 0);
    r.skip(8); // byte order, padding, serial
    const std::uint32_t count = r.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!r.has(4))
            break;
        const std::uint32_t type = r.u8();
        r.skip(1);
        const std::size_t nameLength = r.u16();
        if (!r.has(padded(nameLength) + 4))
            break;
        std::string name = r.text(nameLength);
        r.skip(padded(nameLength) - nameLength + 4); // padding, last-change serial
        if (type == 0) {
            if (!r.has(4))
                break;
            values[std::move(name)] = std::int32_t(r.u32());
        } else if (type == 1) {
            if (!r.has(4))
                break;
            const std::size_t length = r.u32();
            if (!r.has(padded(length)))
                break;
            r.skip(padded(length));
        } else if (type == 2) {
            if (!r.has(8))
                break;
            r.skip(8);
        } else {
            break;
        }
    }
    return values;
}

std::vector<std::uint8_t> readXSettings(X11Connection& x)
{
    auto owner = adopt(xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), x.atom("_XSETTINGS_S0")), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return {};
    const xcb_atom_t settings = x.atom("_XSETTINGS_SETTINGS");
    return propertyBytes(x, owner->owner, settings, settings);
}

} // namespace tessellon::platform::x11
