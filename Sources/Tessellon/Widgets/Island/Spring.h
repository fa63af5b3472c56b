// SPDX-License-Identifier: MIT
#pragma once

namespace tessellon::app {

// A damped spring as the island's motion describes it: the time of one undamped swing
// (`response`, seconds) and how much of the critical damping it has (`dampingFraction`; 1 never
// overshoots, below 1 overshoots a little). Unit mass. Pure; any thread.
struct Spring {
    double response = 0.25;
    double dampingFraction = 0.68;

    friend bool operator==(const Spring&, const Spring&) = default;
};

// Where one animated number stands and how fast it moves.
struct SpringState {
    double value = 0;
    double velocity = 0;
};

// Advances `state` towards `target` by `seconds` with the closed-form solution of the damped
// oscillator, so the result does not depend on how the time is cut into steps. A response of
// zero or less (or a time that is not finite) jumps to the target.
SpringState advance(const Spring& spring, SpringState state, double target, double seconds);

// The state is close enough to the target, and slow enough, to stop animating: within
// `tolerance` of the target and moving less than 60 × `tolerance` per second.
bool isSettled(const SpringState& state, double target, double tolerance = 0.01);

// One number under a spring: a view keeps one per animated quantity and steps it while its
// animation timer runs.
class SpringValue {
public:
    SpringValue() = default;
    explicit SpringValue(double value) : m_state{value, 0}, m_target(value) {}

    double value() const { return m_state.value; }
    double target() const { return m_target; }
    // Sets a new end point; the motion continues from where it is with its current speed.
    void animateTo(double target, const Spring& spring);
    // Jumps to the value at once.
    void set(double value);
    // Advances by `seconds`; true while it still moves afterwards.
    bool step(double seconds);
    bool isMoving() const { return m_moving; }

private:
    SpringState m_state;
    double m_target = 0;
    Spring m_spring;
    bool m_moving = false;
};

// The ease-in-out curve of timed animations: 0 at 0, 1 at 1, slow at both ends (the cubic
// Bézier (0.42, 0) (0.58, 1)). Outside 0..1 it holds the nearer end.
double easeInOut(double progress);

// One number moved over a fixed time along easeInOut: the timed animations ("0.3 s ease-in-out")
// beside the springs.
class TimedValue {
public:
    TimedValue() = default;
    explicit TimedValue(double value) : m_from(value), m_to(value) {}

    double value() const;
    double target() const { return m_to; }
    // Moves from where it stands now to `target` in `seconds`; at once for no time.
    void animateTo(double target, double seconds);
    void set(double value);
    // Advances by `seconds`; true while it still moves afterwards.
    bool step(double seconds);
    bool isMoving() const { return m_elapsed < m_duration; }

private:
    double m_from = 0;
    double m_to = 0;
    double m_elapsed = 0;
    double m_duration = 0;
};

} // namespace tessellon::app
