// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Window/NativePixels.h"
#include "TessellonCore/IslandScreen.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;

namespace tessellon::platform {
class Defaults;
class PanelWindows;
class PointerWatch;
class Screens;
class WindowTracker;
struct WindowInfo;
} // namespace tessellon::platform

namespace tessellon::app {
class ImageStore;
class IslandModel;
class IslandView;
} // namespace tessellon::app

namespace tessellon::platform {
class OverviewWatch;
}

namespace tessellon::widgets {

class PointerZone;

// The panel that carries the island: a frameless, translucent dock window across the top 560
// pixels of the chosen display, above other windows on every desktop. Pointer events reach it
// only over the island (an input region that follows the island's rectangle); everywhere else
// they fall through to the windows below. It takes the keyboard only for content with a text
// field, and hands it back to the window that had it. Without a compositing manager the panel is
// cut to the island's shape and drawn opaque. A modal dialog of ours is modal to its own window
// only: the island works beside it.
//
// Usage (the composition root makes one for the life of the process):
//     IslandWindow::Parts parts{screens, panelWindows, defaults};
//     parts.windows = &windowTracker;   // gives the keyboard back; optional
//     parts.pointer = &pointerWatch;    // an instance of its own (it is started here); optional
//     parts.overview = &overviewWatch;  // the desktop's overview; optional
//     IslandWindow window(model, images, parts);   // shows the panel
//     WidgetController controller(window, defaults, …);
// Main thread only; needs a QApplication.
class IslandWindow final : public QWidget, public IslandPanel {
    Q_OBJECT

public:
    struct Parts {
        platform::Screens& screens;
        platform::PanelWindows& panels;
        platform::Defaults& defaults; // "islandScreen" and the island's settings
        platform::WindowTracker* windows = nullptr;
        platform::PointerWatch* pointer = nullptr;
        platform::OverviewWatch* overview = nullptr;
    };

    static constexpr int panelHeight = app::geometry::panelHeight;
    static constexpr const char* screenKey = "islandScreen";
    // How long a wheel pause ends a swipe gesture: X11 wheel events carry no phases.
    static constexpr int swipeGestureEndMs = 150;
    static constexpr int pointerScreenIntervalMs = 500;

    // `model` and `images` must outlive the window.
    IslandWindow(app::IslandModel& model, app::ImageStore& images, Parts parts, QWidget* parent = nullptr);
    ~IslandWindow() override;

    // IslandPanel.
    app::IslandModel& model() override { return m_model; }
    void takeKeyboardIfNeeded() override;
    void takeKeyboardAhead() override;
    void keepKeyboard() override;
    void settleKeyboard() override;
    void dropKeyboard() override;
    bool hasKeyboard() const override;
    quint64 keyboardWindow() const override { return quint64(winId()); }
    void watchKeyboard(std::function<void()> changed) override { m_keyboardChanged = std::move(changed); }
    QString focusedFieldText() const override;
    void setShownInCaptures(bool shown) override;

    app::IslandView& view() const { return *m_view; }

    // The display choice: setting it saves it under "islandScreen", places the panel again and
    // starts or stops following the pointer.
    const core::IslandScreen::Choice& screenChoice() const { return m_choice; }
    void setScreenChoice(const core::IslandScreen::Choice& choice);
    static core::IslandScreen::Choice savedScreenChoice(const platform::Defaults& defaults);
    static QString choiceText(const core::IslandScreen::Choice& choice);
    // An output that is a laptop's built-in panel ("eDP-1", "LVDS1", "DSI-1").
    static bool isLaptopPanel(const QString& outputName);
    // The identifier of the display the panel was last placed on.
    const std::optional<QString>& screenID() const { return m_screenID; }

    // The island's rectangle in Qt's global (logical) pixels: the pointer counts as over the island
    // inside it, and pointer events reach the panel only there. In notch mode it reaches 20 pixels
    // above the display's top edge.
    QRectF islandRect() const;
    // Between the display's own pixels (displays, the pointer) and Qt's, where the panel was placed.
    const NativePixels& pixels() const { return m_pixels; }
    // Whether pointer events reach the panel anywhere now.
    bool takesPointer() const { return m_takesPointer; }
    bool holdsKeyboard() const { return m_holdsKeyboard; }
    bool awaitsField() const { return m_awaitsField; }
    // Keys typed while a field was awaited and not yet there, kept for it.
    int keptKeys() const { return int(m_keptKeys.size()); }
    // The most keys kept for a field to come; later ones are dropped.
    static constexpr int keptKeysCap = 4096;
    bool followsPointer() const { return m_pointerScreenTimer.isActive(); }
    bool translucent() const { return m_translucent; }

    // Places the panel on the chosen display again (screens changed, a choice was made).
    void place();

    // The keys typed go to the island (from the moment it asked for the keyboard, before the
    // server moved it): the window manager never names the panel as the front window.
    bool typingGoesHere() const { return m_typingHere; }
    // The panel as one of this program's windows, for whoever counts what is typed where.
    platform::WindowInfo windowInfo() const;

signals:
    // Ctrl+1 … Ctrl+9 over the island: the search picks its result with this number.
    void pickResult(int n);
    // typingGoesHere() changed: told at once, before the keys typed next are heard.
    void typingGoesHereChanged(bool here);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<core::IslandScreen::Display> chosenScreen() const;
    void followPointer();
    void arrive();
    void watchOverview();
    void updateMouse();
    void moveZone();
    void updateInputRegion();
    void updateShape();
    void watchPresses();
    void clickedOutside(QPoint at, quint32 pressedAt);
    void clickedEmptyNotch(QPoint at);
    bool swiped(class QWheelEvent* event);
    void endSwipeGesture();
    void takeKeyboard(QWidget* field);
    void keyboardFollowsContent();
    void giveUpKeyboard();
    void setTypingHere(bool here);
    void stopAwaitingField();
    void focusFieldSoon();
    void handKeptKeysSoon();
    bool isOwnWindowAt(QPointF at) const;

    app::IslandModel& m_model;
    Parts m_parts;
    app::IslandView* m_view = nullptr;
    std::unique_ptr<PointerZone> m_zone;
    core::IslandScreen::Choice m_choice;
    std::optional<QString> m_screenID;
    NativePixels m_pixels;
    QTimer m_pointerScreenTimer;
    QTimer m_swipeEnd;
    std::optional<double> m_swipe = 0.0;
    bool m_takesPointer = false;
    bool m_holdsKeyboard = false;
    // The user opened a widget whose field is still to come: keys go to m_keptKeys until it shows.
    bool m_awaitsField = false;
    // What the user started is on its way (a command from the launcher): kept until decided.
    bool m_keepsForUser = false;
    std::vector<std::unique_ptr<QKeyEvent>> m_keptKeys;
    std::function<void()> m_keyboardChanged;
    // The server time of the last press that one of our other windows got.
    quint32 m_ownWindowPress = 0;
    bool m_resigningOurselves = false;
    bool m_typingHere = false;
    bool m_translucent = true;
    bool m_shownInCaptures = true;
    std::optional<quint64> m_previousFront;
    QList<QRect> m_inputRegion;
    QRegion m_shape;
    bool m_keptAbove = false;
};

} // namespace tessellon::widgets
