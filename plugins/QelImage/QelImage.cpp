// Image operations on the project's colour maps, each a registered function
// called as fn(return value, argument list):
//   "QelImage.Overlay", "QelImage.StretchDrape", "QelImage.MakeTransparency"
//   (ImageOverlay.cpp), "QelImage.ScalarProd3", "QelImage.MergeColours",
//   "QelImage.SplitColours" (ColourChannels.cpp), the colour helpers
//   "colour.SetRGB" and "colour.GetR/G/B", and "QelImage.ShowWikiPage".
// The plug-in keeps no state between calls and adds no menu items.
#include "ColourChannels.h"
#include "ImageOverlay.h"
#include "QelImageCall.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

#include <initializer_list>
#include <utility>

M4TR_EMBED_VERSION_RECORD();

namespace
{
// The help page of the image tools.
constexpr const char* kHelpPage = "https://m4tr.example.org/docs/plugins/image-tools/";

struct Colour
{
    uint8_t r, g, b;
};

bool WikiPage()
{
    CqFunc open;
    if (open.GetFunc("application.OpenLink") && open.SetArgText(0, kHelpPage))
        open.Execute();
    return true;
}

// The colour helpers read and write with the host's typed calls and fail
// quietly.
bool SetColour(qelVar hRval, qelVar hArgs)
{
    Colour c{};
    if (!qvar_GetValueEx(qlist_GetItemI(hArgs, 0), qVarID_byte, &c.r) ||
        !qvar_GetValueEx(qlist_GetItemI(hArgs, 1), qVarID_byte, &c.g) ||
        !qvar_GetValueEx(qlist_GetItemI(hArgs, 2), qVarID_byte, &c.b))
        return false;
    return qvar_SetValueEx(hRval, qVarID_colour, &c);
}

bool GetColourByte(qelVar hRval, qelVar hArgs, int index)
{
    uint8_t c[3] = {};
    if (!qvar_GetValueEx(qlist_GetItemI(hArgs, 0), qVarID_colour, c))
        return false;
    return qvar_SetValueEx(hRval, qVarID_byte, &c[index]);
}

bool Register()
{
    const int32_t map = qVarID_hvar;
    const qelFuncSpec table[] = {
        {"QelImage.ShowWikiPage", "ExtWikiPage", qVarID_void, {}},
        {"QelImage.Overlay",
         "ExtOverlay",
         qVarID_bool,
         {{"hMap", map},
          {"hOverlay", map},
          {"xOffset", qVarID_int},
          {"yOffset", qVarID_int},
          {"Flags", qVarID_uint}}},
        {"QelImage.StretchDrape",
         "ExtStretchDrape",
         qVarID_bool,
         {{"hMap", map}, {"hOverlay", map}, {"Flags", qVarID_uint}}},
        {"QelImage.MakeTransparency",
         "ExtMakeTransparency",
         qVarID_bool,
         {{"hMap", map}, {"TransparentColour", qVarID_colour}, {"Flags", qVarID_uint}}},
        {"colour.SetRGB",
         "ExtSetColour",
         qVarID_colour,
         {{"r", qVarID_byte}, {"g", qVarID_byte}, {"b", qVarID_byte}}},
        {"colour.GetR", "ExtGetColourR", qVarID_byte, {{"col", qVarID_colour}}},
        {"colour.GetG", "ExtGetColourG", qVarID_byte, {{"col", qVarID_colour}}},
        {"colour.GetB", "ExtGetColourB", qVarID_byte, {{"col", qVarID_colour}}},
        {"QelImage.ScalarProd3",
         "ExtScalarProd3",
         qVarID_bool,
         {{"hColourMap", map},
          {"hOutputMap", map},
          {"rCoeff", qVarID_float},
          {"gCoeff", qVarID_float},
          {"bCoeff", qVarID_float},
          {"Flags", qVarID_uint}}},
    };
    bool ok = qfunc_LoadAll(table);
    // Merging takes what splitting takes, the colour map, its four component
    // maps and the flags, and then the type of the map it makes.
    ok = qfunc_LoadWithArgs("QelImage.MergeColours", "ExtMergeColours", qVarID_bool,
                            {{"hColourMap", map},
                             {"hMapR", map},
                             {"hMapG", map},
                             {"hMapB", map},
                             {"hMapA", map},
                             {"Flags", qVarID_uint},
                             {"OutputMapType", qVarID_mapid}}) != nullptr &&
         ok;
    ok = qfunc_LoadWithArgs("QelImage.SplitColours", "ExtSplitColours", qVarID_bool,
                            {{"hColourMap", map},
                             {"hMapR", map},
                             {"hMapG", map},
                             {"hMapB", map},
                             {"hMapA", map},
                             {"Flags", qVarID_uint}}) != nullptr &&
         ok;
    if (!ok)
        qelReportError("QelImage::qelInitPlugin error:\r\n - cannot register every function");
    return true;
}
} // namespace

extern "C"
{
    QEL_DECLARE_API_VERSION("2.9.4")

    QEL_EXPORT bool ExtWikiPage(qelVar, qelVar)
    {
        return qelGuard("QelImage.ShowWikiPage", false, [] { return WikiPage(); });
    }
    QEL_EXPORT bool ExtOverlay(qelVar rval, qelVar args)
    {
        return qelGuard("QelImage.Overlay", false, [&] { return qelimage::ExtOverlayBody(rval, args); });
    }
    QEL_EXPORT bool ExtStretchDrape(qelVar rval, qelVar args)
    {
        return qelGuard("QelImage.StretchDrape", false,
                        [&] { return qelimage::ExtStretchDrapeBody(rval, args); });
    }
    QEL_EXPORT bool ExtMakeTransparency(qelVar rval, qelVar args)
    {
        return qelGuard("QelImage.MakeTransparency", false,
                        [&] { return qelimage::ExtMakeTransparencyBody(rval, args); });
    }
    QEL_EXPORT bool ExtSetColour(qelVar rval, qelVar args)
    {
        return qelGuard("colour.SetRGB", false, [&] { return SetColour(rval, args); });
    }
    QEL_EXPORT bool ExtGetColourR(qelVar rval, qelVar args)
    {
        return qelGuard("colour.GetR", false, [&] { return GetColourByte(rval, args, 0); });
    }
    QEL_EXPORT bool ExtGetColourG(qelVar rval, qelVar args)
    {
        return qelGuard("colour.GetG", false, [&] { return GetColourByte(rval, args, 1); });
    }
    QEL_EXPORT bool ExtGetColourB(qelVar rval, qelVar args)
    {
        return qelGuard("colour.GetB", false, [&] { return GetColourByte(rval, args, 2); });
    }
    QEL_EXPORT bool ExtScalarProd3(qelVar rval, qelVar args)
    {
        return qelGuard("QelImage.ScalarProd3", false,
                        [&] { return qelimage::ExtScalarProd3Body(rval, args); });
    }
    QEL_EXPORT bool ExtMergeColours(qelVar rval, qelVar args)
    {
        return qelGuard("QelImage.MergeColours", false,
                        [&] { return qelimage::ExtMergeColoursBody(rval, args); });
    }
    QEL_EXPORT bool ExtSplitColours(qelVar rval, qelVar args)
    {
        return qelGuard("QelImage.SplitColours", false,
                        [&] { return qelimage::ExtSplitColoursBody(rval, args); });
    }

    QEL_GUARDED_INIT(QelImage, Register())
} // extern "C"
