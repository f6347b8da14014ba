// The design inflation, registered as "calc.HF.DesignInflateEx" (return
// bool; arguments HF_in_DM int, Flags uint, pOptions handle of a variable
// list or null). The host's design-inflate commands call it by name; it finds
// the project's maps itself.
//
// 1. The project's design map "DM" must be ready. HF_in_DM, the height-field
//    pixels per design-map pixel, must be 16, 32, 64 or 128.
// 2. The design map's altitudes become a coarse height field of the design
//    map's size, horizontal scale HF_in_DM x "HF.HorizScale", the design
//    map's wrap flag.
// 3. "calc.HF.Inflate" enlarges it by log2(HF_in_DM) levels in memory; with
//    Flags bit 1 "calc.HF.InflateMosaic" writes it as the project's "HF", a
//    file mosaic "<project folder>/HF/<project name>_HF" with tiles of
//    "HF.MosaicSize" (512 when unset) in the active height-field format. A
//    project without a file cannot hold such a mosaic.
// 4. The design-map passes run in this order: mountain, plateau, volcano,
//    file overlay, peak, terrace, thermal, channel.
// 5. With Flags bit 0 only the rectangle SelArea of pOptions (design-map
//    pixels, rect32, corners inclusive) is inflated, with one design-map
//    pixel of margin, in a map of its own; then the rectangle's pixels are
//    written into the existing "HF", which must have the design map's size
//    times HF_in_DM. The pixels outside keep their values.
// 6. On success "HF" is ready and modified, "WM", "WS", "AM", "TN", "LM" and
//    "TX" are invalid where present, and the op flag "GenHF" is set with the
//    ops after it cleared.
//
// Parameters, each overridable by the pOptions item of that name:
//   FractalFactor                1.0   inflation displacement
//   ThermalPass.LevelMultiplier  1     levels = (erosion - offset) x multiplier
//   ThermalPass.LevelOffset      0
//   ThermalPass.MaxLength        5     slide steps
//   ThermalPass.LossFraction     0.1
//   ThermalPass.GradThreshold    1.5   talus slope (rise over run)
//   ChannelPass.LevelMultiplier  1     levels = (erosion + offset) x multiplier
//   ChannelPass.LevelOffset      0
//   ChannelPass.MinLength        1     steps before a path erodes
//   ChannelPass.MaxLength        5     steps per path
//   ChannelPass.DeltaHF          0.05
//   ChannelPass.MemDecay         0.3
//   ChannelPass.BlurDir          true
//
// Any failure is reported and gives false; temporary maps go with it. An
// in-memory "HF" is replaced only after everything succeeded; a mosaic "HF"
// is rebuilt in place, so a failure after its inflation began leaves it as
// far as it got.
#include "DesignInflate.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool DesignInflateEx(qelVar rval, qelVar args)
{
    CqVar result;
    if (!result.Attach(rval))
        return qelReportFailure("calc.HF.DesignInflateEx", "invalid rval handle");
    bool done = false;
    if (!result.SetValueEx(qVarID_bool, &done))
        return qelReportFailure("calc.HF.DesignInflateEx", "rval is not a bool");
    design_inflate::Request request;
    done = design_inflate::ReadRequest(args, request) && design_inflate::DesignInflate(request);
    return result.SetValueEx(qVarID_bool, &done);
}

bool Register()
{
    return qfunc_LoadWithArgs(
               "calc.HF.DesignInflateEx", "DesignInflate_DesignInflateEx", qVarID_bool,
               {{"HF_in_DM", qVarID_int}, {"Flags", qVarID_uint}, {"pOptions", qVarID_hvar}}) != nullptr;
}
} // namespace

extern "C"
{

    QEL_GUARDED_ENTRY(M4TRcalc_DesignInflate, DesignInflate_DesignInflateEx, DesignInflateEx(rval, args))

    QEL_GUARDED_INIT(M4TRcalc_DesignInflate, Register())

    void qelShutdown(void) {}

} // extern "C"
