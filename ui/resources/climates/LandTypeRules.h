#pragma once
// The rules of the land-type editor and its parameters pane, kept free of
// the toolkit: number text as the pane reads and shows it, the slider
// mapping, the edit colours, the altitude ramps, the material list and the
// names of copies. Plain functions; any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CClimate;
class CLandType;

namespace landtypes
{
// The refusal of a land-type name that another land type of the climate has.
inline constexpr const char* kNameInUse = "This name is already in use";
inline constexpr const char* kNoneSelected = "[None selected]";
// The coefficient edits show their values times this factor.
inline constexpr float kDisplayFactor = 100.0f;

// Reads a coefficient or altitude text: spaces around it are ignored, a sign
// only first or right after the exponent letter, one point before any
// exponent, one exponent letter right after a digit, digits otherwise.
// Empty text reads as 0. A negative number is refused unless allowed. On
// refusal `value` keeps what it held.
[[nodiscard]] bool ParseValue(const std::string& text, float& value, bool allowNegative);
// The text shown for a value: "0", "%.3e" below 0.001 or from 10000 up in
// magnitude, else "%.3f", "%.2f", "%.1f" or "%.0f" as it grows.
std::string FormatValue(float value);

// Slider position (0..100) of a value in lo..hi, truncated and clamped; and
// the value of a position.
int SliderPosition(float value, float lo, float hi);
float SliderValue(int position, float lo, float hi);

// Colours of a number edit, as 0x00BBGGRR.
struct EditColours
{
    uint32_t Back;
    uint32_t Text;
};
EditColours ColoursFor(bool valid, float value);

// The altitude range as the pane holds it: each limit with its ramp.
struct AltitudeFields
{
    float MinAlt = 0.0f;
    float MinRamp = 0.0f;
    float MaxAlt = 0.0f;
    float MaxRamp = 0.0f;
};
AltitudeFields AltitudesOf(const CLandType& landType);
// MinAlt2/MaxAlt1 take the limits, MinAlt1/MaxAlt2 the limits less/plus
// their ramps.
void StoreAltitudes(const AltitudeFields& fields, CLandType& landType);

// Combo index of a material name in the list shown after "[None selected]":
// the last case-sensitive match plus one, 0 for none.
int MaterialComboIndex(const std::vector<std::string>& materials, const std::string& name);

// "<name>_<n>" for the first n of 2..999 that `inUse` refuses; empty when
// all are taken.
std::string MaterialCopyName(const std::string& source, const std::function<bool(const std::string&)>& inUse);

// Whether renaming the land type from `oldName` to `newName` clashes, in
// any letter case, with another land type of the climate. Keeping the name
// or changing only its case never clashes (the land type may be a working
// copy of one of the climate's own).
[[nodiscard]] bool NameClashes(const CClimate* pClimate, const CLandType* pSelf, const std::string& oldName,
                               const std::string& newName);

// "Land Type Editor", with " - <name>" for a name.
std::string EditorTitle(const std::string& name);
} // namespace landtypes
