// SPDX-License-Identifier: MIT
// A stand-in for the screen tools' module: every action fails with a sentence that says it ran
// and whether the tool server may be dumped. Built once of this build and once as another build
// (OTHER_BUILD names it).
#include "TessellonMCP/ScreenTools.h"

#include <string>

#include <sys/prctl.h>

#ifdef OTHER_BUILD
extern "C" __attribute__((visibility("default"))) const char* tessellonBuildIdentity()
{
    return OTHER_BUILD;
}
#else
#include "TessellonCore/Modules.h"
extern "C" __attribute__((visibility("default"))) const char* tessellonBuildIdentity()
{
    return tessellon::core::buildIdentity();
}
#endif

namespace {

class StandIn final : public tessellon::mcp::ScreenModuleCalls {
    static void ran(std::string& failure)
    {
        failure = "stand-in screen ran, dumpable " + std::to_string(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    }

public:
    tessellon::mcp::ScreenPicture screenshot(bool, std::string& failure) noexcept override
    {
        ran(failure);
        return {};
    }
    std::string outline(int, std::string& failure) noexcept override
    {
        ran(failure);
        return {};
    }
    std::string click(const std::optional<std::string>&, const std::optional<std::pair<double, double>>&, std::string& failure) noexcept override
    {
        ran(failure);
        return {};
    }
    void type(const std::string&, std::string& failure) noexcept override { ran(failure); }
    void press(const std::string&, std::string& failure) noexcept override { ran(failure); }
    std::string open(const std::string&, std::string& failure) noexcept override
    {
        ran(failure);
        return {};
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) tessellon::mcp::ScreenModuleCalls* tessellon_make_screen_actions(
    const tessellon::mcp::ScreenPrivacy*, std::string*) noexcept
{
    return new StandIn;
}
