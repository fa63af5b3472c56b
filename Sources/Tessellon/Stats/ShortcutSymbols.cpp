// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/ShortcutSymbols.h"

#include "IslandSpec/KeyCombo.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QStringList>

#include <array>
#include <string>
#include <vector>

namespace tessellon::stats {

namespace {

// The glyphs the written keys hold: the arrows.
constexpr std::array<char16_t, 4> glyphs{u'\u2190', u'\u2192', u'\u2191', u'\u2193'};

QString joined(const std::vector<QString>& caps)
{
    QStringList names;
    for (const QString& cap : caps)
        names << cap;
    return names.join(QLatin1Char('+'));
}

// One word of a shortcut that no combination reads whole (a key without a name there, or
// several keys), as its key cap shows it.
QString capOf(std::string_view word)
{
    if (const auto modified = spec::KeyCombo::parse(std::string(word) + "+a"); modified && modified->modifiers.size() == 1)
        return app::keycaps(*modified).front();
    if (const auto key = spec::KeyCombo::parse(word))
        return app::keycaps(*key).back();
    QString cap = QString::fromUtf8(word.data(), qsizetype(word.size()));
    cap[0] = cap[0].toUpper();
    return cap;
}

} // namespace

bool isKeyGlyph(QChar character)
{
    for (const char16_t glyph : glyphs) {
        if (character == QChar(glyph))
            return true;
    }
    return false;
}

QString shortcutSymbols(std::string_view shortcut)
{
    if (const auto combo = spec::KeyCombo::parse(shortcut))
        return joined(app::keycaps(*combo));
    std::vector<std::string_view> words;
    while (!shortcut.empty()) {
        const std::size_t plus = shortcut.find('+');
        if (const std::string_view word = shortcut.substr(0, plus); !word.empty())
            words.push_back(word);
        if (plus == std::string_view::npos)
            break;
        shortcut.remove_prefix(plus + 1);
    }
    std::vector<QString> caps;
    for (const std::string_view word : words)
        caps.push_back(capOf(word));
    return joined(caps);
}

} // namespace tessellon::stats
