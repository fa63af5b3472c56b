// SPDX-License-Identifier: MIT
// A stand-in for the application module: it says which copy ran and whether the process may be
// dumped, and ends. Built once of this build (linking the build's identity) and once as another
// build (OTHER_BUILD names it).
#include <cstdio>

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

extern "C" __attribute__((visibility("default"))) int tessellonApplicationMain(int, char**)
{
    std::printf("stand-in %s ran, dumpable %d\n", STAND_IN, ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    return 0;
}
