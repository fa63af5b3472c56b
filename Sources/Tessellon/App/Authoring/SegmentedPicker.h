// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Authoring/ShapeCache.h"
#include "Tessellon/Widgets/Island/Spring.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::app {

// One segment of the picker: its title in white on the dark capsule, black on the white
// highlight when selected, a faint capsule behind it while the pointer is over it.
class SegmentedPickerItem : public QAbstractButton {
    Q_OBJECT

public:
    SegmentedPickerItem(const QString& title, QWidget* parent = nullptr);

    bool selected() const { return isChecked(); }
    bool hovered() const { return m_hover; }
    // The focus ring shows: focus that came from the keyboard.
    bool showsFocus() const { return m_keyboardFocus && hasFocus(); }
    // The title's colour in the present state.
    QColor titleColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hover = false;
    bool m_keyboardFocus = false;
};

// A dark capsule of segments that floats over the preview stage to choose the state shown. The
// white highlight slides to a newly chosen segment under a spring (response 0.3 s, damping 0.8),
// with a frame timer only while it moves. Choosing only emits chosen(); the owner stores the
// selection and sets it back. There is no way to clear the selection from the picker.
// Main thread only.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    using Title = std::function<QString(const std::string&)>;

    static constexpr Spring slide{0.3, 0.8};

    SegmentedPicker(std::vector<std::string> options, Title title, QWidget* parent = nullptr);

    const std::vector<std::string>& options() const { return m_options; }
    void setOptions(std::vector<std::string> options);
    const std::optional<std::string>& selection() const { return m_selection; }
    void setSelection(std::optional<std::string> selection);

    const std::vector<SegmentedPickerItem*>& items() const { return m_items; }
    // The highlight's place now, in the picker; none without a selection.
    std::optional<QRectF> highlight() const;
    bool isAnimating() const { return m_frames.isActive(); }

    QSize sizeHint() const override;

signals:
    void chosen(const std::string& option);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();
    void moveHighlight(bool animated);
    void tick();
    std::optional<QRectF> target() const;

    std::vector<std::string> m_options;
    Title m_title;
    std::optional<std::string> m_selection;
    std::vector<SegmentedPickerItem*> m_items;
    SpringValue m_left;
    SpringValue m_width;
    bool m_hasHighlight = false;
    QTimer m_frames;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    ShapeCache m_shape;
};

} // namespace tessellon::app
