// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Session.h"

#include <array>
#include <memory>
#include <vector>

namespace tessellon::platform {

// Several sources of the same reasons as one: a reason holds while any source that follows it
// says so (the desktop's D-Bus services and the X server both know when the screens sleep).
// Each reason is still reported on its own, once per change of the merged value.
class MergedSession final : public Session {
    Q_OBJECT

public:
    explicit MergedSession(std::vector<std::unique_ptr<Session>> sources, QObject* parent = nullptr);
    ~MergedSession() override;

    bool isSupported(Reason reason) const override;
    bool holds(Reason reason) const override;

private:
    bool merged(Reason reason) const;
    void onChanged(Reason reason);

    std::vector<std::unique_ptr<Session>> m_sources;
    std::array<bool, 4> m_holds{};
};

} // namespace tessellon::platform
