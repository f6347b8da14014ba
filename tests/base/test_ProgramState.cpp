#include <regex>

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
    // The day the library was compiled, which may be before this test's
    // (a compiler cache keeps objects across midnight), in the log's form.
    EXPECT_TRUE(std::regex_match(state.BuildDate, std::regex(R"([0-9]{1,2}-[A-Z][a-z]{2}-[0-9]{4})"))) << state.BuildDate;
    EXPECT_EQ(&ProgramState(), &state);
}
