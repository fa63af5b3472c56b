// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/PanelWindows.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// Panels as docks with the EWMH above and sticky states, input regions through the shape
// extension, the compositor from the owner of _NET_WM_CM_S<screen>.
// Connection: the shared one it is given (a shared one of its own without). Threads: the
// compositor's owner and the stacking of kept windows are followed on that connection's event
// thread; the methods any thread (requests without waiting, but hasCompositor() and
// setHiddenFromCaptures(), one round trip each).
//
// A kept window is followed by its visibility: while nothing covers it, the restacks of other
// windows (one at every switch and many clicks) are not heard. While something covers it, or while
// a compositor runs (it makes every window look uncovered), every top-level's restacks are.
class X11PanelWindows final : public PanelWindows {
    Q_OBJECT

public:
    explicit X11PanelWindows(std::shared_ptr<X11SharedConnection> shared = nullptr, QObject* parent = nullptr);
    ~X11PanelWindows() override;

    // The property that marks a window for our captures to leave out (CARDINAL 1).
    static constexpr const char* hiddenFromCapturesAtom = "_TESSELLON_HIDDEN_FROM_CAPTURES";

    bool isSupported() const override;
    void makePanel(quint64 window) override;
    void keepAbove(quint64 window) override;
    void setInputRegion(quint64 window, const QList<QRect>& rectangles) override;
    bool hasCompositor() const override;
    void focus(quint64 window) override;
    void setHiddenFromCaptures(quint64 window, bool hidden) override;

private:
    void restacked(std::uint32_t window, std::uint32_t above, bool created);
    void visibilityChanged(std::uint32_t window, bool covered);
    void riseOverManagedWindows(std::uint32_t kept);
    void followRestacks(); // under m_mutex

    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    std::uint64_t m_handler = 0;
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_kept;
    std::vector<std::uint32_t> m_covered; // kept windows something lies over
    bool m_compositor = false;
    std::uint32_t m_idMask = 0;
    bool m_shape = false;
    int m_screenNumber = 0;
};

} // namespace tessellon::platform::x11
