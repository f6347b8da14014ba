// The attributes map as an RGB image: the registered functions
//   "calc.AM.ConvToImage.GenArea", "calc.AM.ConvToImage.GenArea2",
//   "calc.AM.ConvToImage.GenMap", "calc.AM.ConvToImage.GenMapEx" and
//   "UI.kvCalc_AM_Image.GenMapUI" (AMImage.cpp), and the menu item
//   Operations > Attributes map > Convert to RGB image.
#include "AMImage.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

#include <initializer_list>
#include <utility>

// Connects the image conversion to the host: on initialisation Register loads a table of functions
// and adds a menu item that runs one of them. Calls from the host enter through guarded exports,
// which pass the return variable and, where needed, the arguments on to the am_image functions.
M4TR_EMBED_VERSION_RECORD();

namespace
{
// Operations menu.
constexpr uint32_t kOperationsMenu = 4;

// A row gives the host name, the export that serves it, the return type and the arguments.
// CalcArea reads its arguments by position and CalcArea2 by name, so changes here must be made
// there too.
bool Register()
{
    const qelFuncSpec table[] = {
        {"calc.AM.ConvToImage.GenArea",
         "ExtCalcArea",
         qVarID_bool,
         {{"hAM", qVarID_hvar},
          {"hAMimg", qVarID_hvar},
          {"x1", qVarID_int},
          {"y1", qVarID_int},
          {"x2", qVarID_int},
          {"y2", qVarID_int},
          {"hProgCount", qVarID_voidptr},
          {"hProgMax", qVarID_voidptr}}},
        {"calc.AM.ConvToImage.GenArea2",
         "ExtCalcArea2",
         qVarID_void,
         {{"TileStateFlag", qVarID_int},
          {"maps", qVarID_varlist},
          {"area", qVarID_varlist},
          {"params", qVarID_varlist},
          {"prog", qVarID_varlist}}},
        {"calc.AM.ConvToImage.GenMap", "ExtGenMap", qVarID_void, {}},
        {"calc.AM.ConvToImage.GenMapEx",
         "ExtGenMapEx",
         qVarID_void,
         {{"hAM", qVarID_hvar}, {"hAMimg", qVarID_hvar}}},
        {"UI.kvCalc_AM_Image.GenMapUI", "ExtGenMapUI", qVarID_void, {}},
    };
    if (!qfunc_LoadAll(table))
        return false;
    // Added after the functions have loaded, because the item refers to one by name.
    qmenu_InsertItem("UI.kvCalc_AM_Image.GenMapUI", "Attributes map.Convert to RGB image", kOperationsMenu,
                     0);
    return true;
}
} // namespace

// C linkage keeps the export names unmangled, so they can match the second column of the table.
extern "C"
{
    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(kvCalc_AM_Image, ExtCalcArea, am_image::CalcArea(rval, args))
    QEL_GUARDED_ENTRY(kvCalc_AM_Image, ExtCalcArea2, am_image::CalcArea2(rval, args))
    QEL_GUARDED_ENTRY(kvCalc_AM_Image, ExtGenMap, am_image::GenMap(rval))
    QEL_GUARDED_ENTRY(kvCalc_AM_Image, ExtGenMapEx, am_image::GenMapEx(rval, args))
    QEL_GUARDED_ENTRY(kvCalc_AM_Image, ExtGenMapUI, am_image::GenMapUI(rval))

    QEL_GUARDED_INIT(kvCalc_AM_Image, Register())
} // extern "C"
