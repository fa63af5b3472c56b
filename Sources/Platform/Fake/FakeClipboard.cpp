// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeClipboard.h"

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
    content.text = text;
    content.types = {QStringLiteral("UTF8_STRING")};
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
    content.types = {QStringLiteral("image/png")};
    change(content);
    return true;
}

void FakeClipboard::copy(const QString& text, const QString& applicationId, bool concealed)
{
    m_text = text;
    m_image.reset();
    ClipboardContent content;
    if (!concealed)
        content.text = text;
    content.isConcealed = concealed;
    content.applicationId = applicationId;
    content.types = {QStringLiteral("UTF8_STRING")};
    if (concealed)
        content.types.append(QStringLiteral("x-kde-passwordManagerHint"));
    change(content);
}

} // namespace tessellon::platform
