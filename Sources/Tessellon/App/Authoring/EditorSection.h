// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tessellon::app {

// A titled card that holds one section of a page: the title in the headline font above the
// content, 10 apart, padded 18 on the card surface, as wide as it is offered, its column at the
// leading edge. With no content it still shows its title on the card. Main thread only.
class EditorSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 18;
    static constexpr int spacing = 10;

    // The section takes `content` (none leaves the title alone on the card).
    explicit EditorSection(const QString& title, QWidget* content = nullptr, QWidget* parent = nullptr);
    // Replaces the content; the section takes the new one and deletes the old.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
};

} // namespace tessellon::app
