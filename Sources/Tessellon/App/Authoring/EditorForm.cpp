// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/EditorForm.h"

namespace tessellon::app {

void EditorForm::setConfirming(std::optional<Confirming> confirming)
{
    m_confirming = confirming;
    emit confirmingChanged();
}

void EditorForm::setState(std::optional<std::string> state)
{
    m_state = std::move(state);
    emit stateChanged();
}

void EditorForm::setShowsCard(bool showsCard)
{
    m_showsCard = showsCard;
    emit showsCardChanged();
}

void EditorForm::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void EditorForm::setDescription(const QString& description)
{
    if (description == m_description)
        return;
    m_description = description;
    emit descriptionChanged();
}

void EditorForm::setProblem(const QString& problem)
{
    m_problem = problem;
    emit problemChanged();
}

} // namespace tessellon::app

#include "moc_EditorForm.cpp"
