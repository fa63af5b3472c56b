// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <optional>

namespace tessellon::app {

// The one button look of the application's windows: a flat rounded button filled with the text
// colour at low opacity (plain) or at full strength (prominent), sized by its control size, with
// a hover and a pressed tint. The label stays on one line. Disabled, a plain button keeps its fill
// with a faint outline and fades its label; a prominent one fades whole.
class TessButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class ControlSize { mini, small, regular, large };
    enum class Role { normal, destructive };

    struct Metrics {
        int fontPixels;
        int padding;
        int height;
        int radius;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };
    static Metrics metrics(ControlSize size);

    explicit TessButton(const QString& text, QWidget* parent = nullptr);

    bool prominent() const { return m_prominent; }
    void setProminent(bool prominent);
    ControlSize controlSize() const { return m_size; }
    void setControlSize(ControlSize size);
    Role role() const { return m_role; }
    void setRole(Role role);

    // A label colour of the caller's, in place of the look's own.
    void setLabelColor(std::optional<QColor> color);

    bool hovered() const { return m_hover; }
    // The fill's opacity of the text colour in the button's present state.
    double fillOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHover(bool on);

    bool m_prominent = false;
    ControlSize m_size = ControlSize::regular;
    Role m_role = Role::normal;
    std::optional<QColor> m_labelColor;
    bool m_hover = false;
    double m_hoverLevel = 0; // eased toward the hover flag
    QVariantAnimation m_hoverAnimation;
};

} // namespace tessellon::app
