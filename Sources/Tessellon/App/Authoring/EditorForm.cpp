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

} // namespace tessellon::app
