// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Window/IslandSettings.h"

#include "Platform/Defaults.h"
#include "Platform/Screens.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"

#include <algorithm>

namespace tessellon::widgets {

using core::IslandScreen::Choice;

IslandSettings::IslandSettings(IslandWindow& window, platform::Screens& screens, platform::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_screens(screens)
    , m_defaults(defaults)
{
}

std::vector<IslandSettings::ScreenOption> IslandSettings::islandScreenOptions() const
{
    std::vector<ScreenOption> options = {
        {QStringLiteral("Built-in Display"), Choice::builtIn()},
        {QStringLiteral("Main Display"), Choice::main()},
        {QStringLiteral("Follow Pointer"), Choice::cursor()},
    };
    // No display of the X server has a camera housing, so every one is offered by name.
    for (const auto& display : m_screens.displays())
        options.push_back({display.name, Choice::display(display.identifier.toStdString())});
    const Choice& current = m_window.screenChoice();
    if (current.kind == Choice::Kind::display
        && std::none_of(options.begin(), options.end(), [&current](const ScreenOption& o) { return o.value == current; })) {
        const QString name = m_defaults.string(QString::fromLatin1(screenNameKey), QStringLiteral("Monitor"));
        options.push_back({name + QStringLiteral(" (Not Connected)"), current});
    }
    return options;
}

Choice IslandSettings::islandScreen() const
{
    return m_window.screenChoice();
}

void IslandSettings::setIslandScreen(const Choice& choice)
{
    emit willChange();
    if (choice.kind == Choice::Kind::display) {
        for (const auto& display : m_screens.displays()) {
            if (display.identifier.toStdString() == choice.id) {
                m_defaults.setString(QString::fromLatin1(screenNameKey), display.name);
                break;
            }
        }
    }
    m_window.setScreenChoice(choice);
}

bool IslandSettings::showsInRecordings() const
{
    return m_defaults.boolValue(QString::fromLatin1(recordingsKey), true);
}

void IslandSettings::setShowsInRecordings(bool on)
{
    emit willChange();
    m_defaults.setBool(QString::fromLatin1(recordingsKey), on);
    m_window.setShownInCaptures(on);
}

void IslandSettings::setDebug(const app::IslandDebug& debug)
{
    emit willChange();
    m_window.model().setDebug(debug); // stores the switches too
}

} // namespace tessellon::widgets

#include "moc_IslandSettings.cpp"
