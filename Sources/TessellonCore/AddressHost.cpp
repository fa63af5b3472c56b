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

bool startsWithLowered(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && loweredASCII(text.substr(0, prefix.size())) == prefix;
}

int hexValue(char c)
{
    return isDigit(c) ? c - '0' : (lowerASCII(c) - 'a' + 10);
}

// The value of the query's "url" member, percent-escapes decoded; none when there is none.
std::optional<std::string> urlMember(std::string_view query)
{
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view member = query.substr(0, end);
        if (startsWithLowered(member, "url=")) {
            const std::string_view value = member.substr(4);
            std::string decoded;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '%' && i + 2 < value.size() && isHex(value[i + 1]) && isHex(value[i + 2])) {
                    decoded += char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
                    i += 2;
                } else {
                    decoded += value[i];
                }
            }
            return decoded;
        }
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

namespace {

// shownAddress(), telling whether a blob's or a stored file's wrapper was taken off.
std::string unwrapped(std::string_view address, bool& originWrapper)
{
    std::string result(address);
    originWrapper = false;
    // Each wrapper is taken off, however many there are; the bound only stops a hostile chain.
    for (int unwrapped = 0; unwrapped < 16; ++unwrapped) {
        if (startsWithLowered(result, "view-source:")) {
            result.erase(0, 12);
        } else if (startsWithLowered(result, "blob:")) {
            result.erase(0, 5);
            originWrapper = true;
        } else if (startsWithLowered(result, "filesystem:")) {
            result.erase(0, 11);
            originWrapper = true;
        } else if (startsWithLowered(result, "about:reader?")) {
            auto inner = urlMember(std::string_view(result).substr(13));
            if (!inner)
                break;
            result = std::move(*inner);
        } else {
            break;
        }
    }
    return result;
}

} // namespace

std::string shownAddress(std::string_view address)
{
    bool originWrapper = false;
    return unwrapped(address, originWrapper);
}

bool originUnknown(std::string_view address)
{
    bool originWrapper = false;
    const std::string shown = unwrapped(address, originWrapper);
    // A blob's or a stored file's origin that is no host: an opaque one ("null"), a malformed one.
    if (originWrapper && !addressHost(shown))
        return true;
    // A document a page wrote itself, or carried whole in its address, shows no origin of its own.
    const std::string page = loweredASCII(std::string_view(shown).substr(0, shown.find_first_of("?#")));
    return page == "about:blank" || page == "about:srcdoc" || page.starts_with("data:");
}

std::optional<std::string> addressHost(std::string_view wrapped)
{
    const std::string shown = shownAddress(wrapped);
    const std::string_view address = shown;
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

std::optional<std::string> addressFromField(std::string_view text)
{
    if (text.empty() || text.find_first_of(" \t\n") != std::string_view::npos)
        return std::nullopt;
    if (startsWithLowered(text, "view-source:")) {
        const auto inner = addressFromField(text.substr(12));
        return inner ? std::optional("view-source:" + *inner) : std::nullopt;
    }
    if (text.find("://") != std::string_view::npos || startsWithLowered(text, "about:") || startsWithLowered(text, "chrome:"))
        return std::string(text);
    // Chromium shows a local file's address as its path.
    if (text.front() == '/')
        return "file://" + std::string(text);
    // The field hides "https://" of secure pages; a host has a dot (or is localhost).
    const auto host = text.substr(0, text.find_first_of("/?#"));
    if (host.find('.') == std::string_view::npos && !host.starts_with("localhost"))
        return std::nullopt;
    return "https://" + std::string(text);
}

} // namespace tessellon::core
