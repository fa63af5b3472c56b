// SPDX-License-Identifier: MIT
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <optional>

namespace tessellon::app {

// A logo drawn from an image file as a mask in the text colour of its surroundings (the file's
// own colours never show), scaled to fit the view with its aspect kept; the "terminal" symbol
// when there is no file or it is not a picture. The file is read on a worker: only a regular file
// of at most maxFileBytes. Main thread only.
class LogoImage : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 maxFileBytes = 2 * 1024 * 1024;
    // Pictures are decoded at most this large on their longer side.
    static constexpr int decodeSide = 256;

    explicit LogoImage(std::optional<QString> file, QSize size = QSize(32, 32), QWidget* parent = nullptr);

    // The file has been read (or there was none).
    bool isLoaded() const { return m_loaded; }
    // The file's picture; null while loading and when it falls back to the symbol.
    const QImage& picture() const { return m_picture; }
    bool showsFallback() const { return m_loaded && m_picture.isNull(); }

    // Reads and decodes a logo file as the worker does; null when refused or unreadable.
    static QImage load(const QString& file);

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_mask; // the picture's alpha in the text colour it was last drawn in
    QColor m_maskColor;
    bool m_loaded = false;
    QFutureWatcher<QImage> m_watcher;
};

} // namespace tessellon::app
