// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {

// A private site is a lower-case host without a leading "www."; it covers itself and every host
// below it. None of these functions fails or keeps state.

// Whether the address's host (a final dot aside) is one of the sites or lies below one
// (case-insensitive).
// An absent address, one that does not parse, or one without a host is not private.
bool isPrivateSite(const std::optional<std::string>& address, const std::vector<std::string>& sites);

// The list form of what the user typed ("Example.com/path ", "https://www.example.com"), or
// absent when it names no usable site (empty, a blank inside, no host name, no dot in the host).
// Leading "www." labels go only while a dot remains, and a final dot goes.
std::optional<std::string> privateSite(std::string_view from);

// Whether a window title carries a browser's own private-window marker: Firefox's "Private
// Browsing", Chromium's "(Incognito)", "(Private)" of other Chromium-family browsers.
bool isPrivateBrowserTitle(const std::optional<std::string>& title);

// Whether a window title is that of a private browsing window of the Safari browser.
bool isPrivateSafariWindow(const std::optional<std::string>& title);

} // namespace tessellon::core
