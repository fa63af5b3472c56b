// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

namespace tessellon::app {

// A plain-text field without a frame or fill of its own (it sits on its owner's background) that
// shows at least `minLines` and at most `maxLines` lines, wrapped ones counted, after which it
// scrolls; up to that, all of its text is in view. Return submits, Shift+Return starts a new line.
// Main thread only.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    GrowingTextEdit(int minLines, int maxLines, QWidget* parent = nullptr);

    // Room inside the field above and below the text; none unless set.
    void setPadding(int above, int below);

    int minLines() const { return m_minLines; }
    int maxLines() const { return m_maxLines; }
    // The lines shown: minLines to maxLines.
    int shownLines() const;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    const int m_minLines;
    const int m_maxLines;
    int m_above = 0;
    int m_below = 0;
};

} // namespace tessellon::app
