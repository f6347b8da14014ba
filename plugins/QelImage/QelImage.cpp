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
    // Merging takes what splitting takes, the colour map, its four component
    // maps and the flags, and then the type of the map it makes.
    return qfunc_LoadAll(table) &&
           qfunc_LoadWithArgs("QelImage.MergeColours", "ExtMergeColours", qVarID_bool,
                              {{"hColourMap", map},
                               {"hMapR", map},
                               {"hMapG", map},
                               {"hMapB", map},
                               {"hMapA", map},
                               {"Flags", qVarID_uint},
                               {"OutputMapType", qVarID_mapid}}) != nullptr &&
           qfunc_LoadWithArgs("QelImage.SplitColours", "ExtSplitColours", qVarID_bool,
                              {{"hColourMap", map},
                               {"hMapR", map},
                               {"hMapG", map},
                               {"hMapB", map},
                               {"hMapA", map},
                               {"Flags", qVarID_uint}}) != nullptr;
}
} // namespace

extern "C"
{
    QEL_DECLARE_API_VERSION("2.9.4")

    QEL_GUARDED_ENTRY(QelImage, ExtWikiPage, WikiPage())
    QEL_GUARDED_ENTRY(QelImage, ExtOverlay, qelimage::ExtOverlayBody(rval, args))
    QEL_GUARDED_ENTRY(QelImage, ExtStretchDrape, qelimage::ExtStretchDrapeBody(rval, args))
    QEL_GUARDED_ENTRY(QelImage, ExtMakeTransparency, qelimage::ExtMakeTransparencyBody(rval, args))
    QEL_GUARDED_ENTRY(QelImage, ExtSetColour, SetColour(rval, args))
    QEL_GUARDED_ENTRY(QelImage, ExtGetColourR, GetColourByte(rval, args, 0))
    QEL_GUARDED_ENTRY(QelImage, ExtGetColourG, GetColourByte(rval, args, 1))
    QEL_GUARDED_ENTRY(QelImage, ExtGetColourB, GetColourByte(rval, args, 2))
    QEL_GUARDED_ENTRY(QelImage, ExtScalarProd3, qelimage::ExtScalarProd3Body(rval, args))
    QEL_GUARDED_ENTRY(QelImage, ExtMergeColours, qelimage::ExtMergeColoursBody(rval, args))
    QEL_GUARDED_ENTRY(QelImage, ExtSplitColours, qelimage::ExtSplitColoursBody(rval, args))

    QEL_GUARDED_INIT(QelImage, Register())
} // extern "C"
