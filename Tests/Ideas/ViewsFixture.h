// SPDX-License-Identifier: MIT
#pragma once

#include "IdeasFixture.h"
#include "MainWindow/MainWindowSetup.h"

#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/WidgetCard.h"
#include "Tessellon/Widgets/Model/ImageStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QWidget>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace tessellon::testing {

// While it lives, no file of this process grows past a byte, as on a full disk: writes fail with
// EFBIG (the signal that would end the process is ignored meanwhile), while reads go on.
class WritesFail {
public:
    WritesFail()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = m_limit;
        tight.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~WritesFail()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_previous);
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    rlimit m_limit{};
    void (*m_previous)(int) = SIG_DFL;
};

// The ideas model with what its views are made from: the main window's model, the desktop
// picture, the picture store and the glyph widths of the widget grids.
class IdeaViewsFixture : public IdeasFixture {
protected:
    IdeaViewsFixture() { make(); }
    ~IdeaViewsFixture() override
    {
        QApplication::setPalette(QPalette());
        settle();
    }

    app::AppModel& app()
    {
        if (!appModel)
            appModel = std::make_unique<app::AppModel>(defaults, recorder, *controller, QStringList{});
        return *appModel;
    }
    app::WidgetCard::Parts parts() { return {picture, images, widths}; }

    // Lets queued calls, worker results and deferred deletions run.
    static void settle(int milliseconds = 0)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (clock.elapsed() < milliseconds);
    }

    // A dark window palette, as a dark desktop theme gives.
    static void useDark()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
        dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
        dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
        dark.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
        QApplication::setPalette(dark);
    }

    app::testing::FakeRecorder recorder;
    std::unique_ptr<app::AppModel> appModel;
    platform::FakeScreens screens;
    platform::FakeDesktopPicture source;
    app::DesktopPicture picture{&source, &screens};
    app::ImageStore images;
};

} // namespace tessellon::testing
