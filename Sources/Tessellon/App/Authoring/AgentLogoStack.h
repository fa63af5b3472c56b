// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/Spring.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::app {

// The coding agents' logos as rounded tiles that overlap like a hand of cards. Fanned, the tiles
// spread a little, tilt away from the middle and drop towards the ends, the middle one on top;
// folded, they lie exactly on one another. The logo files are read on a worker; a file that is
// not a picture leaves its tile empty. A change of `fanned` can move under a spring, with a frame
// timer only while it moves. Main thread only.
class AgentLogoStack : public QWidget {
    Q_OBJECT

public:
    using Logo = widgets::WidgetController::AgentLogo;

    static constexpr double tile = 44;
    static constexpr double fannedSpacing = -12;
    static constexpr double foldedSpacing = -44;

    // Where one tile stands, for a fanning between 0 (folded) and 1 (fanned).
    struct Placement {
        double x = 0;       // the tile's left edge in the stack's layout
        double degrees = 0; // turned about its centre, clockwise
        double drop = 0;    // moved down
        double z = 0;       // higher is drawn later

        friend bool operator==(const Placement&, const Placement&) = default;
    };
    static std::vector<Placement> placements(std::size_t count, double fanning);
    // The width the tiles take in a row (drawing effects aside).
    static double layoutWidth(std::size_t count, double fanning);

    AgentLogoStack(std::vector<Logo> logos, bool fanned, QWidget* parent = nullptr);

    const std::vector<Logo>& logos() const { return m_logos; }
    bool fanned() const { return m_fanned; }
    // With a spring the tiles move to their new places; without one they jump.
    void setFanned(bool fanned, std::optional<Spring> spring = std::nullopt);
    bool isAnimating() const { return m_frames.isActive(); }
    // The logos read so far (a null image for a file that is not a picture).
    std::size_t loadedCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void logosLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void tick();

    std::vector<Logo> m_logos;
    std::vector<std::optional<QImage>> m_images; // by position; none until read
    bool m_fanned;
    SpringValue m_fanning;
    QTimer m_frames;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    std::uint64_t m_loading = 0;
};

} // namespace tessellon::app
