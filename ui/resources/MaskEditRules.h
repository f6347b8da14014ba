#pragma once
// The mask editor's rules without its windows: how a range pane shows a
// mask range and stores it back, how it checks and corrects what the user
// typed, the weighting check of the land-type selector, the texts of the
// land-type list and the name a mask file is saved under.
#include <cstdint>
#include <string>

struct CMaskRange;

namespace maskedit
{
// The range panes differ in units and limits: altitude and water depth take
// any number; the gradient shows degrees (0..90) of what the mask stores as
// slopes; the salinity is a percentage (0..100).
enum class RangeKind
{
    Plain,
    Gradient,
    Salinity,
};

// What a range pane edits, in its own units.
struct RangeFields
{
    bool MinFlag = false;
    bool MaxFlag = false;
    float Min = 0.0f;
    float Max = 0.0f;
    float MinRamp = 0.0f;
    float MaxRamp = 0.0f;
    float WeightingPercent = 100.0f;
};

// The limit of the Min and Max edits and sliders: 90 (gradient), 100
// (salinity), 0 where there is none.
float RangeLimit(RangeKind kind);

// A gradient in degrees as stored: kept within 0..89.9, since 90 degrees has
// no slope.
float ClampDegrees(float degrees);

void RangeToFields(RangeKind kind, const CMaskRange& range, RangeFields& fields);
void FieldsToRange(RangeKind kind, const RangeFields& fields, CMaskRange& range);

// Checks the fields as OK or a tab change does. Valid: empty. Otherwise the
// message to show, the offending value already corrected in fields (so one
// problem is fixed per check); swapped tells that the limits were swapped.
std::string CheckRangeFields(RangeKind kind, RangeFields& fields, bool* swapped = nullptr);

// The weighting check of the land-type selector: empty, or the message with
// the weighting set to the nearest allowed value.
std::string CheckWeighting(float& percent);

// The flags of a land-type weight entry.
enum : std::uint32_t
{
    LTFLAG_EXACTCLIMATE = 1,
    LTFLAG_EXACTTYPE = 2,
    LTFLAG_MULTIPLY = 4,
};
std::uint32_t LandTypeFlags(bool exactClimate, bool exactType, int mode);

// The four texts of a row of the land-type list.
struct LandTypeRow
{
    std::string Climate, LandType, Value, Mode;
};
LandTypeRow LandTypeRowTexts(const std::string& climate, const std::string& landType, float param,
                             std::uint32_t flags);

// A name as the selector shows it for editing ("*" for an empty name that
// matches all) and as it is stored back.
std::string NameForSelector(const std::string& name, bool exact);
std::string NameFromSelector(const std::string& text, bool exact);

// Which of Edit, Delete, Up and Down the land-type pane enables for the
// selected row (-1: none) of count rows.
struct ListButtons
{
    bool Edit = false, Delete = false, Up = false, Down = false;
};
ListButtons ListButtonsFor(int selected, int count);

// Whether the name ends in ".mask.xml" (any letter case): the dots before
// that belong to the name.
bool IsMaskFileName(const std::string& name);
// The name OK saves a mask under: a mask file name as it is; otherwise the
// name with its last extension (if any) replaced by ".mask.xml".
std::string MaskFileNameForSave(const std::string& name);
} // namespace maskedit
