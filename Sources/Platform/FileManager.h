// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace tessellon::platform {

// The user's file manager. Main thread only; nothing here waits for it.
class FileManager : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows the file selected in its folder; where no file manager answers, opens the folder
    // instead. Returns at once.
    virtual void showItem(const QString& file) = 0;
};

} // namespace tessellon::platform
