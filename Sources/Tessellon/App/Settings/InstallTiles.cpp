// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/InstallTiles.h"

#include "Tessellon/App/Authoring/AgentLogoStack.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/LogoImage.h"
#include "Tessellon/App/Settings/PageActions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon::app {

namespace {

// A symbol at a fixed size in the secondary colour.
class FeatureSymbol : public QWidget {
public:
    FeatureSymbol(QString name, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_name(std::move(name))
    {
        setFixedSize(20, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(2, 0, 16, 16), m_name, secondaryColor(this));
    }

private:
    QString m_name;
};

} // namespace

// Tiles in as many equal columns as fit, 12 apart both ways, in reading order.
constexpr int tileColumn = 150;
constexpr int tileSpacing = 12;

InstallTile::InstallTile(const agents::KnownAgent& known, std::optional<QString> logo, platform::Applications& opener, QWidget* parent)
    : ChoiceTile(QString::fromStdString(known.agent.name), QStringLiteral("arrow.up.right"), false, new LogoImage(std::move(logo), QSize(30, 30)),
          parent)
    , m_known(known)
{
    const QString name = QString::fromStdString(known.agent.name);
    setToolTip(QStringLiteral("Install ") + name);
    setAccessibleName(QStringLiteral("Install ") + name);
    for (auto* image : findChildren<LogoImage*>()) {
        QPalette colors = image->palette();
        colors.setColor(QPalette::WindowText, secondaryColor(this));
        image->setPalette(colors);
    }
    connect(this, &QAbstractButton::clicked, this, [this, &opener] { openInstallGuide(opener, m_known.installGuide); });
}

InstallTiles::InstallTiles(const std::vector<agents::KnownAgent>& agents, const AgentLogoFinder& logo, platform::Applications& opener,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new AdaptiveGrid(tileColumn, tileSpacing, this);
    for (const auto& known : agents) {
        auto* tile = new InstallTile(known, logo(known.agent.id), opener);
        m_tiles.push_back(tile);
        grid->addWidget(tile);
    }
}

const std::array<NoAgentInstalled::Feature, 4> NoAgentInstalled::features{{
    {"sparkles", "Ask anything from the island, about what's on your screen"},
    {"wand.and.stars", "Build and change widgets by describing them"},
    {"lightbulb", "Widget ideas from how you work"},
    {"doc.text.magnifyingglass", "A summary of what a shared widget does before you install it"},
}};

NoAgentInstalled::NoAgentInstalled(std::vector<widgets::WidgetController::AgentLogo> logos,
                                   const std::vector<agents::KnownAgent>& notInstalled, const AgentLogoFinder& logo,
                                   platform::Applications& opener, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(22);
    layout->addSpacing(8);
    auto* stack = new AgentLogoStack(std::move(logos), true);
    layout->addWidget(stack, 0, Qt::AlignHCenter);

    auto* heading = new QLabel(QStringLiteral("Install a coding agent"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(systemFont(20, QFont::DemiBold));
    layout->addWidget(heading, 0, Qt::AlignHCenter);

    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    for (const Feature& feature : features) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new FeatureSymbol(QString::fromLatin1(feature.symbol)), 0, Qt::AlignVCenter);
        auto* text = new QLabel(QString::fromUtf8(feature.text));
        text->setTextFormat(Qt::PlainText);
        text->setFont(systemFont(13));
        text->setAccessibleName(QString::fromUtf8(feature.text));
        line->addWidget(text, 1);
        lines->addLayout(line);
    }
    layout->addWidget(list, 0, Qt::AlignHCenter);

    m_tiles = new InstallTiles(notInstalled, logo, opener);
    layout->addWidget(m_tiles);
}

} // namespace tessellon::app

#include "moc_InstallTiles.cpp"
