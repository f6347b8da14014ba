// Spring map preparation: the Spring layers of the project, team positions,
// the type map, the mini-map, features and metal. Every command is a
// registered function "Spring.M4TRio_Spring.*" with an entry in the
// Extensions menu.
#include <initializer_list>
#include <utility>

#include "SpringPlugin.h"
#include "platform/VersionInfo.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
using namespace spring;

const char* const kTutorialPage = "https://m4tr.example.org/help/spring/tutorial/";
const char* const kWikiPage = "https://m4tr.example.org/help/M4TRio_Spring/";

// Bridges the host's argument list to GetOrCreateSpringMap. The three arguments are looked up by
// name, and the call fails before touching the project when the list or one of them is missing.
bool GetOrCreateSpringMapCall(qelVar hRval, qelVar hArgs)
{
    std::string name;
    int32_t mapType = 0, ratio = 0;
    if (!hArgs || !GetTextItem(hArgs, "MapName", name) || !GetValueItem(hArgs, "MapTypeID", qVarID_int, &mapType) ||
        !GetValueItem(hArgs, "SizeRatio", qVarID_int, &ratio))
        return false;
    qelVar hMap = GetOrCreateSpringMap(name.c_str(), mapType, ratio);
    if (!hMap)
        return false;
    qmap_SetFlag(hMap, kMapFlagReady, true);
    // The result is the map's handle. Without a place to put it the call reports failure, although
    // the map exists and carries its flag by then.
    return hRval && qvar_SetValueEx(hRval, qVarID_hvar, &hMap);
}

struct Command
{
    // RegisterAll compares this text to find the rows it treats specially, so a renamed command
    // must be renamed there too.
    const char* Name;
    // Must equal the name of an entry in the extern "C" block below. The compiler does not compare
    // the two, so a new row needs its entry, under the same #if where there is one.
    const char* Export;
    const char* Menu; // null: no Extensions menu entry of its own
};

// In the order they are registered; the menu entries follow their own order.
const Command kCommands[] = {
    {"Spring.M4TRio_Spring.ImportSpringMapUI", "ExtImportSpringMapUI", "Spring.Import.Spring map file (SD7/SMF)"},
    {"Spring.M4TRio_Spring.ImportMetalUI", "ExtImportMetalUI", "Spring.Import.Metal map"},
#if M4TR_SPRING_WITH_DIALOGS
    {"Spring.M4TRio_Spring.MetalManagerUI", "ExtMetalManager", "Spring.Settings.Metal patches"},
    {"Spring.M4TRio_Spring.FeatureManagerUI", "ExtFeatureManager", "Spring.Settings.Custom features"},
#endif
    {"Spring.M4TRio_Spring.CreateSpringMaps", "ExtCreateSpringMaps", "Spring.Allocate Spring maps"},
    {"Spring.M4TRio_Spring.CalcTeamPos", "ExtCalcTeamPos", "Spring.Calculations.Team positions"},
    {"Spring.M4TRio_Spring.CalcTypeMap", "ExtCalcTypeMap", "Spring.Calculations.Type map"},
    {"Spring.M4TRio_Spring.ApplyMetalPatches", "ExtApplyMetalPatches", "Spring.Calculations.Metal patches"},
    {"Spring.M4TRio_Spring.CalcMiniMap", "ExtCalcMiniMap", "Spring.Calculations.Texture mini-map"},
    {"Spring.M4TRio_Spring.CalcFeatureList", "ExtCalcFeatureList", "Spring.Calculations.Feature list"},
    {"Spring.M4TRio_Spring.EditFeatureList", "ExtEditFeatureList",
     "Spring.Finalising your map.Edit feature list (optional)"},
    {"Spring.M4TRio_Spring.ExportAllUI", "ExtExportAllUI", "Spring.Export to SD7 archive"},
    {"Spring.M4TRio_Spring.ShowTutorial", "ExtTutorial", "Spring.Help.Tutorial (on-line)"},
    {"Spring.M4TRio_Spring.ShowWikiPage", "ExtWikiPage", "Spring.Help.About"},
};

// The functions first, then the menu; a name the host refuses fails the
// start before any menu entry is made (the kit's start rule).
bool RegisterAll()
{
    // These commands take no arguments and return nothing to a caller. The loop ends at the first
    // refusal.
    for (const Command& c : kCommands)
        if (!qfunc_Load(c.Name, c.Export, qVarID_void, nullptr))
            return false;
    // These two are meant for callers with arguments, so they stand outside the table and get no
    // menu entry. The names and types given here have to match what the handlers read, e.g.
    // "SizeRatio" as an int in GetOrCreateSpringMapCall.
    if (!qfunc_LoadWithArgs(
            "Spring.M4TRio_Spring.GetOrCreateSpringMap", "ExtGetOrCreateSpringMap", qVarID_hvar,
            {{"MapName", qVarID_string}, {"MapTypeID", qVarID_int}, {"SizeRatio", qVarID_int}}) ||
        !qfunc_LoadWithArgs("Spring.M4TRio_Spring.ExportTDF", "ExtExportTDF", qVarID_bool,
                            {{"FeatureName", qVarID_string}, {"FileName", qVarID_string}}))
        return false;

    // The target is a function named by text and not registered by this plug-in. Results of the
    // menu calls are ignored, so from here on nothing makes the start fail.
    qmenu_InsertItem("Spring.kvSpringWizard.ToggleWnd", "Spring.Spring Mapping Wizard", 1, 0);
    bool smdInserted = false;
    for (const Command& c : kCommands)
    {
        // Compared as std::string, because == on two char pointers would compare addresses and not
        // the text.
        if (std::string(c.Name) == "Spring.M4TRio_Spring.ImportSpringMapUI")
        {
            qmenu_InsertItem(c.Name, c.Menu, 1, 0);
            // The import command gets a second entry outside the Spring menu. The continue then
            // skips the general insert at the end of the loop, which would add the first entry
            // twice.
            qmenu_InsertItem(c.Name, "Import Spring map file (SD7/SMF)", 2, 0);
            continue;
        }
        // The outside settings editor of the SMD file comes before the
        // finishing steps.
        if (!smdInserted && std::string(c.Name) == "Spring.M4TRio_Spring.EditFeatureList")
        {
            // Runs in the pass of EditFeatureList, ahead of that command's own insert below, so
            // the SMD entry is made first. Moving the EditFeatureList row in the table moves this
            // entry with it.
            qmenu_InsertItem("Spring.M4TRio_SMD.EditorUI", "Spring.Finalising your map.Prepare SMD settings",
                                   1, 0);
            smdInserted = true;
        }
        qmenu_InsertItem(c.Name, c.Menu, 1, 0);
    }
    return true;
}
} // namespace

// C linkage keeps the entry names unmangled, so they can be found by the Export texts of the
// table.
extern "C"
{
    // Each guarded entry wraps an expression that gives a bool. Where the work itself yields no
    // result to report, a comma expression ends in true. ExtFeatureManager calls
    // UpdateFeatureIndexNames after the dialog has closed, whether by OK or Cancel.
    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_INIT(M4TRio_Spring, RegisterAll())

    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtImportSpringMapUI, ImportSpringMapUI())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtExportAllUI, ExportAllUI())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtImportMetalUI, ImportMetalUI())

#if M4TR_SPRING_WITH_DIALOGS
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtMetalManager, (RunMetalDialog(), true))
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtFeatureManager,
                      (RunFeatureManager(), UpdateFeatureIndexNames(), true))
#endif

    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtCreateSpringMaps, CreateSpringMaps())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtCalcTeamPos, CalcTeamPos())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtCalcTypeMap, CalcTypeMap())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtApplyMetalPatches, ApplyMetalPatches())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtCalcMiniMap, CalcMiniMap())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtCalcFeatureList, CalcFeatureList())
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtEditFeatureList, EditFeatureList())

    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtTutorial, (OpenInDefaultApp(kTutorialPage), true))
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtWikiPage, (OpenInDefaultApp(kWikiPage), true))
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtGetOrCreateSpringMap, GetOrCreateSpringMapCall(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Spring, ExtExportTDF, ExportTDF(rval, args))
} // extern "C"
