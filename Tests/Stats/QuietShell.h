// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ActivityPage.h"

namespace tessellon::stats::testing {

// A shell that has nothing to show and ignores every request: for pages tested on their own.
class QuietShell : public ActivityShell {
public:
    State state() const override { return {}; }
    void turnOnRecording() override {}
    void turnOnLoginItem() override {}
    void dismissLoginNotice() override {}
    void open(Target) override {}
    void explain(const PermissionGap&) override {}
};

} // namespace tessellon::stats::testing
