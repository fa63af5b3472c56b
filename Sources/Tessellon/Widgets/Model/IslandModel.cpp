// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/IslandModel.h"

#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"

namespace tessellon::app {

std::optional<IslandModel::Spot> IslandModel::spotFromRaw(const QString& raw)
{
    if (raw == QLatin1String("left"))
        return Spot::left;
    if (raw == QLatin1String("center"))
        return Spot::center;
    if (raw == QLatin1String("right"))
        return Spot::right;
    return std::nullopt;
}

QString IslandModel::rawValue(Spot spot)
{
    switch (spot) {
    case Spot::left:
        return QStringLiteral("left");
    case Spot::right:
        return QStringLiteral("right");
    case Spot::center:
        break;
    }
    return QStringLiteral("center");
}

IslandModel::IslandModel(platform::Defaults* defaults, const GlyphWidths& widths, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_widths(widths)
{
    if (m_defaults) {
        m_debug = IslandDebug::load(*m_defaults);
        m_prefersPill = m_defaults->boolValue(QString::fromLatin1(pillKey), false);
        m_pillSpot = spotFromRaw(m_defaults->string(QString::fromLatin1(pillSpotKey), QString())).value_or(Spot::center);
    }
}

IslandModel::~IslandModel() = default;

void IslandModel::publish(void (IslandModel::*signal)())
{
    emit(this->*signal)();
    emit changed();
}

void IslandModel::setDebug(const IslandDebug& debug)
{
    m_debug = debug;
    if (m_defaults)
        m_debug.save(*m_defaults);
    publish(&IslandModel::debugChanged);
}

void IslandModel::setStowed(bool stowed)
{
    m_stowed = stowed;
    publish(&IslandModel::contentChanged);
    emit contentSet();
}

void IslandModel::setExpanded(bool expanded)
{
    const bool opened = expanded && !m_isExpanded;
    m_isExpanded = expanded;
    publish(&IslandModel::isExpandedChanged);
    if (opened && m_widgetHost)
        m_widgetHost->islandExpanded();
}

void IslandModel::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    publish(&IslandModel::hoveringChanged);
}

void IslandModel::setFillingCommand(bool filling)
{
    if (m_fillingCommand == filling)
        return;
    m_fillingCommand = filling;
    // Nothing draws it: only the keys that act follow it.
    emit fillingCommandChanged();
}

void IslandModel::setNewIdeas(int count)
{
    if (m_newIdeas == count)
        return;
    m_newIdeas = count;
    publish(&IslandModel::newIdeasChanged);
}

void IslandModel::setNotch(QSizeF notch)
{
    if (m_notch == notch)
        return;
    m_notch = notch;
    publish(&IslandModel::notchChanged);
}

void IslandModel::setHasNotch(bool hasNotch)
{
    if (m_hasNotch == hasNotch)
        return;
    m_hasNotch = hasNotch;
    publish(&IslandModel::hasNotchChanged);
}

void IslandModel::setMenuBarHeight(double height)
{
    if (m_menuBarHeight == height)
        return;
    m_menuBarHeight = height;
    publish(&IslandModel::menuBarHeightChanged);
}

void IslandModel::setPrefersPill(bool prefersPill)
{
    m_prefersPill = prefersPill;
    if (m_defaults)
        m_defaults->setBool(QString::fromLatin1(pillKey), prefersPill);
    publish(&IslandModel::prefersPillChanged);
}

void IslandModel::setPillSpot(Spot spot)
{
    m_pillSpot = spot;
    if (m_defaults)
        m_defaults->setString(QString::fromLatin1(pillSpotKey), rawValue(spot));
    publish(&IslandModel::pillSpotChanged);
    emit resizeWanted();
}

void IslandModel::setDragOffset(std::optional<double> offset)
{
    if (m_dragOffset == offset)
        return;
    m_dragOffset = offset;
    publish(&IslandModel::dragOffsetChanged);
}

void IslandModel::setRingDots(std::optional<RingDots> dots)
{
    if (m_ringDots == dots)
        return;
    m_ringDots = dots;
    publish(&IslandModel::ringDotsChanged);
}

const IslandContent* IslandModel::content() const
{
    if (m_stowed || !m_widget)
        return nullptr;
    return &*m_widget;
}

void IslandModel::setContent(std::optional<IslandContent> content)
{
    m_widget = std::move(content);
    publish(&IslandModel::contentChanged);
    emit contentSet();
}

int IslandModel::level() const
{
    const IslandContent* shown = content();
    if (!shown)
        return 0;
    return m_isExpanded && shown->hasCard() ? 2 : 1;
}

double IslandModel::islandOffset() const
{
    const IslandContent* shown = content();
    if (isPill() || !shown || (m_isExpanded && shown->hasCard()))
        return 0;
    auto side = [&](const std::optional<spec::Glyph>& glyph) { return glyph ? m_widths.width(*glyph) + 18 + 6 : 8.0; };
    return (side(shown->rendered.trailing) - side(shown->rendered.leading)) / 2;
}

void IslandModel::click(const std::vector<spec::Action>& actions, const Values& item)
{
    if (m_widgetHost)
        m_widgetHost->islandClicked(actions, item);
}

void IslandModel::closeCard()
{
    if (m_widgetHost)
        m_widgetHost->islandClosed();
}

void IslandModel::clickOutside()
{
    if (m_widgetHost)
        m_widgetHost->islandClickedOutside();
}

void IslandModel::switchBy(int step)
{
    if (m_widgetHost)
        m_widgetHost->islandSwitched(step);
}

QString IslandModel::askLabel() const
{
    return m_widgetHost ? m_widgetHost->islandAskLabel() : QStringLiteral("Ask your agent");
}

std::vector<spec::WidgetMatch> IslandModel::searchWidgets(const QString& text) const
{
    return m_widgetHost ? m_widgetHost->islandSearch(text) : std::vector<spec::WidgetMatch>{};
}

void IslandModel::runWidgetMatch(const spec::WidgetMatch& match)
{
    if (m_widgetHost)
        m_widgetHost->islandRunMatch(match);
}

std::optional<QString> IslandModel::checkWidgetMatch(const spec::WidgetMatch& match) const
{
    return m_widgetHost ? m_widgetHost->islandCheckMatch(match) : std::nullopt;
}

std::vector<IslandModel::WidgetEntry> IslandModel::widgetList() const
{
    return m_launcherHost ? m_launcherHost->islandWidgetList() : std::vector<WidgetEntry>{};
}

void IslandModel::openWidget(const std::string& id)
{
    if (m_launcherHost)
        m_launcherHost->islandOpenWidget(id);
}

void IslandModel::openLauncher()
{
    if (m_launcherHost)
        m_launcherHost->islandOpenLauncher();
}

std::optional<QString> IslandModel::searchHint() const
{
    return m_launcherHost ? m_launcherHost->islandSearchHint() : std::nullopt;
}

QString IslandModel::switchHint() const
{
    return m_launcherHost ? m_launcherHost->islandSwitchHint() : QString();
}

void IslandModel::openApp()
{
    if (m_appHost)
        m_appHost->islandOpenApp();
}

void IslandModel::openIdeas()
{
    if (m_appHost)
        m_appHost->islandOpenIdeas();
}

} // namespace tessellon::app

#include "moc_IslandModel.cpp"
