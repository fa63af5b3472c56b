// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/PlatformServices.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Applications.h"
#include "Platform/Clipboard.h"
#include "Platform/SyntheticInput.h"
#include "Platform/WindowTracker.h"
#include "TessellonCore/PixelBuffer.h"

#include <QImage>
#include <QUrl>

#include <cstring>

namespace tessellon::widgets {

WidgetRuntime::Services platformServices(const PlatformParts& parts)
{
    WidgetRuntime::Services services;
    services.images = parts.images;
    if (auto* clipboard = parts.clipboard) {
        services.copyText = [clipboard](const std::string& text) { return clipboard->setText(QString::fromStdString(text)); };
        services.copyImage = [clipboard](const QByteArray& png) {
            const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
            if (image.isNull())
                return false;
            core::PixelBuffer buffer;
            buffer.width = image.width();
            buffer.height = image.height();
            buffer.stride = image.width() * 4;
            buffer.bytes.resize(static_cast<std::size_t>(buffer.stride) * static_cast<std::size_t>(buffer.height));
            for (int row = 0; row < image.height(); ++row)
                std::memcpy(buffer.bytes.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(buffer.stride),
                            image.constScanLine(row), static_cast<std::size_t>(buffer.stride));
            return clipboard->setImage(buffer);
        };
        services.clipboardChangeCount = [clipboard] { return static_cast<std::uint64_t>(clipboard->current().changeCount); };
    }
    if (auto* windows = parts.windows) {
        services.activate = [windows](const std::string& app) {
            const QString wanted = QString::fromStdString(app);
            for (const auto& window : windows->windows()) // front-most first
                if (!window.isOwn && window.applicationId == wanted)
                    return windows->activate(window.id);
            return false;
        };
    }
    if (auto* input = parts.input) {
        services.sendPaste = [input](const std::string& app) {
            input->pressKey(*spec::KeyCombo::parse(platform::isTerminal(app) ? "ctrl+shift+v" : "ctrl+v"));
        };
    }
    if (auto* applications = parts.applications) {
        services.openURL = [applications](const std::string& url) { return applications->openUrl(QUrl(QString::fromStdString(url))); };
        services.applications = [applications] {
            std::vector<spec::AppEntry> entries;
            for (const auto& app : applications->installed())
                entries.push_back({app.name.toStdString(), app.id.toStdString()});
            return entries;
        };
        services.launch = [applications](const std::string& app) { return applications->launch(QString::fromStdString(app)); };
    }
    return services;
}

} // namespace tessellon::widgets
