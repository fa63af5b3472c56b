// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace tessellon::app {

// What one feedback form asks for.
struct FeedbackRequest {
    QString title;
    QString detail;
    QString placeholder; // shown in the empty message box
    QString prefill;     // the message the form starts with
    QString emailPrompt; // shown in the empty e-mail field
    bool requiresEmail = false;
    std::optional<QString> context; // facts sent along with the message

    friend bool operator==(const FeedbackRequest&, const FeedbackRequest&) = default;
};

// The request every general feedback entry point opens.
FeedbackRequest defaultFeedbackRequest();

} // namespace tessellon::app
