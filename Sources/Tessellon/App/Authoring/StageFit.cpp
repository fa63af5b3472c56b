// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/StageFit.h"

#include <algorithm>
#include <cmath>

namespace tessellon::app {

double StageFit::scale() const
{
    if (stage.width() <= 0 || island.width() <= 0 || island.height() <= 0)
        return 1;
    const double wide = (stage.width() - freeWidth) / island.width();
    const double high = (stage.height() - freeHeight) / island.height();
    return std::max(minimum, std::min({1.0, wide, high}));
}

bool StageFit::showsBadge(double scale)
{
    return scale < 0.995;
}

QString StageFit::badgeText(double scale)
{
    return QString::number(static_cast<long long>(std::round(scale * 100))) + QLatin1Char('%');
}

} // namespace tessellon::app
