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
    // The owner's plain text, or its beginning when it is long (the first maxTextBytes bytes);
    // none when the copy is concealed, offers no text or the owner did not answer.
    std::optional<QString> text;
    // The size in bytes: the whole text's UTF-8 length when there is text, else the size of the
    // first type's data; 0 when there are no types or the owner did not answer.
    qint64 bytes = 0;
    bool isConcealed = false; // the owner marked it as a secret (a password manager)
    QString applicationId;    // the owner's application when it can be told; else empty
    qint64 pid = 0;           // that application's process; 0 when unknown
    // That application's window is private by its process (a private-mode start, a profile that
    // never remembers history; see WindowInfo::privateBrowsing).
    bool privateBrowsing = false;
    // The owner is a clipboard manager (the CLIPBOARD_MANAGER selection's owner, or one known by
    // taking the clipboard back with the same content as its owner left): it offers again what
    // others copied, so it is no copy's source. Also set when that can't be told of an owner that
    // took over right after another left.
    bool fromManager = false;
    bool hasImage = false;
    // The owner's formats in its order, without the selection protocol's own targets; empty
    // when it offers none or did not say.
    QStringList types;

    // Text is kept up to this many bytes; far more than 2000 characters need.
    static constexpr qsizetype maxTextBytes = 64 * 1024;

    friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

// The session's clipboard. Main thread only.
class Clipboard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False under a Wayland session or without the selection-owner extension.
    virtual bool isSupported() const = 0;
    // The content as of the last change: no round trip. changeCount grows by one per change;
    // an owner that goes away without another taking over is no change.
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
