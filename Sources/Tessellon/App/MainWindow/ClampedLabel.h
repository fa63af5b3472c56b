// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QString>

namespace tessellon::app {

// A plain-text label cut to at most `maxLines` lines of its width, the last one ending in an
// ellipsis when the text goes on; the whole text is its tooltip and accessible name. Main thread
// only.
class ClampedLabel : public QLabel {
    Q_OBJECT

public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_text; }
    // What is shown: `text` in `font` in at most `lines` lines of `width` pixels.
    static QString clamp(const QString& text, const QFont& font, int width, int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    QString m_text;
    int m_maxLines;
};

} // namespace tessellon::app
