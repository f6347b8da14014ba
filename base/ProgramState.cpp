#include "base/ProgramState.h"

#include "base/Version.h"

CProgramState::CProgramState() : BuildDate(FormatBuildDate(__DATE__)) {}

CProgramState& ProgramState()
{
    static CProgramState* const state = new CProgramState;
    return *state;
}
