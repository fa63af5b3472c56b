// SPDX-License-Identifier: MIT
// Every preview state of every shipped widget drawn by the real island view, as PNGs to look at.
#include "ShippedFixture.h"

#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace tessellon::widgets::testing {
namespace {

const QColor desktop(92, 112, 140);

// Pixels that are neither the desktop nor the island's black.
int ink(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel != desktop && (pixel.red() > 60 || pixel.green() > 60 || pixel.blue() > 60))
                ++count;
        }
    return count;
}

TEST_F(ShippedFixture, EveryPreviewStateDrawsItsWingsAndCard)
{
    start({});
    static const app::QtTextMeasurer realMeasurer([](std::string_view name) { return app::SymbolSet::standard().contains(name); });
    const app::GlyphWidths realWidths(realMeasurer);
    app::ImageStore images;
    app::IslandModel island(nullptr, realWidths);
    island.screenWidth = 900;
    app::IslandView view(island, images);
    view.resize(900, 760);
    QDir folder(QStringLiteral(SCREENSHOTS));
    folder.mkpath(QStringLiteral("."));

    for (const auto& [id, loaded] : runtime->widgets()) {
        std::vector<std::string> states{loaded.spec.opensAt};
        if (loaded.spec.preview && loaded.spec.preview->states)
            states = *loaded.spec.preview->states;
        for (const auto& state : states) {
            const auto content = runtime->previewContent(id, state);
            ASSERT_TRUE(content) << id << "." << state;
            island.setContent(*content);
            for (const bool open : {false, true}) {
                if (open && !content->hasCard())
                    continue;
                island.setExpanded(open);
                waitFor([] { return false; }, 150); // pictures load on worker threads
                view.settle();
                QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(desktop);
                QPainter painter(&image);
                view.render(&painter);
                painter.end();
                const std::string name = id + "." + state + (open ? ".card" : "");
                EXPECT_TRUE(image.save(folder.filePath(QString::fromStdString(name + ".png"))));
                if (open) {
                    EXPECT_GT(ink(image, QRect(0, 60, image.width(), image.height() - 60)), 500) << name << ": the card's blocks";
                    continue;
                }
                // Each filled wing shows on its side of the middle.
                if (content->rendered.leading) {
                    EXPECT_GT(ink(image, QRect(0, 0, image.width() / 2, 80)), 20) << name << ": left wing";
                }
                if (content->rendered.trailing) {
                    EXPECT_GT(ink(image, QRect(image.width() / 2, 0, image.width() / 2, 80)), 20) << name << ": right wing";
                }
            }
        }
    }
}

} // namespace
} // namespace tessellon::widgets::testing
