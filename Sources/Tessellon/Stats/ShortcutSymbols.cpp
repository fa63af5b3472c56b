// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/ShortcutSymbols.h"

#include <array>
#include <utility>

namespace tessellon::stats {

namespace {

constexpr std::array<std::pair<std::string_view, char16_t>, 12> glyphs{{
    {"ctrl", u'\u2303'},
    {"opt", u'\u2325'},
    {"shift", u'\u21e7'},
    {"cmd", u'\u2318'},
    {"return", u'\u21a9'},
    {"tab", u'\u21e5'},
    {"delete", u'\u232b'},
    {"esc", u'\u238b'},
    {"left", u'\u2190'},
    {"right", u'\u2192'},
    {"up", u'\u2191'},
    {"down", u'\u2193'},
}};

QString symbolOf(std::string_view word)
{
    if (word == "space")
        return QStringLiteral("Space");
    for (const auto& [name, glyph] : glyphs) {
        if (word == name)
            return QString(QChar(glyph));
    }
    return QString::fromUtf8(word.data(), qsizetype(word.size())).toUpper();
}

} // namespace

bool isKeyGlyph(QChar character)
{
    for (const auto& [name, glyph] : glyphs) {
        if (character == QChar(glyph))
            return true;
    }
    return false;
}

QString shortcutSymbols(std::string_view shortcut)
{
    QString result;
    while (!shortcut.empty()) {
        const std::size_t plus = shortcut.find('+');
        const std::string_view word = shortcut.substr(0, plus);
        if (!word.empty())
            result += symbolOf(word);
        if (plus == std::string_view::npos)
            break;
        shortcut.remove_prefix(plus + 1);
    }
    return result;
}

} // namespace tessellon::stats
