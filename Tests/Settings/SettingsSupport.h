// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"
#include "Support/EventWait.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdint>
#include <functional>

namespace tessellon::app::testing {

// Runs the event loop until done() holds or the time is up; whether it held.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    // Deferred deletions run between turns, not before the first look.
    if (done())
        return true;
    return tessellon::testing::waitForEvents([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
    }, ms);
}

// A picture of one colour in the X server's pixel format.
inline core::PixelBuffer solid(int width, int height, std::uint32_t rgb)
{
    core::PixelBuffer picture;
    picture.width = width;
    picture.height = height;
    picture.stride = width * 4;
    picture.format = core::PixelFormat::bgrx8;
    picture.bytes.resize(std::size_t(picture.stride) * std::size_t(height));
    for (std::size_t i = 0; i < picture.bytes.size(); i += 4) {
        picture.bytes[i] = std::uint8_t(rgb);
        picture.bytes[i + 1] = std::uint8_t(rgb >> 8);
        picture.bytes[i + 2] = std::uint8_t(rgb >> 16);
    }
    return picture;
}

// The colour in the middle of a picture, as 0xRRGGBB.
inline std::uint32_t middle(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2) & 0xffffffu;
}

} // namespace tessellon::app::testing
