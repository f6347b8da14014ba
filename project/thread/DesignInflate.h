#pragma once
// The design inflation: the project's design map "DM" becomes its height
// field "HF". The work is done by the registered function
// "calc.HF.DesignInflateEx", which a plug-in provides when installed; these
// entry points only prepare its arguments, call it by name and time it.
//
// Arguments given to it (a copy of its own prototype list, items set by
// name): HF_in_DM (int) height-field pixels per design-map pixel, Flags
// (uint; bit 0: only the rectangle SelArea of pOptions, bit 1: the height
// field is a mosaic) and, from the calculation-thread form only, pOptions (a
// handle to a list that holds SelArea when bit 0 is set). A missing provider
// fails without a report of ours: the caller's step reports the failure.
class CMapGroup;
class CVarList;

// HF_in_DM 16, 32, 64 or 128; Flags bit 1 from "HF.MosaicFlag". A provider
// that returns false is reported here.
[[nodiscard]] bool calc_HF_DesignInflate16();
[[nodiscard]] bool calc_HF_DesignInflate32();
[[nodiscard]] bool calc_HF_DesignInflate64();
[[nodiscard]] bool calc_HF_DesignInflate128();

// The step of command code 209. The request holds HF_in_DM, Flags and, with
// Flags bit 0, SelArea (a rect32 on the design map); missing numbers count
// as 0. Reports nothing of its own.
[[nodiscard]] bool MapGroup_HF_DesignInflateThreadProc(CMapGroup& group, CVarList* pRequest);
