// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tessellon::app {

class HammeringCard;

// What a draft page shows in place of the preview while the agent builds the draft: the
// hammering card over a label saying the agent is at work, or what went wrong. The card moves
// once per frame only while the skeleton is on screen and has no problem; with a problem it stops
// on its last frame, so nothing runs at rest. Main thread only.
class BuildingSkeleton : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelMaxWidth = 420;
    static constexpr int frameMs = 16;
    static constexpr const char* workingText = "Your agent is building it\u2026";

    // Seconds since 2001-01-01 00:00:00 UTC; the wall clock unless a test gives its own.
    using Clock = std::function<double()>;
    static double wallClock();

    explicit BuildingSkeleton(std::optional<QString> problem = std::nullopt, Clock clock = {}, QWidget* parent = nullptr);

    const std::optional<QString>& problem() const { return m_problem; }
    void setProblem(std::optional<QString> problem);

    HammeringCard* card() const { return m_card; }
    QLabel* label() const { return m_text; }
    // The symbol beside the label's text.
    QString symbol() const { return m_symbol; }
    bool isAnimating() const { return m_frames.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void tick();

    std::optional<QString> m_problem;
    Clock m_clock;
    HammeringCard* m_card;
    QWidget* m_capsule;
    QWidget* m_icon;
    QLabel* m_text;
    QString m_symbol;
    QTimer m_frames;
};

} // namespace tessellon::app
