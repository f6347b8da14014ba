// Headerless height files as map files (RawHeightFile.h): ".r32" with 32-bit
// floats in metres and the option "InvertY", and ".raw" with 16-bit samples
// and the option "Mode". qelInitPlugin creates one generic height-field
// record per extension; the host calls the load and save hooks for them.
//
// A 16-bit save records the fit it used in the record's options "VertScale"
// and "VertOffset" (altitude = sample x VertScale + VertOffset), so that a
// caller learns the real step and base of the file it just wrote; a load
// reads them back (full scale) to restore metres.
//
// The hooks keep no state; they work on the handles the host lends them.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "RawHeightFile.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/VersionInfo.h"
#include "sdk/CqAltitudeRows.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kQualifier = "M4TR";
constexpr int32_t kFlags = qFormat_Load | qFormat_Save;

// Selects the codec for a hook. Both hooks derive it through KindOf from the extension of the
// record the host passes in.
enum class RawKind
{
    R32,
    Raw16,
};

// Setting bit 0x20 maps an ASCII capital to its small letter, for example 'R' (0x52) to 'r'
// (0x72). The loop stops at the end of the shorter text, and the last comparison then demands that
// both have ended, so "r3" does not equal "r32".
bool RhEqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20))
            return false;
    return *a == *b;
}

// Leaves kind untouched when it returns false, so a caller must not use it then.
bool KindOf(qelVar hFormat, RawKind& kind)
{
    CqFormat format;
    const char* ext = format.Attach(hFormat) ? format.GetExt() : nullptr;
    if (!ext)
        return false;
    if (RhEqualNoCase(ext, "r32"))
        kind = RawKind::R32;
    else if (RhEqualNoCase(ext, "raw"))
        kind = RawKind::Raw16;
    else
        return false;
    return true;
}

// A record that cannot be attached, or one without the option, counts as not inverted.
bool InvertYOf(qelVar hFormat)
{
    CqFormat format;
    return format.Attach(hFormat) && format.GetOptionOr("InvertY", false);
}

// Metres is chosen only when the selected text equals kModeMetres exactly. A missing record, a
// missing option or another text falls back to full scale. The texts are therefore part of the
// behaviour: CreateFormats must offer the same constants that are compared here.
rawhf::Raw16Mode ModeOf(qelVar hFormat)
{
    CqFormat format;
    CqComboSel mode;
    CqStr text;
    if (format.Attach(hFormat) && mode.Attach(qlist_GetItemA(format.GetOptionList(), "Mode")) &&
        mode.GetCurSelA(text.GetHandle()) && text.GetText() && std::strcmp(text.GetText(), rawhf::kModeMetres) == 0)
        return rawhf::Raw16Mode::Metres;
    return rawhf::Raw16Mode::FullScale;
}

// The two records are independent: when one cannot be created, the other is still set up.
void CreateFormats()
{
    CqFormat r32;
    if (r32.CreateGeneric(qMapType_HF, "32-bit float RAW", "r32", kQualifier))
    {
        r32.SetFlags(kFlags);
        const bool no = false;
        r32.SetOptionValue("InvertY", qVarID_bool, &no);
    }
    CqFormat raw;
    if (raw.CreateGeneric(qMapType_HF, "16-bit RAW", "raw", kQualifier))
    {
        raw.SetFlags(kFlags);
        CqComboSel mode;
        const qelVar hItem = qlist_CreateItem(raw.GetOptionList(), qVarID_combosel, "Mode");
        // The choices are joined with "|", so neither mode text may contain that character.
        const std::string options = std::string(rawhf::kModeFullScale) + "|" + rawhf::kModeMetres;
        if (mode.Attach(hItem))
            mode.Init(options.c_str(), rawhf::kModeFullScale, 0);
        // Scale 1 and offset 0 are the neutral fit: as long as they stand, a full-scale load turns
        // sample 300 into altitude 300.
        const float one = 1.0f;
        const float zero = 0.0f;
        raw.SetOptionValue("VertScale", qVarID_float, &one);
        raw.SetOptionValue("VertOffset", qVarID_float, &zero);
        const bool no = false;
        raw.SetOptionValue("InvertY", qVarID_bool, &no);
    }
}

bool SaveMap(qelVar hMap, const char* fileName, qelVar hFormat)
{
    static const char* const kCaller = "M4TRio_RawHF::SaveMapFile";
    RawKind kind{};
    if (!KindOf(hFormat, kind))
        return qelReportFailure(kCaller, "unknown raw format");
    if (qmap_GetMapType(hMap) != qMapType_HF)
        return qelReportFailure(kCaller, "unsupported map type " + std::to_string(qmap_GetMapType(hMap)));
    const int32_t width = qmap_GetWidth(hMap);
    const int32_t height = qmap_GetHeight(hMap);
    // This has to come before the buffer is sized, because a negative size cast to size_t would
    // become a huge number.
    if (width < 1 || height < 1)
        return qelReportFailure(kCaller, "map not initialised");
    // Each factor is widened before the product: 50000 x 50000 is 2,500,000,000 and does not fit
    // in int32_t.
    std::vector<float> values(static_cast<size_t>(width) * static_cast<size_t>(height));
    CqAltitudeRange range;
    // Read fills the values and also the range, which the full-scale fit below is computed from.
    if (!CqAltitudeRows::OfMap(hMap).Read(0, height, values.data(), &range))
        return qelReportFailure(kCaller, "cannot read the pixels of the map");
    const bool invert = InvertYOf(hFormat);
    std::string bytes;
    if (kind == RawKind::R32)
        bytes = rawhf::EncodeR32(values, width, height, invert);
    else
    {
        rawhf::SampleFit fit; // metres: scale 1, offset 0
        // With altitudes from -10 to 645.35 the scale is 655.35 / 65535 = 0.01 and the offset -10,
        // so altitude 0 is stored as sample 1000.
        if (ModeOf(hFormat) == rawhf::Raw16Mode::FullScale)
            fit = rawhf::FullScaleFit(range.Min, range.Max);
        bytes = rawhf::EncodeRaw16(values, width, height, invert, fit);
        CqFormat format;
        if (format.Attach(hFormat))
        {
            // In metres mode this writes 1 and 0, which replaces the fit that an earlier
            // full-scale save may have left in the record.
            format.SetOptionValue("VertScale", qVarID_float, &fit.Scale);
            format.SetOptionValue("VertOffset", qVarID_float, &fit.Offset);
        }
    }
    const std::string path = fileName ? fileName : "";
    int error = 0;
    if (path.empty() || !platform::WriteFileReplacing(path, bytes.data(), bytes.size(), true, error))
        return qelReportFailure(kCaller, "cannot write file '" + path + "': " + std::strerror(error));
    return true;
}

bool LoadMap(qelVar hMap, const char* fileName, qelVar hFormat)
{
    static const char* const kCaller = "M4TRio_RawHF::LoadMapFile";
    RawKind kind{};
    if (!KindOf(hFormat, kind))
        return qelReportFailure(kCaller, "unknown raw format");
    const std::string path = fileName ? fileName : "";
    std::string bytes, refusal;
    if (!platform::ReadRegularFile(path, bytes, refusal))
        return qelReportFailure(kCaller, refusal.empty() ? "cannot open file '" + path + "'" : refusal);
    const bool invert = InvertYOf(hFormat);
    std::vector<float> values;
    int32_t side = 0;
    bool ok = false;
    // The file is read and decoded completely before the map is touched, so an unreadable or
    // non-square file leaves the map as it was.
    if (kind == RawKind::R32)
        ok = rawhf::DecodeR32(bytes, invert, values, side);
    else
    {
        rawhf::SampleFit fit;
        CqFormat format;
        // The file itself holds no fit, so the record has to carry the scale and offset the file
        // was saved with. With 0.01 and -10, sample 1000 becomes altitude 0 again. In metres mode
        // fit keeps 1 and 0 and the options are ignored.
        if (ModeOf(hFormat) == rawhf::Raw16Mode::FullScale && format.Attach(hFormat))
        {
            format.GetOptionValue("VertScale", qVarID_float, &fit.Scale);
            format.GetOptionValue("VertOffset", qVarID_float, &fit.Offset);
        }
        ok = rawhf::DecodeRaw16(bytes, invert, fit, values, side);
    }
    if (!ok)
        return qelReportFailure(kCaller, "'" + path + "' does not hold a square of whole samples");
    if (qmap_GetMapType(hMap) != 0)
        qmap_Free(hMap); // best effort: Init replaces the map next
    // The file knows neither a horizontal scale nor a wrap flag, so the new map gets 1.0 and
    // false.
    if (!qmap_Init(hMap, side, side, qMapType_HF, 1.0f, false))
        return qelReportFailure(kCaller, "cannot initialise the map for '" + path + "'");
    if (!CqAltitudeRows::OfMap(hMap).Write(0, side, values.data()))
        return qelReportFailure(kCaller, "cannot write the pixels of the map");
    return true;
}

bool InitPlugin()
{
    CreateFormats();
    return true;
}
} // namespace

// The names hMap, FileName and hFormat in the save and load lines are parameters supplied by the
// macros.
extern "C"
{

    QEL_GUARDED_INIT(M4TRio_RawHF, InitPlugin())

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_RawHF, SaveMap(hMap, FileName, hFormat))

    QEL_GUARDED_LOAD_MAP_FILE(M4TRio_RawHF, LoadMap(hMap, FileName, hFormat))

} // extern "C"
