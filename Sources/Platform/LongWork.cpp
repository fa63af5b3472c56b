// SPDX-License-Identifier: MIT
#include "Platform/LongWork.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tessellon::platform {

QThreadPool& longWork()
{
    // Never destroyed: work may still be queued when static objects go.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        qAddPostRoutine([] { longWork().waitForDone(); });
        return made;
    }();
    return *pool;
}

} // namespace tessellon::platform
