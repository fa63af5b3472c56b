// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/DraftForm.h"

namespace tessellon::app {

std::vector<std::string> DraftForm::offeredStates(const spec::WidgetSpec& spec)
{
    if (spec.preview && spec.preview->states)
        return *spec.preview->states;
    std::vector<std::string> names;
    for (const auto& [name, state] : spec.states)
        names.push_back(name); // a std::map: plain byte order already
    return names;
}

void DraftForm::loaded(spec::WidgetSpec spec)
{
    auto states = offeredStates(spec);
    std::optional<std::string> state = m_state;
    if (!state || !spec.states.count(*state))
        state = states.empty() ? spec.initial : states.front();
    m_spec = std::move(spec);
    emit specChanged();
    setLoadError(std::nullopt);
    if (states != m_states) {
        m_states = std::move(states);
        emit statesChanged();
    }
    setState(std::move(state));
}

void DraftForm::failed(const QString& error)
{
    setLoadError(m_spec ? std::nullopt : std::optional<QString>(error));
}

void DraftForm::setLoadError(std::optional<QString> error)
{
    if (error == m_loadError)
        return;
    m_loadError = std::move(error);
    emit loadErrorChanged();
}

void DraftForm::setState(std::optional<std::string> state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void DraftForm::setShowsCard(bool showsCard)
{
    if (showsCard == m_showsCard)
        return;
    m_showsCard = showsCard;
    emit showsCardChanged();
}

void DraftForm::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

} // namespace tessellon::app

#include "moc_DraftForm.cpp"
