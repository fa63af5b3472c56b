// SPDX-License-Identifier: MIT
#include "TessellonCore/AddressHost.h"
#include "TessellonCore/ASCIIText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace tessellon::core {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isAddressCharacter(char c)
{
    static constexpr std::string_view others = "-._~!$&'()*+,;=:/?#[]@";
    return isAlpha(c) || isDigit(c) || !isASCIIByte(c) || others.find(c) != std::string_view::npos;
}

// Every character allowed somewhere, and every percent sign starting an escape.
bool isWellFormed(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!isAddressCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

std::string loweredHost(std::string_view host)
{
    if (isASCII(host))
        return loweredASCII(host);
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(host.data(), static_cast<std::int32_t>(host.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

} // namespace

std::optional<std::string> addressHost(std::string_view address)
{
    if (!isWellFormed(address))
        return std::nullopt;

    std::string_view rest = address;
    const std::size_t colon = address.find(':');
    const std::size_t delimiter = address.find_first_of("/?#");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        const std::string_view scheme = address.substr(0, colon);
        const bool validScheme = !scheme.empty() && isAlpha(scheme.front())
            && std::all_of(scheme.begin(), scheme.end(),
                [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
        // A relative reference may not hold a colon in its first segment.
        if (!validScheme)
            return std::nullopt;
        rest = address.substr(colon + 1);
    }
    if (!rest.starts_with("//"))
        return std::nullopt;

    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        port = after.empty() ? after : after.substr(1);
    } else {
        const std::size_t portColon = authority.find(':');
        host = authority.substr(0, portColon);
        port = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon + 1);
        if (host.find_first_of("[]") != std::string_view::npos)
            return std::nullopt;
    }
    if (host.empty() || !std::all_of(port.begin(), port.end(), isDigit))
        return std::nullopt;
    return loweredHost(host);
}

} // namespace tessellon::core
