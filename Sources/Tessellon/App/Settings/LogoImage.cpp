// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/LogoImage.h"

#include "Tessellon/App/Settings/CappedFile.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>


namespace tessellon::app {

LogoImage::LogoImage(std::optional<QString> file, QSize size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        m_picture = m_watcher.result();
        m_loaded = true;
        update();
        emit loaded();
    });
    if (file)
        m_watcher.setFuture(QtConcurrent::run([path = *file] { return load(path); }));
    else
        m_loaded = true;
}

QImage LogoImage::load(const QString& file)
{
    const auto device = openCappedFile(file, maxFileBytes);
    if (!device)
        return {};
    QImageReader reader(device.get());
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(decodeSide, decodeSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void LogoImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor color = primaryColor(this);
    if (!m_loaded)
        return;
    if (m_picture.isNull()) {
        paintSymbol(painter, QRectF(rect()), QStringLiteral("terminal"), color);
        return;
    }
    if (m_mask.isNull() || m_maskColor != color) {
        // A template image: its shape, in the surroundings' colour.
        m_mask = m_picture;
        QPainter tint(&m_mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(m_mask.rect(), color);
        m_maskColor = color;
    }
    const QSizeF fit = QSizeF(m_mask.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit), m_mask);
}

} // namespace tessellon::app

#include "moc_LogoImage.cpp"
