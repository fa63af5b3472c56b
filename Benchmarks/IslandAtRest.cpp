// SPDX-License-Identifier: MIT
// The island window showing a compact widget, left alone: what island-at-rest.sh measures.
// With --reference only an empty Qt window shows, the floor any Qt application pays.
#include "Platform/ApplicationIds.h"
#include "Platform/DBus/DBusOverviewWatch.h"
#include "Platform/Defaults.h"
#include "Platform/X11/X11PanelWindows.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace tessellon;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--reference") == 0) {
        QWidget empty;
        empty.resize(200, 100);
        empty.show();
        std::puts("ready");
        std::fflush(stdout);
        return application.exec();
    }
    QTemporaryDir folder;
    platform::Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
    const app::QtTextMeasurer measurer([](std::string_view name) { return app::SymbolSet::standard().contains(name); });
    const app::GlyphWidths widths(measurer);
    app::IslandModel model(&defaults, widths);
    app::ImageStore images;
    platform::x11::X11Screens screens;
    platform::x11::X11PanelWindows panels;
    platform::ApplicationIds ids;
    platform::x11::X11WindowTracker tracker(ids);
    platform::x11::X11PointerWatch pointer;
    platform::DBusOverviewWatch overview;
    widgets::IslandWindow::Parts parts{screens, panels, defaults};
    parts.windows = &tracker;
    parts.pointer = &pointer;
    parts.overview = &overview;
    widgets::IslandWindow window(model, images, parts);

    spec::Rendered rendered;
    rendered.leading = spec::Glyph{spec::Glyph::Symbol{"bolt.fill", std::optional<spec::UnicodeText>("yellow")}};
    rendered.trailing = spec::Glyph{spec::Glyph::Text{"42%"}};
    spec::Rendered::Expanded card;
    card.title = "Battery";
    spec::Rendered::Block::Text text;
    text.text = "Charging, full in 40 minutes";
    card.blocks.push_back(spec::Rendered::Block{text});
    rendered.expanded = card;
    app::IslandContent content;
    content.rendered = rendered;
    content.base = folder.path();
    content.key = QStringLiteral("battery");
    model.setContent(content);
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
