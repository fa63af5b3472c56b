// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/IconName.h"

#include <vector>

namespace tessellon::app {

namespace {

constexpr std::string_view prefix = "icon-";
constexpr std::string_view suffix = ".png";

// Splits at "-" into at most two non-empty pieces. A separator that would leave an empty piece
// counts for nothing, so "-a-b" gives "a" and "b", "a--b" gives "a" and "-b", "-b" gives "b".
std::vector<std::string_view> splitOnce(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-')
            continue;
        const bool nonEmpty = i > start;
        if (nonEmpty)
            pieces.push_back(text.substr(start, i - start));
        start = i + 1;
        if (nonEmpty)
            break;
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

bool isBareFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::optional<SymbolIconName> parseSymbolIconName(std::string_view fileName)
{
    if (fileName.size() < prefix.size() + suffix.size() || !fileName.starts_with(prefix) || !fileName.ends_with(suffix))
        return std::nullopt;
    const auto middle = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    const auto pieces = splitOnce(middle);
    if (pieces.size() != 2 || !isBareFileName(pieces[1]))
        return std::nullopt;
    return SymbolIconName{std::string(pieces[0]), std::string(pieces[1])};
}

std::string symbolIconFileName(std::string_view colorName, std::string_view symbol)
{
    std::string name(prefix);
    name += colorName;
    name += '-';
    name += symbol;
    name += suffix;
    return name;
}

std::string imageIconFileName(const std::filesystem::path& chosen)
{
    return std::string(prefix) + chosen.filename().string();
}

std::optional<std::filesystem::path> iconFileIn(const std::filesystem::path& folder, std::string_view name)
{
    if (!isBareFileName(name))
        return std::nullopt;
    return folder / name;
}

} // namespace tessellon::app
