// SPDX-License-Identifier: MIT
#pragma once

#include "WidgetController/ControllerSetup.h"

#include "Tessellon/App/Icons/IconPicker.h"
#include "Support/EventWait.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::app::testing {

inline QString screenshotPath(const QString& name)
{
    QDir folder(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name + QStringLiteral(".png"));
}

// Turns the event loop until `done` holds or the time is up; whether it held.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 3000)
{
    return tessellon::testing::waitForEvents(done, milliseconds);
}

// Lets queued calls (the controller's change notices) run.
inline void settle(int milliseconds = 30)
{
    tessellon::testing::runEventsFor(milliseconds);
}

inline void writeBytes(const std::filesystem::path& file, const QByteArray& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
}

inline std::string widgetJSON(const std::string& id, const std::optional<std::string>& icon)
{
    return R"({"id": ")" + id + R"(", "name": "Weather", )" + (icon ? R"("icon": ")" + *icon + R"(", )" : std::string())
        + R"("initial": "main", "states": {"main": {"compact": {"leading": {"text": "sun"}}}}})";
}

// A widget controller over temporary widget folders and an icon picker for one widget, with the
// sentences it reports.
class PickerSetup : public widgets::testing::ControllerSetup {
protected:
    IconPicker& picker(const std::string& id)
    {
        if (!controller)
            make();
        m_picker = std::make_unique<IconPicker>(*controller, id, [this](const QString& text) { problems.push_back(text.toStdString()); });
        m_picker->resize(300, 44);
        return *m_picker;
    }
    std::optional<std::string> iconOf(const std::string& id)
    {
        const auto loaded = widgets::WidgetEditing(*controller).spec(id);
        return loaded ? loaded->icon : std::nullopt;
    }
    void TearDown() override { m_picker.reset(); }

    std::vector<std::string> problems;

private:
    std::unique_ptr<IconPicker> m_picker;
};

// Pixels of `image` within `area` whose colour is within `tolerance` of `color`.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < tolerance)
                ++count;
        }
    return count;
}

} // namespace tessellon::app::testing
