#pragma once
// How the design-map scheme dialog edits one scheme: the layers the tree
// shows, the scheme ids each offers, the group layers Roughness and Special
// terrain types that stand for their children, colours, flags and modes.
// Plain functions over a CSchemeDM: no window needed.
#include <string>
#include <vector>

#include "vars/DisplaySchemes.h"

enum : int
{
    SCHEMEID_NONE = 0,
    SCHEMEID_CONSTANT = 1,
    SCHEMEID_LINEAR = 2,
    SCHEMEID_RAMPED = 3,
    SCHEMEID_GREYSCALE = 20,
    SCHEMEID_THERMAL = 21,
    SCHEMEID_ARCTIC = 22,
    SCHEMEID_NEBULA = 23,
    SCHEMEID_OVERLAY = 40,
    SCHEMEID_COLOUROVERLAY = 41,
    SCHEMEID_MIXED = 60,
};
// The overlay mode of a group whose children differ, and of a layer without one.
constexpr int SCHEMEMODE_CHILDREN = 3;
constexpr int SCHEMEMODE_NONE = -1;

// The layer a tree text names (compared with case), -1 for none; Crater has no text.
int SchemeDM_LayerOfText(const std::string& text);
// The tree text of a layer ("" for Crater).
const char* SchemeDM_LayerText(int layer);
// The tree, top down: each entry is a layer and its parent layer (-1 at the root).
struct SchemeTreeEntry
{
    int Layer;
    int Parent;
};
const std::vector<SchemeTreeEntry>& SchemeDM_TreeOrder();

// The scheme ids the layer offers now, in list order (60 while a group's children differ).
std::vector<int> SchemeDM_OfferedIDs(const CSchemeDM& scheme, int layer);
// The list text of an id on that layer.
std::string SchemeDM_IDText(int id, int layer);
// Whether the id shows the layer's colour on the sliders.
bool SchemeDM_IsColourScheme(int layer, int id);

// Group values: Roughness from Peak and Fractal (scheme, mean colour, mode);
// Special terrain types from its children (all six, or without Crater).
void SchemeDM_UpdateRoughness(CSchemeDM& scheme);
void SchemeDM_UpdateSpecial(CSchemeDM& scheme, bool withCrater);
void SchemeDM_ComputeGroups(CSchemeDM& scheme);

// Choosing a scheme id for a layer, with what it does to the layer's group,
// children and (for the Altitude ramps) colour and log flag.
void SchemeDM_SetLayerScheme(CSchemeDM& scheme, int layer, int id);
// A colour released on the sliders. False when the layer keeps no colour
// (the sliders go back to 0). A layer whose scheme does not take a colour is
// switched to one that does.
bool SchemeDM_ApplyColour(CSchemeDM& scheme, int layer, int r, int g, int b);

enum class CheckTri
{
    Off,
    On,
    Mixed,
};
struct SchemeCheck
{
    bool Active = false;
    CheckTri Value = CheckTri::Off;
};
SchemeCheck SchemeDM_LogCheck(const CSchemeDM& scheme, int layer);
SchemeCheck SchemeDM_TextCheck(const CSchemeDM& scheme, int layer);
// Store a check box; false (nothing stored) while it is inactive.
bool SchemeDM_SetLog(CSchemeDM& scheme, int layer, bool on);
bool SchemeDM_SetText(CSchemeDM& scheme, int layer, bool on);

// The layer's mode as the field shows it (SCHEMEMODE_NONE for the special terrain types).
int SchemeDM_Mode(const CSchemeDM& scheme, int layer);
std::string SchemeDM_ModeText(int mode);
// A click on the mode field: Addition, Subtraction, Exclusive, then Addition
// again (any other mode goes to Addition). False for a layer without a mode.
bool SchemeDM_StepMode(CSchemeDM& scheme, int layer);

// Shown in bold: the layer is drawn or shows its text.
bool SchemeDM_IsBold(const CSchemeDM& scheme, int layer);
