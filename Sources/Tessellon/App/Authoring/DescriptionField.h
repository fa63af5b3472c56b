// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

namespace tessellon::app {

// The editor's description field: plain text without a frame of its own, showing at least two
// and at most eight lines (wrapped ones counted), after which it scrolls. Return submits,
// Shift+Return starts a new line. Main thread only.
class DescriptionField : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int minLines = 2;
    static constexpr int maxLines = 8;

    explicit DescriptionField(QWidget* parent = nullptr);
    // The lines shown: minLines to maxLines.
    int shownLines() const;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
};

} // namespace tessellon::app
