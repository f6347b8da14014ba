/*
 * Converts climates to and from an XML variable tree. Saving builds the complete tree in memory,
 * land types and material dependencies side by side, and writes the file as the last step. Loading
 * reads the header items first, then, when materials are wanted, fetches the listed materials the
 * library lacks, and then adds the land types one by one. Entries of version "2.1" are turned into
 * library materials on the way. Writer and reader share the item paths, such as "Params.Grad", so
 * a path changed on one side must change on the other.
 */
#include "app/ClimateFiles.h"

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/SafeNames.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"

namespace
{
// Not 0 as the file writer sees it: a NaN counts as not 0.
bool NotZero(float v)
{
    // Negative zero compares equal to 0 and is therefore left out like plain zero.
    return v != 0.0f;
}

// Whether the list holds an item of exactly this name (empty names included).
bool HasItemNamed(const CVarList& list, const std::string& name)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        std::string itemName;
        if (list.GetItemNameI(i, itemName) && itemName == name)
            return true;
    }
    return false;
}

// Dependency entries have no names of their own, so the match is made on the "MaterialName" item
// inside each. Unlike HasItemNamed it ignores case, and entries that are no list or lack that item
// are passed over.
bool HasDependency(const CVarList& deps, const std::string& name)
{
    for (int i = 0; i < deps.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        const CVarList* pEntry = deps.GetItemI(i, &pItem) ? pItem->GetList() : nullptr;
        std::string entryName;
        if (pEntry && RECORD_GetItem(*pEntry, "MaterialName", VarID_string, &entryName) &&
            EqualNoCase(entryName, name))
            return true;
    }
    return false;
}

// Writes one land type entry; false when an item cannot be set.
bool WriteLandType(CVarList& entry, const CLandType& t)
{
    bool ok = true;
    // After the first failure ok stays false and the short circuit skips all later writes, so the
    // calls below need no checks of their own.
    const auto set = [&](const char* path, VarID id, const void* pValue) {
        ok = ok && entry.SetItemValueA(path, id, pValue);
    };
    const auto setIf = [&](bool cond, const char* path, VarID id, const void* pValue) {
        if (cond)
            set(path, id, pValue);
    };
    set("Enabled", VarID_bool, &t.Enabled);
    set("DisplayCol", VarID_colour, &t.DisplayCol);
    set("Params.BaseProb", VarID_float, &t.BaseProb);
    // Zero values are left out to keep the entry short. LoadCLI_XML puts no zero in place of an
    // absent item, so this loses nothing only as long as a new land type starts with 0 in these
    // fields.
    setIf(NotZero(t.Grad), "Params.Grad", VarID_float, &t.Grad);
    setIf(NotZero(t.Curv), "Params.Curv", VarID_float, &t.Curv);
    setIf(NotZero(t.Water), "Params.Water", VarID_float, &t.Water);
    setIf(NotZero(t.Salin), "Params.Salin", VarID_float, &t.Salin);
    setIf(NotZero(t.RandAmp), "Noise.RandAmp", VarID_float, &t.RandAmp);
    setIf(NotZero(t.Noise1Amp), "Noise.Gen1.Amp", VarID_float, &t.Noise1Amp);
    setIf(NotZero(t.Noise1Freq), "Noise.Gen1.Freq", VarID_float, &t.Noise1Freq);
    setIf(t.Noise1nOct != 0, "Noise.Gen1.nOct", VarID_int, &t.Noise1nOct);
    setIf(NotZero(t.Noise2Amp), "Noise.Gen2.Amp", VarID_float, &t.Noise2Amp);
    setIf(NotZero(t.Noise2Freq), "Noise.Gen2.Freq", VarID_float, &t.Noise2Freq);
    setIf(t.Noise2nOct != 0, "Noise.Gen2.nOct", VarID_int, &t.Noise2nOct);
    // The key seeds the random term as well as the noise generators, so it
    // goes with whichever of them is in use.
    setIf(t.Noise1nOct != 0 || t.Noise2nOct != 0 || NotZero(t.RandAmp), "Noise.RandKey", VarID_int, &t.RandKey);
    set("Params.MinAltFlag", VarID_bool, &t.MinAltFlag);
    // The limits go with their flag: those of a switched-off limit are not stored and do not
    // survive saving and loading.
    setIf(t.MinAltFlag, "Params.MinAlt1", VarID_float, &t.MinAlt1);
    setIf(t.MinAltFlag, "Params.MinAlt2", VarID_float, &t.MinAlt2);
    set("Params.MaxAltFlag", VarID_bool, &t.MaxAltFlag);
    setIf(t.MaxAltFlag, "Params.MaxAlt1", VarID_float, &t.MaxAlt1);
    setIf(t.MaxAltFlag, "Params.MaxAlt2", VarID_float, &t.MaxAlt2);
    // A modifier that is switched off is still written when one of its factors differs from 1, so
    // that the user's values are kept. Off with all factors at 1 writes nothing.
    if (t.ColModEnabled || t.ColModR != 1.0f || t.ColModG != 1.0f || t.ColModB != 1.0f || t.ColModI != 1.0f)
        t.WriteColourMod(true, set);
    set("BlendRadius", VarID_int, &t.BlendRadius);
    set("MaterialName", VarID_string, &t.MaterialName);
    return ok;
}

// A texture file name of a version "2.1" entry: absolute names stay; relative
// ones lie beside the climate file and are held relative to the climates
// folder when they fall inside it.
std::string ResolveOldTexName(const std::string& name, const std::string& climateDir, const std::string& climatesDir)
{
    // An empty name has to stay empty, because the caller derives the enabled flags of texture,
    // bump map and strata from it.
    if (name.empty() || IsAbsolutePath(name))
        return name;
    return StripDirPrefix(RECORD_JoinPath(climateDir, name), climatesDir);
}

// Gives a version "2.1" land type a library material built from the textures in its entry. Land
// type "Rock" of climate "Alps" is linked to "Alps_Rock". The link is set first and stays even
// when no material can be added. The climate's name must have been read before, as it is part of
// the material's name.
void ConvertOldLandType(const CVarList& entry, CLandType& t, const CClimate& climate, const std::string& path,
                        const std::string& climatesDir)
{
    const std::string matName = climate.Name + "_" + t.Name;
    t.MaterialName = matName;
    // A material of this name is used as it is, neither changed nor saved again. So loading the
    // same file twice converts it once, and land types of equal name share the first one's
    // material.
    if (FindMaterial(matName.c_str()) >= 0)
        return;
    CMaterial* pMat = nullptr;
    if (!AddMaterial(&pMat))
    {
        // Only the conversion ends here; the land type stays in the climate and the load goes on.
        ReportError("LoadCLI_XML error:\r\n - cannot add material '" + matName + "'");
        return;
    }
    pMat->Name = matName;
    const std::string climateDir = GetFileDir(path);
    // The material file goes into the climate file's folder, with the path held relative to the
    // climates folder when it lies inside. The material's name passes through maps_SafeFileName
    // first, because climate and land type names are free text.
    pMat->FileName = RECORD_JoinPath(StripDirPrefix(climateDir, climatesDir), maps_SafeFileName(matName) + ".mat.xml");

    if (const CVarList* pLayers = RECORD_GetList(entry, "TextureLayers"))
    {
        for (int i = 0; i < pLayers->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            const CVarList* pL = pLayers->GetItemI(i, &pItem) ? pItem->GetList() : nullptr;
            CTexLayer* pLayer = nullptr;
            // The list is tested before AddLayer is called, so an unusable entry leaves no empty
            // layer behind. The remaining layers are still converted.
            if (!pL || !pMat->AddLayer(&pLayer))
                continue;
            RECORD_GetItem(*pL, "LayerRes", VarID_int, &pLayer->LayerRes);
            RECORD_GetItem(*pL, "MinRes", VarID_int, &pLayer->MinRes);
            RECORD_GetItem(*pL, "MaxRes", VarID_int, &pLayer->MaxRes);
            RECORD_GetItem(*pL, "UseTexRes", VarID_bool, &pLayer->UseTexRes);
            std::string file;
            if (RECORD_GetItem(*pL, "TexFileName", VarID_string, &file))
                pLayer->TexFileName = ResolveOldTexName(file, climateDir, climatesDir);
            // Whether the texture is enabled follows from whether a file name was found, not from
            // an item of the entry. The bump map below is treated the same way.
            pLayer->TexEnabled.store(!pLayer->TexFileName.empty());
            RECORD_GetItem(*pL, "TexWeight", VarID_float, &pLayer->TexWeight);
            file.clear();
            if (RECORD_GetItem(*pL, "BumpFileName", VarID_string, &file))
                pLayer->BumpFileName = ResolveOldTexName(file, climateDir, climatesDir);
            pLayer->BumpEnabled.store(!pLayer->BumpFileName.empty());
            RECORD_GetItem(*pL, "BumpWeight", VarID_float, &pLayer->BumpWeight);
            std::string mode;
            if (RECORD_GetItem(*pL, "TexBlendMode", VarID_string, &mode))
                ReadBlendMode(mode, pLayer->BlendMode);
            pLayer->ReadColourMod(*pL, true);
        }
    }
    std::string strata;
    if (RECORD_GetItem(entry, "Strata.StrataName", VarID_string, &strata))
    {
        pMat->StrataFileName = ResolveOldTexName(strata, climateDir, climatesDir);
        pMat->StrataEnabled.store(!pMat->StrataFileName.empty());
    }
    // The scale is set through store, so the number is read into a local first; without the item
    // the material keeps its own scale.
    float value = 0.0f;
    if (RECORD_GetItem(entry, "Strata.VertScale", VarID_float, &value))
        pMat->StrataVertScale.store(value);
    RECORD_GetItem(entry, "Strata.Strength", VarID_float, &pMat->StrataStrength);
    // Only a strength above 0 switches bump mapping on; a missing, zero or negative one leaves the
    // flag as the new material had it.
    if (RECORD_GetItem(entry, "BumpMapStrength", VarID_float, &pMat->BumpStrength) && pMat->BumpStrength > 0.0f)
        pMat->BumpEnabled = true;
    // Saving comes last, when layers, strata and bump settings are all in place.
    pMat->SaveMaterialFile();
}

// Loads the listed materials the library lacks; one report names those that
// cannot be found.
void ResolveDependencies(const CVarList& deps, const CClimate& climate, const std::string& path,
                         const std::string& climatesDir)
{
    const std::string climateDir = GetFileDir(path);
    std::string missing;
    for (int i = 0; i < deps.nItems(); ++i)
    {
        CVar* pItem = nullptr;
        const CVarList* pEntry = deps.GetItemI(i, &pItem) ? pItem->GetList() : nullptr;
        std::string name, file;
        // Entries lacking a name or a file are skipped without a report, as are materials the
        // library already holds, which are not loaded again.
        if (!pEntry || !RECORD_GetItem(*pEntry, "MaterialName", VarID_string, &name) ||
            !RECORD_GetItem(*pEntry, "MaterialFile", VarID_string, &file) || FindMaterial(name.c_str()) >= 0)
            continue;
        WriteLogStr("LoadCLI_XML warning:\r\n - material '" + name + "' not found, but is required by climate '" +
                    climate.Name + "'");
        std::string found;
        // An absolute path is tried as it stands and then by its bare file name beside the climate
        // file. "D:/mats/Rock.mat.xml" is thus also found as "Rock.mat.xml" next to the climate,
        // which helps when the climate was copied from elsewhere together with its materials.
        if (IsAbsolutePath(file))
        {
            if (myPathFileExists(file))
                found = file;
            else if (const std::string beside = RECORD_JoinPath(climateDir, GetFileName(file)); myPathFileExists(beside))
                found = beside;
        }
        else
        {
            // A relative path is tried under the climates folder first and then from the climate
            // file's folder. Both times it keeps its subfolders, unlike the absolute case.
            if (const std::string under = RECORD_JoinPath(climatesDir, file); myPathFileExists(under))
                found = under;
            else if (const std::string beside = RECORD_JoinPath(climateDir, file); myPathFileExists(beside))
                found = beside;
        }
        if (!found.empty())
        {
            CMaterial* pMat = nullptr;
            if (AddMaterial(&pMat))
            {
                // The file is read into a record that is already in the library, so a failed load
                // must take that record out again. The new record is the last one, hence the index
                // used for deleting.
                if (pMat->LoadMaterialFile(found))
                {
                    WriteLogStr("LoadCLI_XML report:\r\n - missing material '" + name + "' was found at '" + found +
                                "'");
                    continue;
                }
                (void)DeleteMaterial(GetMaterialCount() - 1); // the last index always exists
            }
        }
        // Reached when no file was found and also when a file was found but could not be loaded.
        missing += "\r\n" + name;
    }
    // Missing materials do not fail the load: this function returns nothing, and LoadCLI_XML
    // carries on with the land types.
    if (!missing.empty())
        ReportError("The following material(s) are required by the climate '" + climate.Name +
                    "', but were not found on disk:\r\n" + missing +
                    "\r\n\r\nPlease load these materials manually before using this climate.");
}
} // namespace

// The file is not written until the whole tree stands, so a failure while building leaves an
// existing file at path untouched.
bool SaveCLI_XML(const std::string& path, const CClimate& climate)
{
    CVar root;
    if (!root.Create(VarID_varlist, climate.Name.c_str()))
        return ReportFailure("SaveCLI_XML", "cannot create climate tree");
    CVarList& tree = *root.GetList();
    bool ok = true;
    const auto set = [&](const char* path, VarID id, const void* pValue) {
        ok = ok && tree.SetItemValueA(path, id, pValue);
    };
    // Values are passed by address, and VarID_string takes a std::string, so the version needs a
    // named object rather than a literal.
    const std::string version = "2.2";
    colour display;
    display.FromCOLORREF(climate.DisplayCol);
    set("FileVer", VarID_string, &version);
    if (!climate.AuthorName.empty())
        set("AuthorName", VarID_string, &climate.AuthorName);
    set("DisplayCol", VarID_colour, &display);
    set("GlobalParams.Grad", VarID_float, &climate.GlobalGrad);
    set("GlobalParams.Curv", VarID_float, &climate.GlobalCurv);
    set("GlobalParams.Water", VarID_float, &climate.GlobalWater);
    set("GlobalParams.Salin", VarID_float, &climate.GlobalSalin);
    set("RandOffset.x", VarID_int, &climate.RandOffsetX);
    set("RandOffset.y", VarID_int, &climate.RandOffsetY);
    void* pDepsData = nullptr;
    void* pTypesData = nullptr;
    ok = ok && tree.CreateData(VarID_varlist, "MaterialDependencies", &pDepsData) &&
         tree.CreateData(VarID_varlist, "LandTypeList", &pTypesData);
    // Checked before the casts, because after an earlier failure CreateData is not called and both
    // pointers are still null.
    if (!ok)
        return ReportFailure("SaveCLI_XML", "cannot create climate tree");
    CVarList& deps = *static_cast<CVarList*>(pDepsData);
    CVarList& types = *static_cast<CVarList*>(pTypesData);

    // Index 0 is the placeholder every climate holds and is not written.
    for (int i = 1; i < climate.nLandTypes(); ++i)
    {
        CLandType* pType = nullptr;
        if (!climate.GetLandType(i, &pType))
            continue;
        // The entry's name is the only place where the land type's name is stored, and names in
        // the list must differ. Three land types called "Rock" become "Rock", "Rock_2" and
        // "Rock_3"; the records in memory keep their names.
        std::string entryName = pType->Name;
        if (HasItemNamed(types, entryName))
        {
            entryName.clear();
            // The loop ends at the first free candidate. A candidate always holds at least the
            // underscore and the number, so an empty entryName afterwards means that all suffixes
            // up to 254 were taken.
            for (int n = 2; n <= 254 && entryName.empty(); ++n)
            {
                std::string candidate = pType->Name + "_" + std::to_string(n);
                if (!HasItemNamed(types, candidate))
                    entryName = std::move(candidate);
            }
            if (entryName.empty())
                return ReportFailure("SaveCLI_XML", "invalid name (fix failed)");
        }
        // Added unnamed and then named, so that a name holding a dot (not a
        // path here) is kept as it is.
        CVar* pEntry = nullptr;
        if (!types.Create(VarID_varlist, nullptr, &pEntry) || !pEntry->Rename(entryName.c_str()) ||
            !WriteLandType(*pEntry->GetList(), *pType))
        {
            ReportError("SaveCLI_XML error:\r\n - cannot write land type '" + pType->Name + "'");
            return false;
        }
        CMaterial* pMat = nullptr;
        // Each material is listed once, however many land types use it. A name the library does
        // not know gets no dependency entry, as there is no file to point to, but the land type
        // keeps its link.
        if (!pType->MaterialName.empty() && !HasDependency(deps, pType->MaterialName) &&
            GetMaterialByName(pType->MaterialName.c_str(), &pMat))
        {
            CVar* pDep = nullptr;
            if (!deps.Create(VarID_varlist, nullptr, &pDep) ||
                !pDep->GetList()->SetItemValueA("MaterialName", VarID_string, &pMat->Name) ||
                !pDep->GetList()->SetItemValueA("MaterialFile", VarID_string, &pMat->FileName))
                return ReportFailure("SaveCLI_XML", "cannot write material dependency");
        }
    }
    if (!climate.AuthorsNotes.empty())
        set("AuthorsNotes", VarID_string, &climate.AuthorsNotes);
    // ok also covers the author's notes set just above, so an incomplete tree is never written.
    if (!ok || !M4TRxml_WriteFile(path.c_str(), &root))
        return ReportFailure("SaveCLI_XML", "call to M4TRxml_WriteFile failed");
    return true;
}

// Fills climate in place as items are read. After a false return it may hold part of the file, so
// the caller should not go on using it.
bool LoadCLI_XML(const std::string& path, CClimate& climate, bool withMaterials)
{
    const std::string op = "LoadCLI_XML error:\r\n - ";
    CVarList file;
    // The editors keep any name that ends in ".cli.xml" ("my.desert.cli.xml"),
    // so the whole suffix decides, not the text after the first dot.
    const std::string fileName = GetFileName(path);
    const bool suffixed =
        fileName.size() > 8 && EqualNoCase(std::string_view(fileName).substr(fileName.size() - 8), ".cli.xml");
    // A name with the right suffix is checked against its own extension, which lets additional
    // dots through. Any other name is checked against plain "cli.xml".
    const CVarList* pInfo = RECORD_ReadFile(op, path, suffixed ? GetFileExt(path).c_str() : "cli.xml", file);
    if (!pInfo)
        return false;
    std::string climatesDir;
    CMaterial::GetClimatesDir(climatesDir);
    const CVarList& info = *pInfo;
    CVar* pRoot = nullptr;
    // The climate's name is the name of the file's root item, not a value inside it. It must be
    // set before the materials are handled, since their names and reports use it.
    climate.Name = file.GetItemI(0, &pRoot) ? pRoot->GetName() : "";

    std::string version;
    if (!RECORD_GetItem(info, "FileVer", VarID_string, &version))
        return ReportFailure("LoadCLI_XML", "error retrieving climate file version");
    // Version and display colour are required. An unknown version ends the load before any land
    // type or material is added.
    const bool v21 = EqualNoCase(version, "2.1");
    if (!v21 && !EqualNoCase(version, "2.2"))
    {
        WriteLogStr(op + "this version of M4TR does not support v" + version + " climate files");
        return false;
    }
    colour display;
    if (!RECORD_GetItem(info, "DisplayCol", VarID_colour, &display))
        return ReportFailure("LoadCLI_XML", "error retrieving climate colour");
    climate.DisplayCol = display.ToCOLORREF();
    // These results are not tested because the items are optional; the writer itself leaves out
    // empty author names and notes.
    RECORD_GetItem(info, "AuthorName", VarID_string, &climate.AuthorName);
    RECORD_GetItem(info, "AuthorsNotes", VarID_string, &climate.AuthorsNotes);
    RECORD_GetItem(info, "GlobalParams.Grad", VarID_float, &climate.GlobalGrad);
    RECORD_GetItem(info, "GlobalParams.Curv", VarID_float, &climate.GlobalCurv);
    RECORD_GetItem(info, "GlobalParams.Water", VarID_float, &climate.GlobalWater);
    RECORD_GetItem(info, "GlobalParams.Salin", VarID_float, &climate.GlobalSalin);
    RECORD_GetItem(info, "RandOffset.x", VarID_int, &climate.RandOffsetX);
    RECORD_GetItem(info, "RandOffset.y", VarID_int, &climate.RandOffsetY);

    const CVarList* pTypes = RECORD_GetList(info, "LandTypeList");
    if (!pTypes)
        return ReportFailure("LoadCLI_XML", "error retrieving land type list");
    // Done before the land types, so that a material loaded here is already in the library when
    // ConvertOldLandType looks for its name.
    if (withMaterials)
        if (const CVarList* pDeps = RECORD_GetList(info, "MaterialDependencies"))
            ResolveDependencies(*pDeps, climate, path, climatesDir);

    for (int i = 0; i < pTypes->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        // One element that is not a list fails the whole load, with the land types before it
        // already added.
        if (!pTypes->GetItemI(i, &pItem) || !pItem->IsType(VarID_varlist))
            return ReportFailure("LoadCLI_XML", "unexpected element in type list");
        const CVarList* pEntry = pItem->GetList();
        if (!pEntry)
            return ReportFailure("LoadCLI_XML", "cannot get land type data");
        const CVarList& e = *pEntry;
        CLandType* pType = nullptr;
        if (!climate.AddLandType(&pType))
            return false;
        CLandType& t = *pType;
        t.Name = pItem->GetName();

        if (RECORD_GetItem(e, "Enabled", VarID_bool, &t.Enabled) &&
            RECORD_GetItem(e, "DisplayCol", VarID_colour, &t.DisplayCol))
            RECORD_GetItem(e, "Params.BaseProb", VarID_float, &t.BaseProb);
        RECORD_GetItem(e, "Params.Grad", VarID_float, &t.Grad);
        RECORD_GetItem(e, "Params.Curv", VarID_float, &t.Curv);
        RECORD_GetItem(e, "Params.Water", VarID_float, &t.Water);
        RECORD_GetItem(e, "Params.Salin", VarID_float, &t.Salin);
        RECORD_GetItem(e, "Noise.RandAmp", VarID_float, &t.RandAmp);
        RECORD_GetItem(e, "Noise.Gen1.Amp", VarID_float, &t.Noise1Amp);
        RECORD_GetItem(e, "Noise.Gen1.Freq", VarID_float, &t.Noise1Freq);
        RECORD_GetItem(e, "Noise.Gen1.nOct", VarID_int, &t.Noise1nOct);
        RECORD_GetItem(e, "Noise.Gen2.Amp", VarID_float, &t.Noise2Amp);
        RECORD_GetItem(e, "Noise.Gen2.Freq", VarID_float, &t.Noise2Freq);
        RECORD_GetItem(e, "Noise.Gen2.nOct", VarID_int, &t.Noise2nOct);
        // When the key is missing from the noise group, it is also accepted directly under the
        // entry.
        if (!RECORD_GetItem(e, "Noise.RandKey", VarID_int, &t.RandKey))
            RECORD_GetItem(e, "RandKey", VarID_int, &t.RandKey);

        // Remembers whether each limit was in the file. When the flags are absent, they are
        // derived below, and a limit the file never mentioned must not be switched on by the
        // record's default values.
        const bool hasMin1 = RECORD_GetItem(e, "Params.MinAlt1", VarID_float, &t.MinAlt1);
        const bool hasMin2 = RECORD_GetItem(e, "Params.MinAlt2", VarID_float, &t.MinAlt2);
        const bool hasMax1 = RECORD_GetItem(e, "Params.MaxAlt1", VarID_float, &t.MaxAlt1);
        const bool hasMax2 = RECORD_GetItem(e, "Params.MaxAlt2", VarID_float, &t.MaxAlt2);
        // Older files have no flags: -9e9 and 9e9 and beyond meant "no limit".
        if (!RECORD_GetItem(e, "Params.MinAltFlag", VarID_bool, &t.MinAltFlag))
            t.MinAltFlag = (hasMin1 || hasMin2) &&
                           (static_cast<double>(t.MinAlt1) > -9e9 || static_cast<double>(t.MinAlt2) > -9e9);
        if (!RECORD_GetItem(e, "Params.MaxAltFlag", VarID_bool, &t.MaxAltFlag))
            t.MaxAltFlag = (hasMax1 || hasMax2) &&
                           (static_cast<double>(t.MaxAlt1) < 9e9 || static_cast<double>(t.MaxAlt2) < 9e9);

        t.ReadColourMod(e, true);
        RECORD_GetItem(e, "BlendRadius", VarID_int, &t.BlendRadius);

        // Without materials a "2.1" land type gets no link at all, because its material would have
        // to be created in the library first.
        if (!v21)
            RECORD_GetItem(e, "MaterialName", VarID_string, &t.MaterialName);
        else if (withMaterials)
            ConvertOldLandType(e, t, climate, path, climatesDir);
    }
    // An empty list counts as failure even though the header items have been read by now.
    if (pTypes->nItems() == 0)
        return ReportFailure("LoadCLI_XML", "no land types defined!");
    return true;
}
