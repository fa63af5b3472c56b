// SPDX-License-Identifier: MIT
#include "Support/TemporaryFolder.h"
#include "TessellonCore/BootID.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tessellon::core {
namespace {

using tessellon::testing::TemporaryFolder;

TEST(BootID, IsTheFirstLineOfItsFile)
{
    TemporaryFolder folder;
    EXPECT_EQ(bootIDFrom(folder.write("a", "0d7f2c5e-1111-2222-3333-444455556666\n")), "0d7f2c5e-1111-2222-3333-444455556666");
    EXPECT_EQ(bootIDFrom(folder.write("b", "")), "unknown");
    EXPECT_EQ(bootIDFrom(folder / "missing"), "unknown");
    EXPECT_EQ(bootIDFrom(folder.write("c", std::string("ab\xff", 3))), "ab\xef\xbf\xbd");
    EXPECT_EQ(bootIDFrom(folder.write("d", std::string(4096, 'x'))).size(), 128u);
}

TEST(BootID, IsTheKernelsAndStaysTheSame)
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string kernel;
    std::getline(in, kernel);
    EXPECT_EQ(bootID(), kernel.empty() ? "unknown" : kernel);
    EXPECT_EQ(&bootID(), &bootID());
}

} // namespace
} // namespace tessellon::core
