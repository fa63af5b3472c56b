// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Clipboard.h"

namespace tessellon::platform {

// A clipboard that other "applications" copy to through test controls.
class FakeClipboard : public Clipboard {
    Q_OBJECT

public:
    using Clipboard::Clipboard;

    bool isSupported() const override { return m_supported; }
    ClipboardContent current() const override { return m_current; }
    bool setText(const QString& text) override;
    bool setImage(const core::PixelBuffer& image) override;

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    // Another application copies text; a concealed copy never shows its text. `pid` is the
    // owner's process (0: not known); `privateBrowsing`: its window is private by its process.
    void copy(const QString& text, const QString& applicationId, bool concealed = false, qint64 pid = 0, bool privateBrowsing = false);
    // A clipboard manager offers text again (see ClipboardContent::fromManager), named as its
    // process resolves, if at all.
    void offerAgain(const QString& text, const QString& applicationId = {}, qint64 pid = 0);
    // Another application copies something that is not text: `bytes` of its first type.
    void copyData(const QStringList& types, qint64 bytes, const QString& applicationId, qint64 pid = 0);
    // What a paste in another application would get.
    std::optional<QString> pastedText() const { return m_text; }
    std::optional<core::PixelBuffer> pastedImage() const { return m_image; }

private:
    void change(ClipboardContent content);

    bool m_supported = true;
    ClipboardContent m_current;
    std::optional<QString> m_text;
    std::optional<core::PixelBuffer> m_image;
};

} // namespace tessellon::platform
