// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Base/FeedbackRequest.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// Facts about the running system, sent with every message and shown in the form's footnote.
struct FeedbackDetails {
    QString version; // Tessellon's
    QString os;      // the distribution's name and version
    QString model;   // the machine's product name; may be empty

    static FeedbackDetails current();
};

// One feedback form's state and its submission. Main thread only.
//
// The address is the TESSELLON_FEEDBACK_ADDRESS build option: an https endpoint receives one JSON
// POST at its "/feedback" path; a mailto: address gets the message through the user's mail
// program. Closing the form doesn't cancel a submission: keep the model until `sending` is false.
class FeedbackModel : public QObject {
    Q_OBJECT

public:
    FeedbackModel(FeedbackRequest request, platform::Defaults& defaults, QUrl address = buildAddress(), QObject* parent = nullptr);

    // The build option: https://host/feedback, mailto:…, or empty when the build has none.
    static QUrl buildAddress();

    const FeedbackRequest& request() const { return m_request; }
    const FeedbackDetails& details() const { return m_details; }
    const QUrl& address() const { return m_address; }
    // Whether this build has somewhere to send feedback to; the form says so before anything is
    // typed when it has not, and nothing can be sent.
    bool hasAddress() const;
    static inline const QString noAddressNotice = QStringLiteral("This build of Tessellon has no feedback address, so nothing can be sent from here.");
    QString message() const { return m_message; }
    QString email() const { return m_email; }
    const QImage& screenshot() const { return m_screenshot; } // null: none
    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    bool sentByMail() const { return m_sentByMail; }
    const std::optional<QString>& error() const { return m_error; }

    void setMessage(const QString& message);
    void setEmail(const QString& email);
    void setScreenshot(const QImage& image);

    bool canSend() const;
    void chooseScreenshot(QWidget* parent);
    void send();

    // Called once, 1.6 s after the feedback went out; the window closes the form.
    std::function<void()> onDone = [] {};

    // The image a paste would give: the first file's when it names an image (none when it doesn't
    // load), else the pasted PNG or TIFF data.
    static std::optional<QImage> pastedImage(const QMimeData* data);
    // The screenshot for upload: longer side at most 2000 pixels, JPEG at quality 70.
    static std::optional<QByteArray> jpeg(const QImage& image);
    // The JSON body of a submission (public for tests).
    QByteArray body() const;

signals:
    void changed();

private:
    void post();
    void mail();
    void succeeded(bool byMail);
    void failed(const QString& sentence);

    FeedbackRequest m_request;
    platform::Defaults& m_defaults;
    QUrl m_address;
    FeedbackDetails m_details;
    QString m_message;
    QString m_email;
    QImage m_screenshot;
    bool m_sending = false;
    bool m_sent = false;
    bool m_sentByMail = false;
    std::optional<QString> m_error;
    QNetworkAccessManager m_network;
};

} // namespace tessellon::app
