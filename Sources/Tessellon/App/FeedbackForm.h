// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Base/FeedbackRequest.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// The "Send Feedback" window: one at a time, made for one request. Asking again with the same
// request brings it forward; another request replaces it. Closing forgets the window, its model
// and what was typed into it. Main thread only; the settings outlive it.
class FeedbackForm {
public:
    explicit FeedbackForm(platform::Defaults& defaults);
    ~FeedbackForm();

    // The default request, as the menu, the command line and the addresses send it.
    static FeedbackRequest defaultRequest(const QString& prefill = {});

    void show(const FeedbackRequest& request);

    // The open form and the request it was made for; the request stays after the form closes.
    QWidget* window() const { return m_window; }
    const std::optional<FeedbackRequest>& request() const { return m_request; }

private:
    platform::Defaults& m_defaults;
    QPointer<QWidget> m_window;
    std::optional<FeedbackRequest> m_request;
};

} // namespace tessellon::app
