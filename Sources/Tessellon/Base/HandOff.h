// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace tessellon::app {

// Hands the result of background work to `owner` on its thread, and only while `owner` lives.
// `QFuture::then(owner, …)` asserts in Qt 6.4 when the owner dies first (and would otherwise queue
// to a dead object); a watcher that is the owner's child dies with it and then delivers nothing.
// `apply` gets the result (nothing for QFuture<void>) and is not called for a cancelled future,
// which includes one that failed. An `apply` that takes the finished future itself is always called
// and reads the result or the failure from it (or takes a result that cannot be copied).
// Whether the result is still wanted (a generation count) is the caller's check inside `apply`.
// Call on the owner's thread.
template <typename T, typename Apply>
void handOff(QFuture<T> future, QObject* owner, Apply apply)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, apply = std::move(apply)]() mutable {
        watcher->deleteLater();
        QFuture<T> done = watcher->future();
        if constexpr (std::is_invocable_v<Apply&, QFuture<T>&>) {
            apply(done);
        } else {
            if (done.isCanceled())
                return;
            if constexpr (std::is_void_v<T>)
                apply();
            else
                apply(done.result());
        }
    });
    watcher->setFuture(std::move(future));
}

} // namespace tessellon::app
