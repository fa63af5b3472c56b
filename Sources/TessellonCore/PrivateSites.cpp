// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateSites.h"

#include <algorithm>

namespace tessellon::core {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

// Characters an address may hold (RFC 3986), apart from percent escapes.
bool isAddressCharacter(char c)
{
    static constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=";
    return isAlpha(c) || isDigit(c) || others.find(c) != std::string_view::npos;
}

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

// The host of an address as written (escapes kept), absent when the text is no address or has
// no host. Only an authority ("//" after the scheme, or at the start) carries a host.
std::optional<std::string_view> hostOf(std::string_view address)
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
        authority = authority.substr(at + 1);

    std::string_view host;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty())
        return std::nullopt;
    return host;
}

} // namespace

bool isPrivateSite(const std::optional<std::string>& address, const std::vector<std::string>& sites)
{
    if (!address)
        return false;
    const auto host = hostOf(*address);
    if (!host)
        return false;
    const std::string name = lowered(*host);
    for (const std::string& site : sites) {
        const std::string entry = lowered(site);
        if (name == entry)
            return true;
        if (name.size() > entry.size() && name.ends_with(entry) && name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

std::optional<std::string> privateSite(std::string_view from)
{
    const std::size_t first = from.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t last = from.find_last_not_of(" \t");
    std::string text = lowered(from.substr(first, last - first + 1));
    if (text.find(' ') != std::string::npos)
        return std::nullopt;
    if (text.find("://") == std::string::npos)
        text.insert(0, "https://");

    const auto host = hostOf(text);
    if (!host || host->find('.') == std::string_view::npos)
        return std::nullopt;
    std::string_view site = *host;
    if (site.starts_with("www."))
        site.remove_prefix(4);
    // "www." alone names no site; an empty entry would only match hosts written with a final dot.
    if (site.empty())
        return std::nullopt;
    return std::string(site);
}

bool isPrivateSafariWindow(const std::optional<std::string>& title)
{
    return title && (title->ends_with(", Private Browsing") || title->ends_with(", Privates Surfen"));
}

} // namespace tessellon::core
