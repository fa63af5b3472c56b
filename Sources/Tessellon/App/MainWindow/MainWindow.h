// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AppModel;
class MainView;

// The main window: activity and settings pages, 1100 by 760 at first, titled "Tessellon", its frame
// kept in the settings. Ctrl+W closes it, Ctrl+Q quits. Closing only hides it; the same window,
// with its pages, comes back on the next present(). Main thread only.
//
//     auto window = std::make_unique<MainWindow>(appModel, widgetController, defaults,
//                                                [&] { return new UpdatesSection(updates); });
//     window->present(); // each time the main window is asked for
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow(AppModel& app, widgets::WidgetController& widgets, platform::Defaults& defaults,
               std::function<QWidget*()> updatesSection = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainView* view() const { return m_view; }

    // Refreshes the model, shows the window (where it was left, else centred; restored when it was
    // minimised), brings it to the front and leaves no field focused.
    void present();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // The smallest size and the size give way to the screen's work area: a 1080-pixel screen at
    // scale 2 holds 540 of Qt's pixels, less than the pages ask for, and the pages scroll instead.
    void fitScreen();

private:
    void saveFrame();

    AppModel& m_app;
    platform::Defaults& m_defaults;
    MainView* m_view;
    bool m_placed = false;
};

// Shows `window` in front and active; a minimised window is restored first (to maximised when it
// was maximised before), as showing it alone leaves it iconic.
void bringToFront(QWidget& window);

} // namespace tessellon::app
