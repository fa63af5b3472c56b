// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/KnownAgents.h"
#include "Tessellon/App/Settings/AdaptiveGrid.h"
#include "Tessellon/App/Settings/AgentSetupRows.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QLayout>
#include <QList>
#include <QWidget>

#include <vector>

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

// A supported agent that is not installed: its logo in the secondary colour, its name, an arrow
// in the corner; never chosen. A click opens its install guide through the opener (an https
// address only); without a guide it does nothing.
class InstallTile : public ChoiceTile {
    Q_OBJECT

public:
    InstallTile(const agents::KnownAgent& known, std::optional<QString> logo, platform::Applications& opener,
                QWidget* parent = nullptr);
    const agents::KnownAgent& known() const { return m_known; }

private:
    agents::KnownAgent m_known;
};

// The grid of install tiles, one per agent in the given order.
class InstallTiles : public QWidget {
    Q_OBJECT

public:
    InstallTiles(const std::vector<agents::KnownAgent>& agents, const AgentLogoFinder& logo, platform::Applications& opener,
                 QWidget* parent = nullptr);
    const std::vector<InstallTile*>& tiles() const { return m_tiles; }

private:
    std::vector<InstallTile*> m_tiles;
};

// What the Agent page shows while no agent is installed: the fan of logos, an invitation, four
// lines on what an agent adds, and the install tiles.
class NoAgentInstalled : public QWidget {
    Q_OBJECT

public:
    struct Feature {
        const char* symbol;
        const char* text;
    };
    static const std::array<Feature, 4> features;

    NoAgentInstalled(std::vector<widgets::WidgetController::AgentLogo> logos, const std::vector<agents::KnownAgent>& notInstalled,
                     const AgentLogoFinder& logo, platform::Applications& opener, QWidget* parent = nullptr);
    InstallTiles& tiles() const { return *m_tiles; }

private:
    InstallTiles* m_tiles;
};

} // namespace tessellon::app
