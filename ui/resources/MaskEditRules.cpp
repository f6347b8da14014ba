/*
 * Converts mask range settings between the stored form and the form shown in the edit fields,
 * checks what the user typed, and builds the texts and button states of the lists. Gradients are
 * stored as slopes but edited in degrees, so RangeToFields and FieldsToRange convert their limits
 * and ramps, while the other kinds pass through unchanged. CheckRangeFields reports one problem at
 * a time and corrects the fields in place, so that a repeated check moves on to the next one. The
 * functions keep no state and open no windows.
 */
#include "ui/resources/MaskEditRules.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "app/CMaskRange.h"
#include "base/TextUtils.h"

namespace maskedit
{
namespace
{
// The masks written so far were converted with this value; the full
// precision would shift every stored gradient a little.
constexpr double kPi = 3.14159;

// A slope is height over distance, so 1 gives about 45 degrees.
double ToDegrees(double slope)
{
    return std::atan(slope) / kPi * 180.0;
}

// Clamps first, because the tangent grows without bound towards 90 degrees and is negative below
// 0.
double ToSlope(float degrees)
{
    return std::tan(static_cast<double>(ClampDegrees(degrees)) / 180.0 * kPi);
}

// "Invalid parameter: " and the parts of the problem.
std::string Invalid(std::initializer_list<std::string_view> parts)
{
    std::string text = "Invalid parameter: ";
    for (std::string_view part : parts)
        text.append(part);
    return text;
}
} // namespace

// The upper limit of a value; for a plain range 0 means that there is none, and CheckRangeFields
// does not compare against it.
float RangeLimit(RangeKind kind)
{
    switch (kind)
    {
    case RangeKind::Gradient:
        return 90.0f;
    case RangeKind::Salinity:
        return 100.0f;
    case RangeKind::Plain:
        break;
    }
    return 0.0f;
}

// Stops at 89.9 although CheckRangeFields accepts up to 90, so a limit typed as 90 is stored as
// the slope of 89.9 degrees.
float ClampDegrees(float degrees)
{
    if (degrees > 89.9f)
        return 89.9f;
    if (degrees < 0.0f)
        return 0.0f;
    return degrees;
}

namespace
{
// The fields that stand as the range holds them, as pairs (field, range's)
// handed to f; the limits and ramps only where they are not slopes.
template <typename Fields, typename Range, typename F>
void EachPlainField(RangeKind kind, Fields& fields, Range& range, F f)
{
    // One list of pairs serves both directions: the callers pass a function that copies one way or
    // the other, so a field added here is both loaded and stored.
    f(fields.MinFlag, range.MinFlag);
    f(fields.MaxFlag, range.MaxFlag);
    if (kind == RangeKind::Gradient)
        return;
    f(fields.Min, range.Min);
    f(fields.Max, range.Max);
    f(fields.MinRamp, range.MinBevel);
    f(fields.MaxRamp, range.MaxBevel);
}
} // namespace

// A ramp in degrees cannot be converted from the bevel alone, because the tangent is not linear.
// The far end of the ramp is converted and the difference taken: Max 1 with MaxBevel 0.5 gives 45
// degrees and 45 - 26.57 = 18.43 degrees of ramp. The maximum's ramp runs downwards, the minimum's
// upwards.
void RangeToFields(RangeKind kind, const CMaskRange& range, RangeFields& fields)
{
    EachPlainField(kind, fields, range, [](auto& field, const auto& value) { field = value; });
    fields.WeightingPercent = range.Weighting * 100.0f;
    if (kind != RangeKind::Gradient)
        return;
    const double max = ToDegrees(range.Max);
    const double min = ToDegrees(range.Min);
    fields.Max = static_cast<float>(max);
    fields.MaxRamp = static_cast<float>(max - ToDegrees(static_cast<double>(range.Max) - range.MaxBevel));
    fields.Min = static_cast<float>(min);
    fields.MinRamp = static_cast<float>(ToDegrees(static_cast<double>(range.Min) + range.MinBevel) - min);
}

void FieldsToRange(RangeKind kind, const RangeFields& fields, CMaskRange& range)
{
    EachPlainField(kind, fields, range, [](const auto& field, auto& value) { value = field; });
    range.Weighting = fields.WeightingPercent / 100.0f;
    if (kind != RangeKind::Gradient)
        return;
    const double max = ToSlope(fields.Max);
    const double min = ToSlope(fields.Min);
    range.Max = static_cast<float>(max);
    range.MaxBevel = static_cast<float>(max - ToSlope(fields.Max - fields.MaxRamp));
    range.Min = static_cast<float>(min);
    range.MinBevel = static_cast<float>(ToSlope(fields.Min + fields.MinRamp) - min);
}

// Returns an empty text when all is well, otherwise the first problem, with the field at fault
// already corrected in f. Later checks have not run by then, so the caller has to check again
// before it relies on the fields. A limit whose flag is off is not checked, and the comparisons
// between both limits need both flags.
std::string CheckRangeFields(RangeKind kind, RangeFields& f, bool* swapped)
{
    if (swapped)
        *swapped = false;
    const std::string weighting = CheckWeighting(f.WeightingPercent);
    if (!weighting.empty())
        return Invalid({weighting});

    const float limit = RangeLimit(kind);
    const std::string limitText = std::to_string(static_cast<int>(limit));
    // One limit's checks: its value within 0..limit (gradient, salinity),
    // then its ramp not negative.
    const auto checkLimit = [&](const char* which, float& value, const char* rampName, float& ramp) -> std::string
    {
        if (kind != RangeKind::Plain)
        {
            if (value < 0.0f)
            {
                value = 0.0f;
                return Invalid({which, " must be 0 or greater!"});
            }
            if (value > limit)
            {
                value = limit;
                return Invalid({which, " must be ", limitText, " or smaller!"});
            }
        }
        if (ramp < 0.0f)
        {
            ramp = 0.0f;
            return Invalid({rampName, " must be 0 or greater!"});
        }
        return {};
    };
    if (f.MinFlag)
    {
        std::string message = checkLimit("Minimum", f.Min, "MinRamp", f.MinRamp);
        if (!message.empty())
            return message;
    }
    if (f.MaxFlag)
    {
        std::string message = checkLimit("Maximum", f.Max, "MaxRamp", f.MaxRamp);
        if (!message.empty())
            return message;
    }
    if (!f.MinFlag || !f.MaxFlag)
        return {};
    if (f.Min > f.Max)
    {
        std::swap(f.Min, f.Max);
        // Each ramp belongs to its limit's value and moves along with it. The overlap is not
        // checked in this pass.
        std::swap(f.MinRamp, f.MaxRamp);
        if (swapped)
            *swapped = true;
        return Invalid({"Maximum must be greater than minimum!"});
    }
    const float span = f.Max - f.Min;
    if (f.MinRamp + f.MaxRamp > span)
    {
        // With equal limits there is no room for a ramp, and scaling has nothing to share out.
        if (span <= 0.0f)
            f.MinRamp = f.MaxRamp = 0.0f;
        else
        {
            // Shrinks both ramps in proportion until they just meet: limits 10 and 30 with ramps
            // 30 and 10 give 20 / 40 = 0.5, so the ramps become 15 and 5.
            const float scale = span / (f.MinRamp + f.MaxRamp);
            f.MinRamp *= scale;
            f.MaxRamp *= scale;
        }
        return Invalid({"Minimum and maximum ramps overlap!"});
    }
    return {};
}

// Also used by CheckRangeFields, which puts its own prefix before the text. The value is pulled
// back to the nearer end of 0..100 when a message is returned.
std::string CheckWeighting(float& percent)
{
    if (percent < 0.0f)
    {
        percent = 0.0f;
        return "Weighting must be 0 or greater!";
    }
    if (percent > 100.0f)
    {
        percent = 100.0f;
        return "Weighting must be 100 or lower!";
    }
    return {};
}

// Only mode 1 sets the multiply flag; any other mode means replace.
std::uint32_t LandTypeFlags(bool exactClimate, bool exactType, int mode)
{
    return (exactClimate ? LTFLAG_EXACTCLIMATE : 0u) | (exactType ? LTFLAG_EXACTTYPE : 0u) |
           (mode == 1 ? LTFLAG_MULTIPLY : 0u);
}

// A star after a name marks that it need not match exactly. The value is a fraction shown as a
// whole percentage, so 0.25 becomes "25%".
LandTypeRow LandTypeRowTexts(const std::string& climate, const std::string& landType, float param,
                             std::uint32_t flags)
{
    LandTypeRow row;
    row.Climate = (flags & LTFLAG_EXACTCLIMATE) ? climate : climate + "*";
    row.LandType = (flags & LTFLAG_EXACTTYPE) ? landType : landType + "*";
    char value[64];
    std::snprintf(value, sizeof(value), "%.0f%%", static_cast<double>(param) * 100.0);
    row.Value = value;
    // The list has always spelt it so.
    row.Mode = (flags & LTFLAG_MULTIPLY) ? "Multply" : "Replace";
    return row;
}

// A name that need not match exactly may be empty, and the selector shows that as "*".
// NameFromSelector turns it back; with exact set, both leave the text alone.
std::string NameForSelector(const std::string& name, bool exact)
{
    return !exact && name.empty() ? std::string("*") : name;
}

std::string NameFromSelector(const std::string& text, bool exact)
{
    return !exact && text == "*" ? std::string() : text;
}

// With no valid selection the buttons keep their defaults. In a list of 3, row 0 can go down but
// not up, and row 2 the reverse.
ListButtons ListButtonsFor(int selected, int count)
{
    ListButtons buttons;
    if (selected < 0 || selected >= count)
        return buttons;
    buttons.Edit = buttons.Delete = true;
    buttons.Up = selected > 0;
    buttons.Down = selected < count - 1;
    return buttons;
}

bool IsMaskFileName(const std::string& name)
{
    static const std::string kEnding = ".mask.xml";
    // The sizes are unsigned, so without this test the subtraction below would wrap around for a
    // short name.
    if (name.size() < kEnding.size())
        return false;
    return EqualNoCase(std::string_view(name).substr(name.size() - kEnding.size()), kEnding);
}

// Replaces the last extension by the mask ending: "rock.xml" becomes "rock.mask.xml", and a name
// that already has the ending is kept.
std::string MaskFileNameForSave(const std::string& name)
{
    if (IsMaskFileName(name))
        return name;
    // Only the file-name part has an extension; a dot in a folder is none.
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    // The dot must come after the first character of the file name. In "dir.v1/rock" it lies in
    // the folder, and in ".rock" it starts the name, so both keep their whole text and only gain
    // the ending.
    const std::string stem = dot != std::string::npos && dot > fileStart ? name.substr(0, dot) : name;
    return stem + ".mask.xml";
}
} // namespace maskedit
