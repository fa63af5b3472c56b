// SPDX-License-Identifier: MIT
#include "Tessellon/Base/FeedbackRequest.h"

namespace tessellon::app {

FeedbackRequest defaultFeedbackRequest()
{
    return {QStringLiteral("Send feedback"),
            QStringLiteral("Something broken, missing or great? It goes straight to the team."),
            QStringLiteral("What happened?"),
            QString(),
            QStringLiteral("Your email, if you'd like an answer"),
            false,
            std::nullopt};
}

} // namespace tessellon::app
