// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/InteractiveValues.h"

#include <cmath>

namespace tessellon::app::values {

Values listRow(const core::JSONValue& item)
{
    if (const auto* object = item.object())
        return *object;
    return Values{{"value", item}};
}

Values slider(double reported)
{
    return Values{{"value", core::JSONValue(std::round(reported))}};
}

Values swatch(const core::RGB& color)
{
    return Values{{"hex", core::JSONValue(color.hex())}};
}

Values input(const QString& text)
{
    return Values{{"text", core::JSONValue(text.toStdString())}};
}

} // namespace tessellon::app::values
