// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/IslandFonts.h"

#include <QStringList>

namespace tessellon::app {

QFont islandFont(const FontSpec& spec)
{
    QFont font;
    if (spec.design == FontSpec::Design::monospaced) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
    } else if (spec.monospacedDigits) {
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Inter")});
    } else {
        font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    }
    font.setPointSizeF(spec.size * 72.0 / 96.0);
    switch (spec.weight) {
    case FontSpec::Weight::regular:
        font.setWeight(QFont::Normal);
        break;
    case FontSpec::Weight::medium:
        font.setWeight(QFont::Medium);
        break;
    case FontSpec::Weight::semibold:
        font.setWeight(QFont::DemiBold);
        break;
    case FontSpec::Weight::bold:
        font.setWeight(QFont::Bold);
        break;
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace tessellon::app
