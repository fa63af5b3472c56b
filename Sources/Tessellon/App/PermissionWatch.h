// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Permissions.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QTimer;

namespace tessellon::recorder {
class ActivityRecording;
}

namespace tessellon::app {

class AppModel;
struct PlatformBundle;

// The three permissions and the browsers' rows, as the main window's model and the onboarding show
// them. They are read again whenever the accessibility bus changes and, while a window that shows
// them is on screen, every 3 s; at rest nothing is polled. Once the recording runs, it is told when
// the accessibility comes or goes. Main thread only; the platform, the recording and the model
// outlive the watch.
class PermissionWatch : public QObject {
    Q_OBJECT

public:
    // `recording` is null where the desktop offers nothing to record from. Feeds `app` whenever it
    // refreshes.
    PermissionWatch(PlatformBundle& platform, recorder::ActivityRecording* recording, AppModel& app,
        QObject* parent = nullptr);
    ~PermissionWatch() override;

    const Permissions& permissions() const { return m_permissions; }
    const PermissionCheck& check() const { return m_check; }

    // Reads the facts and hands them to the model (and to the recording, once it runs).
    void feed();
    // Reads them through the model's refresh, which feeds them back here.
    void refresh();
    // A window that shows the permissions: while one of them is on screen and not minimised, they
    // are read every 3 s.
    void watch(QWidget& window);
    bool refreshes() const;

    // The recording has started: the key tap reads as the recording's, and the recording hears of
    // accessibility changes from now on.
    void followRecording();
    // The recording read this browser's address: its row reads as granted from now on.
    void browserRead(const std::string& app);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindows();
    bool onboarded() const;

    PlatformBundle& m_platform;
    recorder::ActivityRecording* m_recording;
    AppModel& m_app;
    PermissionCheck m_check;
    Permissions m_permissions;
    QTimer* m_refresh;
    std::vector<QPointer<QWidget>> m_windows;
    bool m_recordingFollowed = false;
    bool m_axWasTrusted = false; // the accessibility as the recording last learnt it
    // Browsers whose address the recording has read this run.
    std::set<std::string> m_browsersRead;
};

} // namespace tessellon::app
