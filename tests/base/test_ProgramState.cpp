#include <gtest/gtest.h>

#include "base/ProgramState.h"
#include "base/Version.h"

TEST(ProgramState, StartsWithTheInitialValues)
{
    const CProgramState& state = ProgramState();
    EXPECT_FALSE(state.ShuttingDown);
    EXPECT_FALSE(state.InitComplete);
    EXPECT_EQ(state.SID, -1);
    EXPECT_EQ(state.VersionMajor, 255);
    EXPECT_EQ(state.VersionMinor, 255);
    EXPECT_EQ(state.BuildKind, 255);
    EXPECT_EQ(state.BuildNumber, 255);
    EXPECT_EQ(state.BuildDate, FormatBuildDate(__DATE__));
    EXPECT_EQ(&ProgramState(), &state);
}
