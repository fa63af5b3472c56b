// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/PlatformServices.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Applications.h"
#include "Platform/Clipboard.h"
#include "Platform/FolderWatcher.h"
#include "Platform/SyntheticInput.h"
#include "Platform/WindowTracker.h"
#include "TessellonCore/PixelBuffer.h"

#include <QImage>
#include <QPromise>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <cstring>
#include <memory>

namespace tessellon::widgets {

namespace {

class PlatformServices final : public RuntimeServices {
public:
    explicit PlatformServices(PlatformParts parts) : m_parts(std::move(parts)) {}

    bool setClipboardText(const std::string& text) override
    {
        return m_parts.clipboard && m_parts.clipboard->setText(QString::fromStdString(text));
    }

    bool setClipboardImage(const QByteArray& png) override
    {
        if (!m_parts.clipboard)
            return false;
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
        return m_parts.clipboard->setImage(buffer);
    }

    std::uint64_t clipboardChanges() override
    {
        return m_parts.clipboard ? static_cast<std::uint64_t>(m_parts.clipboard->current().changeCount) : 0;
    }

    app::ImageStore* images() override { return m_parts.images; }

    bool activateApp(const std::string& app) override
    {
        if (!m_parts.windows)
            return false;
        const QString wanted = QString::fromStdString(app);
        for (const auto& window : m_parts.windows->windows()) // front-most first
            if (!window.isOwn && window.applicationId == wanted)
                return m_parts.windows->activate(window.id);
        return false;
    }

    void pasteInto(const std::string& app) override
    {
        if (m_parts.input)
            m_parts.input->pressKey(*spec::KeyCombo::parse(platform::isTerminal(app) ? "ctrl+shift+v" : "ctrl+v"));
    }

    bool openAddress(const std::string& url, std::string* error) override
    {
        QString why;
        if (m_parts.applications && m_parts.applications->openUrl(QUrl(QString::fromStdString(url)), &why))
            return true;
        if (error)
            *error = why.toStdString();
        return false;
    }

    QCoro::Task<bool> openAddressAndWait(std::string url, std::string* error) override
    {
        if (!m_parts.applications)
            co_return openAddress(url, error);
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        auto answer = promise->future();
        m_parts.applications->openUrlThen(QUrl(QString::fromStdString(url)), [promise](QString why) {
            promise->addResult(std::move(why));
            promise->finish();
        });
        const QString why = co_await answer;
        if (!why.isEmpty() && error)
            *error = why.toStdString();
        co_return why.isEmpty();
    }

    bool openOwnAddress(const std::string& url, std::string* error) override
    {
        return m_parts.openOwnURL ? m_parts.openOwnURL(url) : openAddress(url, error);
    }

    std::vector<spec::AppEntry> installedApplications() override
    {
        std::vector<spec::AppEntry> entries;
        if (m_parts.applications)
            for (const auto& app : m_parts.applications->installed())
                entries.push_back({app.name.toStdString(), app.id.toStdString()});
        return entries;
    }

    bool launchApp(const std::string& app) override
    {
        return m_parts.applications && m_parts.applications->launch(QString::fromStdString(app));
    }

    std::unique_ptr<platform::FolderWatcher> newFolderWatcher() override
    {
        return m_parts.makeFolderWatcher ? m_parts.makeFolderWatcher() : nullptr;
    }

private:
    const PlatformParts m_parts;
};

} // namespace

std::shared_ptr<RuntimeServices> platformServices(PlatformParts parts)
{
    return std::make_shared<PlatformServices>(std::move(parts));
}

} // namespace tessellon::widgets
