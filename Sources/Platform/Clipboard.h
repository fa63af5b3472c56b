// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessellon::platform {

// What the clipboard held at its last change.
struct ClipboardContent {
    quint64 changeCount = 0;
    std::optional<QString> text; // none when the owner offers no text or did not answer
    bool isConcealed = false;    // the owner marked it as a secret (a password manager)
    QString applicationId;       // the owner's application when it can be told; else empty
    bool hasImage = false;
    QStringList types;           // the owner's formats (targets) in its order; empty when unknown

    friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

// The session's clipboard. Main thread only.
class Clipboard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False under a Wayland session or without the selection-owner extension.
    virtual bool isSupported() const = 0;
    // The content as of the last change: no round trip. changeCount grows by one per change.
    virtual ClipboardContent current() const = 0;
    // Puts the text on the clipboard (this program keeps it until another takes over). False
    // when unsupported or the selection could not be taken.
    virtual bool setText(const QString& text) = 0;
    // Puts the picture on the clipboard as PNG. False when unsupported, the buffer is invalid or
    // the selection could not be taken.
    virtual bool setImage(const core::PixelBuffer& image) = 0;

signals:
    // The owner changed and current() holds the new content.
    void changed();
};

} // namespace tessellon::platform
