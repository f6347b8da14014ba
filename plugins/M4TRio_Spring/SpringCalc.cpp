// Team positions, the type map, the mini-map and the feature list.
#include <cstdio>

#include "SpringPlugin.h"

#include "sdk/qelFormat.h"

namespace spring
{
namespace
{
// Pixels are read into room for the largest pixel of any map type.
struct PixelBuffer
{
    // The zero fill matters as much as the size: CalcMiniMap ignores a failed sample and writes
    // the buffer anyway, so that pixel comes out as zeros instead of stray memory.
    alignas(8) std::uint8_t Bytes[64] = {};
};

// A progress window of the host, shown while the object lives; the bar is
// moved every few thousand steps.
class CalcProgress
{
  public:
    // When the window cannot be created, the title and the show call are skipped and the
    // calculation still runs; progress is a courtesy, not a condition.
    CalcProgress(const char* title, int64_t total) : m_Total(total)
    {
        if (m_Box.Create())
        {
            qprogbox_SetTitle(m_Box.GetHandle(), title);
            m_Box.ShowWnd(5);
        }
    }
    // Call it once per finished pixel. The second test makes the bar reach its end when the total
    // is no multiple of 4096: a total of 5000 updates the bar at 4096 and again at 5000.
    void Step()
    {
        if (++m_Done % 4096 == 0 || m_Done == m_Total)
            (void)qprogbox_SetProgress(m_Box.GetHandle(), m_Done, m_Total); // progress only: no Cancel here
    }

  private:
    CqProgBox m_Box;
    int64_t m_Total;
    int64_t m_Done = 0;
};
} // namespace

// Rebuilds the project's "Spring.SMD.Teams" list from the pixels of the "Spring-StartPoints" map.
// A result of true means the scan ran to its end, even if it found nothing; the
// "Spring_GenTeamPos" flag tells whether there are positions to use.
bool CalcTeamPos()
{
    const char* op = "M4TRio_Spring::ExtCalcTeamPos";
    qelVar hMap = qproj_GetMap("Spring-StartPoints");
    if (!hMap)
        return qelReportFailure(op, "cannot get 'Spring-StartPoints' map");
    CqList settings, teams;
    if (!settings.Attach(qproj_GetSettingsList()) ||
        !teams.Attach(settings.GetOrCreateItem(qVarID_varlist, "Spring.SMD.Teams")))
        return false;
    // The list is refilled from nothing, so a second run does not add the same teams again.
    teams.DelAll();
    CqMap map;
    if (!map.Attach(hMap))
        return false;
    std::vector<TeamPos> found;
    // ScanStartPoints gets at the map only through this reader. A false from the reader stands for
    // a pixel that could not be read, and a failed scan is reported below as a pixel error.
    const bool scanned = ScanStartPoints(map.GetWidth(), map.GetHeight(),
                                         [&](int x, int y, std::uint8_t& v)
                                         {
                                             PixelBuffer pixel;
                                             if (!map.GetPixel(x, y, pixel.Bytes))
                                                 return false;
                                             v = pixel.Bytes[0];
                                             return true;
                                         },
                                         found);
    if (!scanned)
    {
        qelReportFailure(op, "cannot get map pixel.");
        teams.DelAll();
        SetOpFlag("Spring_GenTeamPos", false);
        // The positions were not made: the caller learns it from the result.
        return qelReportFailure(op, "calculation aborted following errors.");
    }
    // Counts the entries that were made, not the positions found. One entry that fails is logged
    // and skipped: with five positions and one failure, the message speaks of 4 and the step still
    // counts as done.
    int count = 0;
    for (const TeamPos& p : found)
    {
        qelVar hTeam = teams.CreateItem(qVarID_varlist, nullptr);
        if (!hTeam || !SetValueItem(hTeam, "xpos", qVarID_int, &p.X) ||
            !SetValueItem(hTeam, "ypos", qVarID_int, &p.Y))
        {
            qelReportFailure(op, "create team entry.");
            continue;
        }
        ++count;
    }
    if (count == 0)
    {
        // A map without start points is a valid outcome, so the result is true, but the flag is
        // cleared because there are no positions to go on with.
        SetOpFlag("Spring_GenTeamPos", false);
        SpringShow("No teams starting points were found.", kMB_ICONWARNING);
        return true;
    }
    SetOpFlag("Spring_GenTeamPos", true);
    SpringShow(qelFormat("%d team starting points were found.", count), kMB_ICONINFORMATION);
    return true;
}

// Turns the 16-bit codes of the attributes map into a byte map of type indices, then describes
// each index in "Spring.TypeList". The link between the two is walk.CodeOfType, where position t
// holds the attributes code that pixel value t stands for.
bool CalcTypeMap()
{
    const char* op = "M4TRio_Spring::ExtCalcTypeMap";
    bool done = false;
    // If the map is empty the user has already seen a box, so done is true and the caller sees no
    // failure; if there is no such map, done carries the reported failure.
    const qelVar hAM = SpringInputMap(op, "AM", "attributes map",
                                      {"The attributes map is not initialised!", kMB_ICONERROR, false}, done);
    if (!hAM)
        return done;
    // An existing type layer is reused if its size and pixel type fit. Otherwise the helper frees
    // and recreates it, so its old pixels are gone.
    qelVar hType = GetOrCreateSpringMap("Type", qMapType_Byte, 2);
    if (!hType)
        return qelReportFailure(op, "cannot get or create the type map");
    if (qmap_GetBusyFlag(hAM))
        return qelReportFailure(op, "attributes map is busy");
    // From here until the flag is cleared after the walk there must be no return, or the
    // attributes map would stay locked.
    if (!qmap_SetBusyFlag(hAM, true))
        return qelReportFailure(op, "attributes map is busy");

    CqMap am, type;
    am.Attach(hAM);
    type.Attach(hType);
    const int amW = am.GetWidth(), amH = am.GetHeight();
    const int typeW = type.GetWidth();
    // Attribute pixels per type pixel along one side, rounded down: 4096 over 1024 gives 4, while
    // 512 over 1024 gives 0. The zero is reported only after the busy flag has been released. The
    // width test prevents a division by zero.
    const int f = typeW > 0 ? amW / typeW : 0;
    // The walk's block edge is the tile size for a mosaic map and 512 for any other.
    int block = 512;
    if (am.GetMosaicFlag() && am.GetTileSize() > 0)
        block = am.GetTileSize();
    TypeWalk walk;
    {
        // Lives in its own block so that the progress window is gone before a message box below
        // can open.
        CalcProgress progress("Creating type map", type.nPixels());
        walk = WalkTypeMap(
            amW, amH, f, block,
            [&](int x, int y) -> std::uint16_t
            {
                PixelBuffer pixel;
                // An unreadable pixel counts as code 0 and does not stop the walk.
                if (!am.GetPixel(x, y, pixel.Bytes))
                    return 0;
                // The low byte comes first: the bytes 0x34 and 0x12 make the code 0x1234.
                return static_cast<std::uint16_t>(pixel.Bytes[0] | (pixel.Bytes[1] << 8));
            },
            [&](int tx, int ty, std::uint8_t index)
            {
                type.SetPixel(tx, ty, &index);
                progress.Step();
            });
    }
    // Released ahead of the error exits below, so a refused walk does not leave the attributes map
    // locked.
    qmap_SetBusyFlag(hAM, false);
    if (f < 1)
        return qelReportFailure(op, "the type map is larger than the attributes map");
    if (walk.TooManyTypes)
    {
        // A byte map has room for 256 types; a 257th would fall onto type 0.
        SpringShow("The attributes map uses more than 256 land types, which a Spring type map cannot hold.",
                   kMB_ICONERROR);
        return qelReportFailure(
            op, qelFormat("more than 256 terrain types (attributes code %d has no type index left)",
                          walk.RefusedCode));
    }
    qmap_SetFlag(hType, kMapFlagReady, true);
    qmap_SetFlag(hType, kMapFlagModified, true);

    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return false;
    CqList typeList;
    if (!typeList.Attach(settings.GetOrCreateItem(qVarID_varlist, "Spring.TypeList")))
        return false;
    // Cleared only once the walk has succeeded, so the earlier failures leave the previous type
    // list in place. Refilling from empty also keeps entry t in step with pixel value t.
    typeList.DelAll();
    std::vector<std::string> names;
    // A type whose land type or climate cannot be named leaves the step
    // undone, so that it does not show as done beside the errors it logged.
    std::string unnamed;
    for (size_t t = 0; t < walk.CodeOfType.size(); ++t)
    {
        const int code = walk.CodeOfType[t];
        qelVar hEntry = typeList.CreateItem(qVarID_varlist, qelFormat("TERRAINTYPE%d", static_cast<int>(t)).c_str());
        // The cast loses nothing: a walk with more than 256 types was refused above, so t is at
        // most 255.
        const std::uint8_t springId = static_cast<std::uint8_t>(t);
        const std::uint16_t attribId = static_cast<std::uint16_t>(code);
        SetValueItem(hEntry, "SpringID", qVarID_byte, &springId);
        SetValueItem(hEntry, "AttribID", qVarID_ushort, &attribId);
        CqStr landName;
        landName.Create();
        // The script runs for each type; the unnamed.empty() test comes second and only decides
        // whether the failure is remembered. The report therefore names the first code that
        // failed, and the later types still get their entries.
        if (!qscript_Execute("qs", qelFormat("landtype.GetTypeNameByID %d", code).c_str(), landName.GetHandle()) &&
            unnamed.empty())
            unnamed = qelFormat("cannot name the land type of attributes code %d", code);
        CqVar climate;
        climate.Create(qVarID_climate);
        if (!qscript_Execute("qs", qelFormat("calc.AM.GetClimateByCode %d", code).c_str(), climate.GetHandle()) &&
            unnamed.empty())
            unnamed = qelFormat("cannot name the climate of attributes code %d", code);
        CqFunc getName;
        if (!getName.GetFunc("climate.GetName"))
            return qelReportFailure(op, "cannot get climate 'GetName' function.");
        // The argument is the handle itself, of type hvar, so its address is passed and not the
        // climate value.
        const qelVar hClimate = climate.GetHandle();
        if (!getName.SetArgValue(0, qVarID_hvar, &hClimate))
            return qelReportFailure(op, "cannot copy arg value for 'GetName' function.");
        const qelVar hResult = getName.Execute();
        // The type is checked before qstr_GetText reads the result as a string.
        if (!hResult || qvar_GetTypeID(hResult) != qVarID_string)
            return qelReportFailure(op, "cannot get return value from 'GetName' function.");
        const char* land = landName.GetText();
        const char* climateName = qstr_GetText(hResult);
        // A missing text counts as empty and the separator stays: "Grass" and "Temperate" give
        // "Grass - Temperate", while a lost land name gives " - Temperate".
        const std::string name = std::string(land ? land : "") + " - " + (climateName ? climateName : "");
        SetTextItem(hEntry, "Name", name);
        names.push_back(name);
    }
    CqList indexNames;
    // The names go in by type order, so the view's index names line up with the pixel values. They
    // serve the display only, so failing to attach this list does not fail the step.
    if (indexNames.Attach(settings.GetOrCreateItem(qVarID_varlist, "MapViewOptions.Spring-Type.IndexNames")))
    {
        indexNames.DelAll();
        for (const std::string& name : names)
            AppendText(indexNames.GetHandle(), name);
    }
    SetTextItem(settings.GetHandle(), "MapViewOptions.Spring-Type.IndexedPalette", "EGA-VGA");
    qview_ShowMap("Spring-Type");
    // The map and the list are complete at this point even if a name is missing. The flag and the
    // result both follow unnamed, so they cannot disagree.
    SetOpFlag("Spring_GenTypeMap", unnamed.empty());
    return unnamed.empty() || qelReportFailure(op, unnamed);
}

// Samples the whole texture map into a fixed 1024 by 1024 RGB map. Each axis is scaled on its own,
// so a texture that is not square is stretched to fill the square.
bool CalcMiniMap()
{
    const char* op = "M4TRio_Spring::ExtCalcMiniMap";
    bool done = false;
    const qelVar hTX = SpringInputMap(op, "TX", "texture map",
                                      {"Texture map is not initialised!", kMB_ICONERROR, false}, done);
    if (!hTX)
        return done;
    qelVar hMini = qproj_GetOrCreateMap("Spring-MiniMap");
    if (!hMini)
        return qelReportFailure(op, "can neither get nor create minimap");
    // A map of the right size and type is reused. One with other properties is freed first; a
    // width of 0 means nothing is allocated, so there is nothing to free. The next test then
    // initialises both a new map and a freed one.
    if ((qmap_GetWidth(hMini) != 1024 || qmap_GetHeight(hMini) != 1024 || qmap_GetMapType(hMini) != qMapType_RGB) &&
        qmap_GetWidth(hMini) != 0 && !qmap_Free(hMini))
        return qelReportFailure(op, "cannot free minimap");
    if (qmap_GetWidth(hMini) == 0 && !qmap_Init(hMini, 1024, 1024, qMapType_RGB, 1.0f, false))
        return qelReportFailure(op, "cannot initialise minimap");
    if (qmap_GetBusyFlag(hTX) || !qmap_SetBusyFlag(hTX, true))
        return qelReportFailure(op, "texture map is busy");
    CqMap tx, mini;
    tx.Attach(hTX);
    mini.Attach(hMini);
    // Held as doubles so that the sample position keeps its fraction: for a width of 1536, x = 3
    // samples at 4.5. The largest x is 1023, so the position stays below the width.
    const double w = tx.GetWidth(), h = tx.GetHeight();
    {
        CalcProgress progress("Creating mini-map", 1024 * 1024);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                // Declared inside the loop so that each pixel starts from zero; a buffer shared by
                // all pixels would repeat the previous colour after a failed sample.
                PixelBuffer colour;
                (void)qmap_LinInterp(hTX, w * x / 1024.0, h * y / 1024.0, colour.Bytes); // else stays black
                mini.SetPixel(x, y, colour.Bytes);
                progress.Step();
            }
    }
    qmap_SetBusyFlag(hTX, false);
    qmap_SetFlag(hMini, kMapFlagReady, true);
    qmap_SetFlag(hMini, kMapFlagModified, true);
    qview_ShowMap("Spring-MiniMap");
    SetOpFlag("Spring_GenMiniMap", true);
    return true;
}

// Combines the feature, tree and geovent layers into the project's "Spring.SMF.FeatureList" and
// "Spring.SMF.FeatureTypeList". A layer that is not allocated or is zero-sized ends the run with
// true after a message, before either list is touched.
bool CalcFeatureList()
{
    const char* op = "M4TRio_Spring::ExtCalcFeatureList";
    bool done = false;
    const qelVar hHF = SpringInputMap(op, "HF", "heightfield",
                                      {"Error: the heightfield is empty.", kMB_ICONINFORMATION}, done);
    if (!hHF)
        return done;
    const struct
    {
        const char* Map;
        const char* Missing;
        // The order of the rows is fixed: handles[0], handles[1] and handles[2] are read below as
        // features, trees and vents.
        const char* Zero;
    } layers[] = {
        {"Spring-Features",
         "The Spring feature map is not allocated.\r\n\r\nPlease use the 'Extensions->Spring->Allocate Spring maps' "
         "menu option.",
         "Spring feature map is zero-sized"},
        {"Spring-Trees",
         "The Spring tree map is not allocated.\r\n\r\nPlease use the 'Extensions->Spring->Allocate Spring maps' "
         "menu option.",
         "Spring tree map is zero-sized"},
        {"Spring-Geovents",
         "The Spring geovents map is not allocated.\r\n\r\nPlease use the 'Extensions->Spring->Allocate Spring maps' "
         "menu option.",
         "Spring geovents map is zero-sized"},
    };
    qelVar handles[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        handles[i] = qproj_GetMap(layers[i].Map);
        if (!handles[i])
        {
            SpringNotify(layers[i].Missing, kMB_ICONINFORMATION);
            return true;
        }
        if (qmap_GetWidth(handles[i]) == 0)
        {
            qelReportFailure(op, layers[i].Zero);
            return true;
        }
    }
    CqList presets, custom;
    // The custom features come from the program's presets, while the lists made here belong to the
    // project's settings.
    if (!presets.Attach(qsettings_GetPresetsList()) ||
        !custom.Attach(presets.GetOrCreateItem(qVarID_varlist, "Spring.Features.AllWorlds")))
        return true;
    CqList settings, featureList, typeList;
    if (!settings.Attach(qproj_GetSettingsList()) ||
        !featureList.Attach(settings.GetOrCreateItem(qVarID_varlist, "Spring.SMF.FeatureList")) ||
        !typeList.Attach(settings.GetOrCreateItem(qVarID_varlist, "Spring.SMF.FeatureTypeList")))
        return false;
    // Emptied only after each list is attached, so a failure above keeps the previous result.
    featureList.DelAll();
    typeList.DelAll();

    std::vector<std::string> customNames;
    for (int i = 0; i < custom.nItems(); ++i)
    {
        std::string name;
        GetTextItem(custom.GetItemI(i), "Name", name);
        // Added even when the name could not be read. Leaving one out would shift the later
        // features, and the scan would match pixels to the wrong names.
        customNames.push_back(name);
    }
    ByteLayer features, trees, vents;
    ReadByteLayer(handles[0], features);
    ReadByteLayer(handles[1], trees);
    ReadByteLayer(handles[2], vents);
    // Heightfield pixels per feature pixel. The division is done in integers before the cast, so
    // 1025 over 512 gives 2 and not 2.002.
    const float s = static_cast<float>(qmap_GetWidth(hHF) / features.Width);
    // Seeded anew on each run, so what the scan draws at random differs between two runs over the
    // same layers.
    CqRandom random(FreshSeed());
    FeatureScan scan;
    const bool complete = ScanFeatures(trees, vents, features, s, customNames, random, scan);

    for (size_t i = 0; i < scan.TypeNames.size(); ++i)
        SetTextItem(typeList.GetHandle(), qelFormat("ID%d", static_cast<int>(i)).c_str(), scan.TypeNames[i]);
    // Entry names count from 1 ("Feature1"), while the type keys above count from 0 ("ID0").
    int n = 0;
    for (const PlacedFeature& feature : scan.Features)
    {
        ++n;
        qelVar hEntry = featureList.CreateItem(qVarID_varlist, qelFormat("Feature%d", n).c_str());
        const float zero = 0.0f;
        SetTextItem(hEntry, "Name", feature.Name);
        SetValueItem(hEntry, "Index", qVarID_int, &feature.Index);
        SetValueItem(hEntry, "xpos", qVarID_float, &feature.X);
        // The scan supplies only X and Z; the height is written as 0 for each feature.
        SetValueItem(hEntry, "ypos", qVarID_float, &zero);
        SetValueItem(hEntry, "zpos", qVarID_float, &feature.Z);
        SetValueItem(hEntry, "Rotation", qVarID_float, &feature.Rotation);
        SetValueItem(hEntry, "RelSize", qVarID_float, &feature.RelSize);
    }
    // Checked after the lists are written, so the features the scan did return can still be looked
    // at, but the step is not flagged as done.
    if (!complete)
    {
        // A pixel names a custom feature that does not exist: say which one,
        // so the user can repaint it.
        return qelReportFailure(op, "feature map pixel (" + std::to_string(scan.BadX) + ", " +
                                        std::to_string(scan.BadY) + ") holds " +
                                        std::to_string(scan.BadValue) + ", but there are only " +
                                        std::to_string(customNames.size()) + " custom features");
    }
    SetOpFlag("Spring_GenFeatureList", true);
    // An empty result still counts as done here, unlike in CalcTeamPos, where it clears the flag.
    if (n == 0)
        SpringNotify("No features were found in the feature map.", kMB_ICONINFORMATION);
    else if (n == 1)
        SpringNotify("One feature was found in the feature map.", kMB_ICONINFORMATION);
    else
        SpringNotify(qelFormat("%d features were found in the feature map.", n), kMB_ICONINFORMATION);
    return true;
}
} // namespace spring
