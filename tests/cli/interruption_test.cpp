// A stop is the run's that caught it: tests run one after another in one process.
#include "cli/interruption.h"

#include "cli/invocation.h"

#include <gtest/gtest.h>

#include <csignal>

namespace camsd::cli {
namespace {

TEST(InterruptionTest, AStopEndsItsOwnRunAndNotTheNext)
{
    {
        Interruption first;
        EXPECT_FALSE(Interruption::requested());
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(Interruption::requested());
        EXPECT_THROW(Interruption::stopIfRequested(), Failure);
    }
    Interruption second;
    EXPECT_FALSE(Interruption::requested());
    EXPECT_NO_THROW(Interruption::stopIfRequested());
}

} // namespace
} // namespace camsd::cli
