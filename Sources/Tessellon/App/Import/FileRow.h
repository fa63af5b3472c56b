// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetReview.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QPlainTextEdit;

namespace tessellon::app {

class Capsule;

// One file of a shared widget: a header with a chevron, its name and a chip per flag, which
// opens a scrolling preview of its text (at most 260 pixels high). A file without a text (a link,
// a file that is not text or was not read) cannot be opened. The text is the review's: nothing
// is read here. Starts closed. Main thread only.
class FileRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPreviewHeight = 260;

    explicit FileRow(spec::WidgetReview::File file, QWidget* parent = nullptr);

    const spec::WidgetReview::File& file() const { return m_file; }
    QAbstractButton* header() const { return m_header; }
    QList<Capsule*> chips() const { return m_chips; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // Made on the first opening; its text arrives from a worker a moment later.
    QPlainTextEdit* preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    spec::WidgetReview::File m_file;
    QAbstractButton* m_header;
    QWidget* m_chevron;
    QList<Capsule*> m_chips;
    QPlainTextEdit* m_preview = nullptr;
    bool m_open = false;
};

} // namespace tessellon::app
