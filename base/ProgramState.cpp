/*
 * Builds the one state on first use and never deletes it, so destructors running at exit can still
 * read it.
 */
#include "base/ProgramState.h"

#include "base/Version.h"
#include "platform/SystemInfo.h"

CProgramState::CProgramState()
    : BuildDate(FormatBuildDate(__DATE__)), Processors(platform::GetAffinityProcessorCount())
{
}

CProgramState& ProgramState()
{
    static CProgramState* const state = new CProgramState;
    return *state;
}
