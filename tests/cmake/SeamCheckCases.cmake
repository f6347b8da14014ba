# Feeds the seam check one scratch tree per forbidden edit and expects each
# to fail, naming the file and what it caught; a tree with only allowed
# code must pass. Script mode:
#   cmake -DCHECK=<SeamCheck.cmake> -DWORK=<scratch folder> -P SeamCheckCases.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")

set(failures)
# One scratch tree: the file, its text, and what the check must say ("" for
# a tree that must pass).
function(seam_case name file expect text)
  set(root "${WORK}/${name}")
  file(WRITE "${root}/${file}" "${text}")
  # Every tree has an ordinary product folder beside the edit.
  file(WRITE "${root}/base/Plain.h" "int Plain();\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      set(failures "${failures}\n  ${name}: refused a tree that holds the seams:\n${out}" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0)
    set(failures "${failures}\n  ${name}: passed (expected \"${expect}\")" PARENT_SCOPE)
  else()
    string(FIND "${out}" "${expect}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n  ${name}: failed without \"${expect}\":\n${out}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

seam_case(FrameProjectInCalc calc/derived/Filter.cpp
  "calc/derived/Filter.cpp: looks up the project (CHostFnFrame)" [=[
bool qelfunc_calc_Filter(CVar* pRval, CVar* pArgs)
{
    CMapGroup* pGroup = CHostFnFrame("calc.Filter", pRval, pArgs).Project();
    return calc_Filter(pGroup);
}
]=])
seam_case(EngineGroupInCalc calc/steps/Units.cpp
  "calc/steps/Units.cpp: looks up the project (orvel::Group)" [=[
bool bfunc_Resample(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    CMapGroup* pGroup = orvel::Group("bfunc_Resample");
    return pGroup != nullptr;
}
]=])
seam_case(EngineNamespaceOpenedInCalc calc/steps/Units.cpp
  "calc/steps/Units.cpp: looks up the project (using namespace orvel)" [=[
using namespace orvel;
bool Run() { return Group("Run") != nullptr; }
]=])
seam_case(OldLookupInCalc calc/water/Flood.cpp
  "calc/water/Flood.cpp: looks up the project (MapGroupOrNull)" [=[
bool Flood() { return MapGroupOrNull() != nullptr; }
]=])
seam_case(SingularDoor maps/Tiles.h "maps/Tiles.h: test door (SetBudgetForTest)" [=[
void SetBudgetForTest(long bytes);
]=])
seam_case(PluralDoor app/Sessions.cpp "app/Sessions.cpp: test door (app_ResetForTests)" [=[
void app_ResetForTests() {}
]=])
seam_case(DoorWithParenOnNextLine project/Calc.h "project/Calc.h: test door (calc_SetDelayForTesting)" [=[
void calc_SetDelayForTesting
    (int ms);
]=])
seam_case(HookFunction platform/Slots.h "platform/Slots.h: test door (slot_SendTestHook)" [=[
extern void (*slot_SendTestHook)(int);
]=])
seam_case(PublicHookField ui/view/Buffer.h "ui/view/Buffer.h: test door (BeforeBlockHook, a hook field)" [=[
#include <functional>
class CBuffer
{
public:
    std::function<void(size_t)> BeforeBlockHook;
};
]=])
seam_case(DoorInAnInlineFile maps/Mosaic.inl "maps/Mosaic.inl: test door (mosaic_FailWritesForTests)" [=[
inline void mosaic_FailWritesForTests(bool fail) { (void)fail; }
]=])
seam_case(DoorInAPlugin plugins/Export/Export.cpp "plugins/Export/Export.cpp: test door (Export_SetStarterForTest)" [=[
extern "C" void Export_SetStarterForTest(void* proc) {}
]=])
# Allowed: the one frame of calc/ finds the project for calls by name; tests
# may name anything; a name that only contains "Test", and a callback field
# that is no hook, are no doors.
file(WRITE "${WORK}/AllowedTree/tests/test_Seams.cpp"
  "void SetBudgetForTest(long);\nstd::function<void()> BeforeBlockHook;\n")
file(WRITE "${WORK}/AllowedTree/maps/TestPattern.h"
  "int TestPatternForTile(int);\nstd::function<void(int)> OnTileDone;\n")
seam_case(AllowedTree calc/CalcWrapper.cpp "" [=[
CMapGroup* CalcCallProject(const char* name, CVar* pRval, CVar* pArgs)
{
    return CHostFnFrame(name, pRval, pArgs).Project();
}
CMapGroup* CalcBuiltinProject(const char* fn) { return orvel::Group(fn); }
]=])

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "SeamCheck cases:${failures}")
endif()
message(STATUS "every forbidden edit fails the seam check")
