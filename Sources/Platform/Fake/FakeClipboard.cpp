// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeClipboard.h"

#include <unistd.h>

namespace tessellon::platform {

void FakeClipboard::change(ClipboardContent content)
{
    content.changeCount = m_current.changeCount + 1;
    m_current = std::move(content);
    emit changed();
}

bool FakeClipboard::setText(const QString& text)
{
    if (!m_supported)
        return false;
    m_text = text;
    m_image.reset();
    ClipboardContent content;
    content.text = text.left(ClipboardContent::maxTextBytes);
    content.bytes = text.toUtf8().size();
    content.types = {QStringLiteral("UTF8_STRING")};
    content.pid = ::getpid(); // this process's own copy
    change(content);
    return true;
}

bool FakeClipboard::setImage(const core::PixelBuffer& image)
{
    if (!m_supported || !image.isValid())
        return false;
    m_text.reset();
    m_image = image.rgba(); // what a paste of the PNG gives
    ClipboardContent content;
    content.hasImage = true;
    content.bytes = qint64(image.bytes.size());
    content.types = {QStringLiteral("image/png")};
    content.pid = ::getpid();
    change(content);
    return true;
}

void FakeClipboard::copy(const QString& text, const QString& applicationId, bool concealed, qint64 pid, bool privateBrowsing)
{
    m_text = text;
    m_image.reset();
    ClipboardContent content;
    if (!concealed)
        content.text = text.left(ClipboardContent::maxTextBytes);
    // A concealed copy's size is its first type's, the text's, all the same.
    content.bytes = text.toUtf8().size();
    content.isConcealed = concealed;
    content.applicationId = applicationId;
    content.pid = pid;
    content.privateBrowsing = privateBrowsing;
    content.types = {QStringLiteral("UTF8_STRING")};
    if (concealed)
        content.types.append(QStringLiteral("x-kde-passwordManagerHint"));
    change(content);
}

void FakeClipboard::offerAgain(const QString& text, const QString& applicationId, qint64 pid)
{
    m_text = text;
    m_image.reset();
    ClipboardContent content;
    content.text = text.left(ClipboardContent::maxTextBytes);
    content.bytes = text.toUtf8().size();
    content.applicationId = applicationId;
    content.pid = pid;
    content.fromManager = true;
    content.types = {QStringLiteral("UTF8_STRING")};
    change(content);
}

void FakeClipboard::copyData(const QStringList& types, qint64 bytes, const QString& applicationId, qint64 pid)
{
    m_text.reset();
    m_image.reset();
    ClipboardContent content;
    content.types = types;
    content.bytes = types.isEmpty() ? 0 : bytes;
    content.applicationId = applicationId;
    content.pid = pid;
    content.hasImage = types.contains(QStringLiteral("image/png"));
    change(content);
}

} // namespace tessellon::platform

#include "moc_FakeClipboard.cpp"
