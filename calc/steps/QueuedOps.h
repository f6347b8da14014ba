#pragma once
// Heightfield and map operations that need more arguments than a command
// code carries. The queueing half (user-interface thread) pushes a request
// list onto a named stack in the project's working list and starts the
// calculation thread with the stack's code; the step of that code (the
// calculation thread) takes the newest request off the stack, runs the
// calculation of its slot in the step table (StepCalculations.h) and marks
// the maps the change made stale.
//
// A request names its maps by pointer; a step uses a map only when it is
// still one of the project's maps, so a map freed or replaced meanwhile is
// refused, never touched. A start that is refused takes its request back
// and returns false; the refusal was already shown to the user.
class CMapGroup;
class CMapWrap;

// Stacks and command codes: "Resample" 1001, "Crop" 1002, "HF.Clamp" 202,
// "HF.Scale" 203, "HF.Shift" 204, "HF.Clip" 205, "HF.GradFilter" 206,
// "HF.CurvFilter" 207, "HF.Inflate" 208.
bool MapGroup_ResampleThreaded(CMapGroup& group, CMapWrap* src, CMapWrap* dst, int nxNew, int nyNew,
                               float horizScale, bool fixAllScales);
bool MapGroup_CropThreaded(CMapGroup& group, CMapWrap* src, CMapWrap* dst, int x1, int x2, int y1, int y2);
bool MapGroup_HF_ClampMapThreaded(CMapGroup& group, float minAlt, float maxAlt);
bool MapGroup_HF_ClipMapThreaded(CMapGroup& group, float clipAlt, float setAlt, int clipMode);
bool MapGroup_HF_GradFilterThreaded(CMapGroup& group, float threshold, int nLevels);
bool MapGroup_HF_CurvFilterThreaded(CMapGroup& group, float threshold, int nLevels);
bool MapGroup_HF_InflateThreaded(CMapGroup& group, int nLevels);

// The steps of the codes (calculation thread).
[[nodiscard]] bool MapGroup_HF_ClampMapThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_HF_ScaleMapThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_HF_ShiftMapThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_HF_ClipMapThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_HF_GradFilterThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_HF_CurvFilterThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_HF_InflateThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_ResampleThreadProc(CMapGroup& group);
[[nodiscard]] bool MapGroup_CropThreadProc(CMapGroup& group);

// Registers the steps of the queued operations (202-208, 1001, 1002) with the
// project's command table. Once, at start-up (CALC_RegisterSteps).
[[nodiscard]] bool CALC_RegisterQueuedOpSteps();
// Takes those steps out of the command table again (shutdown, tests).
void CALC_UnregisterQueuedOpSteps();
