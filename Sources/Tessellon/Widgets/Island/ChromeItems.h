// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Island/RollingText.h"
#include "Tessellon/Widgets/Island/ViewItem.h"

#include <functional>
#include <optional>

namespace tessellon::app {

// The row of dots under an open card: where the shown widget stands in the ring of widgets.
class RingDotsItem final : public ViewItem {
public:
    RingDotsItem();
    void update(int index, int count, const QString& keys, std::function<void(int)> pick, double slowdown);

    static constexpr double height = 17;
    double width() const { return 9.0 * m_count + (m_index >= 0 && m_index < m_count ? 7 : 0); }
    // The rectangle dot i takes (its padded, clickable area), given the row's left edge.
    QRectF dotRect(int i) const;
    // The wide dot's left edge as drawn (it slides when the index changes).
    std::optional<int> hovered() const { return m_hover; }
    double dotOpacity(int i) const;

    QSizeF measure(double width, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool step(double seconds) override;
    bool takesPointer() const override { return m_count > 0; }
    void hover(std::optional<QPointF> point, const ViewEnv& env) override;
    void release(QPointF point, bool inside, const ViewEnv& env) override;
    QString toolTip(QPointF point) const override;

private:
    std::optional<int> at(QPointF point) const;

    int m_index = 0;
    int m_count = 0;
    QString m_keys;
    std::function<void(int)> m_pick;
    std::optional<int> m_hover;
    SpringValue m_slide{0}; // the wide dot's position, animated
};

// The capsule with a magnifying glass and the keys that open the launcher.
class SearchHintItem final : public ViewItem {
public:
    enum class Variant { glassAndKeys, keys, glass };

    SearchHintItem();
    void update(const QString& keys, std::function<void()> open, const ViewEnv& env);
    // The first variant that fits the offered width; the glass alone when none does.
    static Variant variantFor(double offered, double glassWidth, double keysWidth);
    double widthOf(Variant variant) const;
    Variant variant() const { return m_variant; }
    void offer(double width);
    bool hovered() const { return m_hovered; }

    QSizeF measure(double width, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool takesPointer() const override { return true; }
    void hover(std::optional<QPointF> point, const ViewEnv& env) override;
    void release(QPointF point, bool inside, const ViewEnv& env) override;
    QString toolTip(QPointF point) const override;

private:
    QString m_keys;
    std::function<void()> m_open;
    Variant m_variant = Variant::glassAndKeys;
    bool m_hovered = false;
};

// A small plain button showing one symbol (the card's close button).
class SymbolButtonItem final : public ViewItem {
public:
    SymbolButtonItem(std::string identity, std::string symbol, double pointSize, QColor color);
    std::function<void()> action = [] {};

    QSizeF measure(double width, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool takesPointer() const override { return true; }
    void release(QPointF point, bool inside, const ViewEnv& env) override;

private:
    std::string m_symbol;
    double m_pointSize;
    QColor m_color;
};

// The strip that announces new widget ideas.
class IdeasStripItem final : public ViewItem {
public:
    IdeasStripItem();
    // A new count counts up in place when `animate` (the strip was showing).
    void update(int count, std::function<void()> open, bool animate, double slowdown);

    static constexpr double height = 24;
    QSizeF measure(double width, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool takesPointer() const override { return true; }
    std::optional<Qt::CursorShape> pointerShape() const override { return Qt::PointingHandCursor; } // a link
    void release(QPointF point, bool inside, const ViewEnv& env) override;
    bool step(double seconds) override;

private:
    int m_count = 0;
    RollingText m_label;
    std::function<void()> m_open;
};

} // namespace tessellon::app
