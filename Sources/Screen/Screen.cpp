// SPDX-License-Identifier: MIT
#include "Screen/Screen.h"

#include "Platform/Applications.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"

#include <QBuffer>
#include <QImage>
#include <QRegion>

#include <algorithm>
#include <cstring>

namespace tessellon::screen {

namespace {

// Narrower windows are tool tips, splash remains and the like, not what the user works in.
constexpr int minimumWindowWidth = 100;

std::string text(const QString& sentence)
{
    return sentence.toStdString();
}

core::PixelBuffer sizedTo(core::PixelBuffer picture, QSize size)
{
    if (picture.width == size.width() && picture.height == size.height())
        return picture;
    auto scaled = picture.scaled(size.width(), size.height());
    if (!scaled)
        throw Screen::Failure("couldn't encode the screenshot");
    return std::move(*scaled);
}

} // namespace

Screen::Screen(Facilities facilities, QSet<QString> privateApps)
    : m_facilities(facilities)
    , m_privateApps(std::move(privateApps))
{
}

QString Screen::nameOf(const platform::WindowInfo& window) const
{
    if (window.applicationId.isEmpty())
        return {};
    if (m_facilities.applications) {
        if (const auto app = m_facilities.applications->find(window.applicationId); app && !app->name.isEmpty())
            return app->name;
    }
    return window.applicationId;
}

platform::WindowInfo Screen::frontApp() const
{
    const auto front = m_facilities.windows.frontWindow();
    if (!front)
        throw Failure("no app in front");
    // A window that names no application can't be matched against the list, so it is never private.
    if (!front->applicationId.isEmpty() && m_privateApps.contains(front->applicationId))
        throw Failure(text(nameOf(*front) + QStringLiteral(" is private; Tessellon doesn't look at it")));
    return *front;
}

QSize Screen::pictureSize(QSize area)
{
    const int longer = std::max(area.width(), area.height());
    if (longer <= 0)
        return {};
    const double scale = std::min(double(longestSide) / double(longer), 2.0);
    return {int(double(area.width()) * scale), int(double(area.height()) * scale)};
}

QRect Screen::islandRegion(const QRect& display)
{
    const int x = display.x() + int((display.width() - islandWidth) * 0.5);
    return {x, display.y(), islandWidth, islandHeight};
}

QByteArray Screen::encodePng(const core::PixelBuffer& picture)
{
    if (!picture.isValid())
        throw Failure("couldn't encode the screenshot");
    const QImage image(picture.bytes.data(), picture.width, picture.height, picture.stride, QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        throw Failure("couldn't encode the screenshot");
    return png;
}

QRect Screen::mainDisplay() const
{
    if (const auto display = m_facilities.screens.primary())
        return display->frame;
    throw Failure("no display");
}

core::PixelBuffer Screen::captureRegion(const QRect& region, bool excludeOwnWindows) const
{
    if (!m_facilities.capture.isSupported())
        throw Failure("the screen can't be captured without an X11 session");
    auto picture = m_facilities.capture.captureRegion(region, excludeOwnWindows);
    if (!picture || !picture->isValid())
        throw Failure("the screen couldn't be captured");
    blackOutPrivateWindows(*picture, QRect(region.topLeft(), QSize(picture->width, picture->height)), excludeOwnWindows);
    return std::move(*picture);
}

// What shows of a private application's window, that is its frame less the windows in front of
// it, is painted black. Our own windows hide nothing when the picture leaves them out.
void Screen::blackOutPrivateWindows(core::PixelBuffer& picture, const QRect& region, bool ownLeftOut) const
{
    if (m_privateApps.isEmpty())
        return;
    QRegion above;
    QRegion hidden;
    for (const auto& window : m_facilities.windows.windows()) {
        if (!window.applicationId.isEmpty() && m_privateApps.contains(window.applicationId))
            hidden += QRegion(window.frame).subtracted(above);
        if (!(ownLeftOut && window.isOwn))
            above += window.frame;
    }
    hidden &= region;
    for (const QRect& rect : hidden) {
        const QRect local = rect.translated(-region.topLeft());
        for (int y = local.top(); y <= local.bottom(); ++y) {
            auto* row = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride) + std::size_t(local.left()) * 4;
            for (int x = 0; x < local.width(); ++x) {
                row[x * 4] = 0;
                row[x * 4 + 1] = 0;
                row[x * 4 + 2] = 0;
                row[x * 4 + 3] = 255;
            }
        }
    }
}

Screen::Shot Screen::screenshot(bool wholeScreen) const
{
    const auto front = frontApp();
    Shot shot;
    shot.app = nameOf(front);

    if (wholeScreen) {
        const QRect display = mainDisplay();
        auto picture = captureRegion(display, true);
        shot.frame = QRectF(display.topLeft(), QSizeF(picture.width, picture.height));
        const QSize size = pictureSize({picture.width, picture.height});
        shot.png = encodePng(sizedTo(std::move(picture), size));
        return shot;
    }

    // The front window first, then the application's other windows front to back.
    std::optional<platform::WindowInfo> chosen;
    auto qualifies = [&](const platform::WindowInfo& window) {
        const bool sameApp = front.pid != 0 ? window.pid == front.pid : window.id == front.id;
        return sameApp && window.frame.width() > minimumWindowWidth;
    };
    const auto all = m_facilities.windows.windows();
    for (const auto& window : all) {
        if (window.id == front.id && qualifies(window))
            chosen = window;
    }
    for (const auto& window : all) {
        if (!chosen && qualifies(window))
            chosen = window;
    }
    const QString name = shot.app.isEmpty() ? QStringLiteral("the app") : shot.app;
    if (!chosen)
        throw Failure(text(name + QStringLiteral(" has no window on screen")));
    if (!m_facilities.capture.isSupported())
        throw Failure("the screen can't be captured without an X11 session");
    auto picture = m_facilities.capture.captureWindow(chosen->id);
    if (!picture || !picture->isValid())
        throw Failure(text(name + QStringLiteral(" has no window on screen")));
    shot.frame = QRectF(chosen->frame);
    const QSize size = pictureSize({picture->width, picture->height});
    shot.png = encodePng(sizedTo(std::move(*picture), size));
    return shot;
}

QByteArray Screen::islandShot() const
{
    const QRect region = islandRegion(mainDisplay());
    auto picture = captureRegion(region, false);
    return encodePng(sizedTo(std::move(picture), {islandWidth * 2, islandHeight * 2}));
}

} // namespace tessellon::screen
