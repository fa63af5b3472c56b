// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateSites.h"

#include "TessellonCore/AddressHost.h"

#include <algorithm>

namespace tessellon::core {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

// "bank.com." is the same host as "bank.com".
std::string_view withoutFinalDot(std::string_view host)
{
    if (host.size() > 1 && host.ends_with('.'))
        host.remove_suffix(1);
    return host;
}

// A host name: labels of letters, digits, hyphens and underscores joined by single dots.
bool isHostName(std::string_view host)
{
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

} // namespace

bool isPrivateSite(const std::optional<std::string>& address, const std::vector<std::string>& sites)
{
    if (!address)
        return false;
    const auto host = addressHost(*address);
    if (!host)
        return false;
    const std::string_view name = withoutFinalDot(*host);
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

    const auto host = addressHost(text);
    if (!host)
        return std::nullopt;
    std::string_view site = withoutFinalDot(*host);
    if (!isHostName(site) || site.find('.') == std::string_view::npos)
        return std::nullopt;
    // "www.com" stays whole: stripping it would make every address under "com" private.
    while (site.starts_with("www.") && site.find('.', 4) != std::string_view::npos)
        site.remove_prefix(4);
    return std::string(site);
}

bool isPrivateBrowserTitle(const std::optional<std::string>& title)
{
    return title
        && (title->ends_with("Private Browsing") || title->ends_with("(Incognito)") || title->ends_with("(Private)"));
}

bool isPrivateSafariWindow(const std::optional<std::string>& title)
{
    return title && (title->ends_with(", Private Browsing") || title->ends_with(", Privates Surfen"));
}

} // namespace tessellon::core
