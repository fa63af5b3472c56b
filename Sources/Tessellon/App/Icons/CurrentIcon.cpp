// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/CurrentIcon.h"

#include "Tessellon/App/Icons/IconName.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Base/HandOff.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "IslandSpec/FileBytes.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::app {

namespace {

constexpr int side = 40;
constexpr double radius = 9;
constexpr int decodeSide = 160; // pixels: enough for the 40-point square on any screen

std::optional<FileGeneration> generationOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileGeneration{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

} // namespace

CurrentIcon::CurrentIcon(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Icon"));
}

CurrentIcon::Shows CurrentIcon::shows() const
{
    if (!m_hasIcon)
        return Shows::placeholder;
    if (!m_picture.isNull())
        return Shows::picture;
    return m_symbol ? Shows::symbol : Shows::nothing;
}

CurrentIcon::Reading CurrentIcon::read(std::filesystem::path path, std::optional<FileGeneration> known)
{
    Reading reading{path, generationOf(path), {}, false};
    if (!reading.generation)
        return reading;
    if (reading.generation == known) {
        reading.unchanged = true;
        return reading;
    }
    try {
        const std::string bytes = spec::readFileBytes(path, maxBytes, spec::Links::refuse);
        // The generation of what was read: the file may have been replaced since the first look.
        reading.generation = generationOf(path);
        QByteArray data = QByteArray::fromStdString(bytes);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > decodeSide || size.height() > decodeSide))
            reader.setScaledSize(size.scaled(decodeSide, decodeSide, Qt::KeepAspectRatio));
        reading.picture = reader.read();
    } catch (const std::exception&) {
        reading.picture = QImage();
    }
    return reading;
}

void CurrentIcon::setIcon(const std::optional<std::filesystem::path>& folder, const std::optional<std::string>& icon)
{
    const std::uint64_t request = ++m_request;
    m_hasIcon = icon.has_value();
    const auto path = folder && icon ? iconFileIn(*folder, *icon) : std::nullopt;
    // An icon may name a symbol ("timer"): drawn as that symbol when no file of the name is there.
    m_symbol = icon && SymbolSet::standard().contains(*icon) ? icon : std::nullopt;
    if (path != m_path) {
        m_path = path;
        m_generation.reset();
        m_picture = QImage();
    }
    update();
    if (!path) {
        emit loaded();
        return;
    }
    QPointer<CurrentIcon> self(this);
    handOff(QtConcurrent::run(&CurrentIcon::read, *path, m_generation), this, [self, request](const Reading& reading) {
        if (!self || request != self->m_request || reading.path != self->m_path)
            return;
        if (!reading.unchanged) {
            self->m_generation = reading.generation;
            self->m_picture = reading.picture;
            self->update();
        }
        emit self->loaded();
    });
}

void CurrentIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    switch (shows()) {
    case Shows::placeholder: {
        QPen dashed(primaryColor(this, 0.2), 1);
        dashed.setDashPattern({3, 3});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        break;
    }
    case Shows::picture: {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF filled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), m_picture);
        break;
    }
    case Shows::symbol:
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryColor(this, 0.08));
        painter.drawRoundedRect(box, radius, radius);
        SymbolSet::standard().paint(painter, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), *m_symbol, primaryColor(this));
        break;
    case Shows::nothing:
        break;
    }
}

} // namespace tessellon::app

#include "moc_CurrentIcon.cpp"
