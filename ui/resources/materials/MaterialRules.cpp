/*
 * Makes the decisions behind the material dialogs without touching a window. Layers, splat
 * settings and materials are read into value structs, edited there, and written back by the
 * matching store function. The check functions return the refusal text, empty for accepted; the
 * store functions check nothing themselves, so a check has to come first. File names chosen in the
 * climates folder are stored relative to it, and ResolveIn turns them back into full paths. The
 * rest draws the preview and works out the manager's buttons, names and layout.
 */
#include "ui/resources/materials/MaterialRules.h"

#include <algorithm>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace materials
{
const char* const kBusyMaterialMessage = "Materials cannot be changed while a calculation is running.";

namespace
{
// Brings paths to one spelling, so that a folder prefix can be compared with a path that came with
// backslashes.
std::string Slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool ExistsAt(const std::string& path)
{
    return myPathFileExists(path) || myPathIsDir(path);
}
} // namespace

std::string ClimatesDir()
{
    std::string dir;
    CMaterial::GetClimatesDir(dir);
    return Slashes(dir);
}

// With "D:/Climates" as the folder, "Alps\rock.jpg" becomes "D:/Climates/Alps/rock.jpg"; an
// absolute name only has its slashes changed.
std::string ResolveIn(const std::string& name, const std::string& dir)
{
    const std::string n = Slashes(name);
    return IsAbsolutePath(n) ? n : Join(dir, n);
}

BrowseStart BrowseStartFor(const std::string& text, const std::string& climatesDir)
{
    if (text.empty())
        return {climatesDir, ""};
    // Nothing is looked up on disk here, so a name whose file is gone still gives a starting
    // folder and a proposed file name.
    const std::string path = ResolveIn(text, climatesDir);
    return {GetFileDir(path), GetFileName(path)};
}

std::string ImagePattern(int mapType, bool loadersOnly)
{
    std::string pattern;
    CVarList* pList = nullptr;
    if (GetFormatListData(nullptr, mapType, &pList) && pList)
        for (int i = 0; i < pList->nItems(); ++i)
        {
            void* pData = nullptr;
            if (!pList->GetItemDataI(i, VarID_FileConfig, &pData) || !pData)
                continue;
            const auto* pFormat = static_cast<const CFileConfig*>(pData);
            // A format without an extension would add a bare "*." to the pattern.
            if (pFormat->FileExt.empty() || (loadersOnly && !(pFormat->Flags & FILECFG_LOAD)))
                continue;
            if (!pattern.empty())
                pattern += ';';
            pattern += "*." + pFormat->FileExt;
        }
    // Formats with the extensions bmp and png give "*.bmp;*.png". The fixed list steps in when no
    // format qualifies, so the filter is never left without a pattern.
    return pattern.empty() ? "*.bmp;*.jpg;*.png" : pattern;
}

std::string ImageFilter(const std::string& pattern)
{
    return "Image formats|" + pattern + "|All files (*.*)|*.*|";
}

std::string StoredName(const std::string& chosen, const std::string& climatesDir)
{
    // The folder from ClimatesDir has forward slashes, so the chosen path needs them too before
    // the prefix can match.
    return StripDirPrefix(Slashes(chosen), climatesDir);
}

namespace
{
// The dialogs' values and the fields they stand for, as pairs (value, field)
// handed to f: one list serves showing and storing.
template <typename V, typename L, typename F> void EachLayerField(V& v, L& layer, F f)
{
    // A field missing from this list is neither shown nor stored. Either side may be const: the
    // template takes that from the argument, and the lambda passed in sets the direction of the
    // copy.
    f(v.LayerRes, layer.LayerRes);
    f(v.MinRes, layer.MinRes);
    f(v.MaxRes, layer.MaxRes);
    f(v.UseTexRes, layer.UseTexRes);
    f(v.TexFile, layer.TexFileName);
    f(v.TexWeight, layer.TexWeight);
    f(v.Blend, layer.BlendMode);
    f(v.ColMod, layer.ColModEnabled);
    f(v.R, layer.ColModR);
    f(v.G, layer.ColModG);
    f(v.B, layer.ColModB);
    f(v.BumpFile, layer.BumpFileName);
    f(v.BumpWeight, layer.BumpWeight);
}

// All but the file name, which is stored as the folder-relative name.
template <typename V, typename M, typename F> void EachMaterialField(V& v, M& m, F f)
{
    // The same scheme as for layers, so a new material setting needs its pair here to be both read
    // and written.
    f(v.Name, m.Name);
    f(v.Bump, m.BumpEnabled);
    f(v.BumpStrength, m.BumpStrength);
    f(v.Strata, m.StrataEnabled);
    f(v.StrataFile, m.StrataFileName);
    f(v.StrataScale, m.StrataVertScale);
    f(v.StrataStrength, m.StrataStrength);
    f(v.Specular, m.SpecStrength);
    f(v.ColMod, m.ColModEnabled);
    f(v.R, m.ColModR);
    f(v.G, m.ColModG);
    f(v.B, m.ColModB);
}
} // namespace

// --- Texture layer ------------------------------------------------------------------

TexLayerValues LayerValuesOf(const CTexLayer& layer)
{
    TexLayerValues v;
    EachLayerField(v, layer, [](auto& value, const auto& field) { value = field; });
    return v;
}

std::string CheckLayerValues(const TexLayerValues& v, const std::string& climatesDir)
{
    // An empty name is allowed and means that the layer has no texture; the same holds for the
    // bump file below.
    if (!v.TexFile.empty())
    {
        const std::string path = ResolveIn(v.TexFile, climatesDir);
        if (!ExistsAt(path))
            return "Texture file not found at '" + path + "'.";
    }
    if (!v.BumpFile.empty())
    {
        const std::string path = ResolveIn(v.BumpFile, climatesDir);
        if (!ExistsAt(path))
            return "Bump-map file not found at '" + path + "'.";
    }
    // Zero passes for both weightings, and one message serves the two of them.
    if (v.TexWeight < 0.0f || v.BumpWeight < 0.0f)
        return "Texture weighting must be greater than or equal to zero.";
    return {};
}

void StoreLayerValues(const TexLayerValues& v, CTexLayer& layer)
{
    EachLayerField(v, layer, [](const auto& value, auto& field) { field = value; });
    // The two switches are no dialog values but follow from the names: clearing a file name turns
    // that map off.
    layer.TexEnabled.store(!v.TexFile.empty());
    layer.BumpEnabled.store(!v.BumpFile.empty());
    // The images of the old names must not stand for the new ones.
    layer.FreeTextures();
}

// --- Splat settings -------------------------------------------------------------------

SplatValues SplatValuesOf(const CMaterial& material)
{
    SplatValues v;
    v.AutoBase = material.SplatAutoBase;
    v.AutoNormal = material.SplatAutoNormal;
    // With "Auto" and no layer there is nothing to show (and no error to report).
    const bool noLayer = material.nLayers() == 0;
    // Skipped only when "Auto" is on and the material has no layers; a name typed by the user is
    // looked up even then. A failed lookup leaves the field blank.
    if (!(v.AutoBase && noLayer) && !material.GetSplatBaseFile(v.Base, true))
        v.Base.clear();
    if (!(v.AutoNormal && noLayer) && !material.GetSplatNormalFile(v.Normal, true))
        v.Normal.clear();
    if (!material.GetSplatDetailFile(v.Detail, true))
        v.Detail.clear();
    return v;
}

void StoreSplatValues(const SplatValues& v, CMaterial& material)
{
    material.SplatAutoBase = v.AutoBase;
    material.SplatBaseFile = v.AutoBase ? std::string() : v.Base;
    material.SplatAutoNormal = v.AutoNormal;
    material.SplatNormalFile = v.AutoNormal ? std::string() : v.Normal;
    material.SplatDetailFile = v.Detail;
}

// --- Material -----------------------------------------------------------------------------

MaterialValues MaterialValuesOf(const CMaterial& m)
{
    MaterialValues v;
    // Read apart from the other fields because storing does not write it back as it is:
    // StoreMaterial takes the name prepared by CheckMaterialValues.
    v.FileName = m.FileName;
    EachMaterialField(v, m, [](auto& value, const auto& field) { value = field; });
    return v;
}

// Reports the first problem found, in the order of the tests. The stored name is set before the
// strata tests, so it may be used only when the returned text is empty.
std::string CheckMaterialValues(const MaterialValues& v, const std::string& climatesDir, std::string& storedFile)
{
    if (v.Name.empty())
        return "Please enter a name for the material.";
    if (v.FileName.empty())
        return "Please enter a filename for the material.";
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // "<= 0" would let NaN pass. The strength does not matter while bump mapping is off.
    if (v.Bump && !(v.BumpStrength > 0.0f))
        return "Invalid bump map strength. Must be greater than zero.";
    storedFile = v.FileName;
    // A relative name is kept as typed. With "D:/Climates" as the folder,
    // "D:/Climates/Alps/a.mat.xml" is stored as "Alps/a.mat.xml".
    if (IsAbsolutePath(Slashes(v.FileName)))
        storedFile = StoredName(v.FileName, climatesDir);
    // Strata settings are tested only while strata is on, so a leftover file name cannot block OK.
    if (v.Strata)
    {
        if (v.StrataFile.empty())
            return "Please enter a filename for the strata layer.";
        if (!ExistsAt(ResolveIn(v.StrataFile, climatesDir)))
            return "Strata file not found.";
        if (!(v.StrataStrength > 0.0f))
            return "Invalid strata strength. Must be greater than zero.";
        if (!(v.StrataScale > 0.0f))
            return "Invalid strata scaling. Must be greater than zero.";
    }
    return {};
}

bool StoreMaterial(const MaterialValues& v, const std::string& storedFile, const CMaterial& working,
                   CMaterial& material)
{
    // The material may be in use by land types elsewhere: its loaded images
    // belong to the old layers.
    material.FreeTextures();
    // The copy must come before the field values: the other way round, the working material's
    // settings would overwrite what the user entered. When it fails, neither the file name nor the
    // fields are written.
    if (!working.CopyTo(&material))
        return false;
    material.FileName = storedFile;
    EachMaterialField(v, material, [](const auto& value, auto& field) { field = value; });
    return true;
}

std::string ProposedMaterialFile(const std::string& text, const std::string& name, const std::string& climatesDir)
{
    // With no file name yet, one is made from the material's name: "Rock" proposes "Rock.mat.xml"
    // in the climates folder.
    if (text.empty())
        return Join(climatesDir, name + ".mat.xml");
    return ResolveIn(text, climatesDir);
}

std::string FileNamePart(const std::string& path)
{
    // Looks for either kind of slash, since stored names may hold both. A path without one is
    // returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Builds the text of a layer from its two names without their folders, for example TX="rock.jpg",
// BM="rock_b.png". An absent map is left out together with its comma.
std::string LayerDescription(const CTexLayer& layer)
{
    std::string text;
    if (!layer.TexFileName.empty())
        text = "TX=\"" + FileNamePart(layer.TexFileName) + "\"";
    if (!layer.BumpFileName.empty())
    {
        if (!text.empty())
            text += ", ";
        text += "BM=\"" + FileNamePart(layer.BumpFileName) + "\"";
    }
    return text.empty() ? "[empty]" : text;
}

bool RemoveLayerAt(CMaterial& material, int index)
{
    if (index < 0 || index >= material.nLayers())
        return false;
    // The material offers no removal of one layer: keep the others and
    // rebuild the stack from them.
    std::vector<CTexLayer> kept(static_cast<size_t>(material.nLayers() - 1));
    for (int i = 0, k = 0; i < material.nLayers(); ++i)
    {
        CTexLayer* pLayer = nullptr;
        if (i == index)
            continue;
        // k advances only for layers that stay: removing index 1 of three puts layers 0 and 2 into
        // kept[0] and kept[1]. A failure here returns before the material has been touched.
        if (!material.GetLayer(i, &pLayer) || !pLayer->CopyTo(&kept[static_cast<size_t>(k++)]))
            return false;
    }
    // Every remaining layer must be in kept by now, because this call drops the originals.
    material.FreeTexLayers();
    for (CTexLayer& layer : kept)
    {
        CTexLayer* pNew = nullptr;
        if (!material.AddLayer(&pNew) || !layer.CopyTo(pNew))
            return false;
        // Set after the copy, so that it names this material whatever CopyTo wrote there.
        pNew->Owner = &material;
    }
    return true;
}

// --- Preview ----------------------------------------------------------------------------------

bool RenderMaterialPreview(CMaterial& material, CMapWrap& map)
{
    if (!map.InitMap(PREVIEW_CX, PREVIEW_CY, MAPTYPE_RGB, 1.0f, false))
        return false;
    // The left half shows the texture colours and the right half the bump values. x runs on across
    // the middle, so the right half samples the area beside the left one, not the same spot again.
    // An odd width would give the extra column to the bump side.
    const int half = PREVIEW_CX / 2;
    for (int y = 0; y < PREVIEW_CY; ++y)
    {
        uint8_t* row = map.GetLinePtr(y);
        if (!row)
            return false;
        for (int x = 0; x < half; ++x)
        {
            colour c{0, 0, 0};
            // A point without a colour is drawn black; the reset discards anything the failed call
            // left in c.
            if (!material.GetTexCol(x, y, PREVIEW_RES, c))
                c = colour{0, 0, 0};
            // Three bytes per pixel, so pixel x starts at byte 3 * x.
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
        for (int x = half; x < PREVIEW_CX; ++x)
        {
            vector3c b{0, 0, 0};
            if (!material.GetBumpCol(x, y, PREVIEW_RES, b))
                b = vector3c{0, 0, 0}; // no bump mapping: flat grey
            row[3 * x] = BumpPreviewByte(b.x);
            row[3 * x + 1] = BumpPreviewByte(b.y);
            row[3 * x + 2] = BumpPreviewByte(b.z);
        }
    }
    return true;
}

std::string NewPreviewPath()
{
    std::string temp;
    // Without a temporary folder the empty result tells the caller that there is no place for a
    // preview. Otherwise only the path is made up here; the image is not written.
    if (theApp().GetTempDir(temp, true).empty())
        return {};
    return Join(Join(Slashes(temp), "MaterialPreview"), std::to_string(GetUID()) + ".png");
}

// --- Manager -----------------------------------------------------------------------------------

ManagerButtonState ManagerButtons(int r, int n)
{
    // r is the list row, where row 0 is the new-entry row, so material i stands in row i + 1; n
    // counts the materials. With n = 3, row 1 cannot move up, row 3 cannot move down because 2 < 2
    // is false, and row 2 can do both. Row 0 or no selection leaves just "Create".
    ManagerButtonState s{};
    const bool material = r >= 1;
    s.FirstCaption = material ? "Copy" : "Create";
    s.Edit = s.Remove = material;
    s.Up = r >= 2;
    s.Down = material && r - 1 < n - 1;
    return s;
}

std::string NewMaterialName(int count)
{
    return "Material " + std::to_string(count);
}

CMaterial* MaterialAt(const CVarList& list, int i)
{
    void* pData = nullptr;
    // Asking for this type is what justifies the cast below; an entry that does not yield it gives
    // null.
    if (!list.GetItemDataI(i, VarID_material, &pData))
        return nullptr;
    return static_cast<CMaterial*>(pData);
}

bool NameClashes(const CVarList& list, const CMaterial* pMaterial)
{
    if (!pMaterial)
        return false;
    for (int i = 0; i < list.nItems(); ++i)
    {
        const CMaterial* pOther = MaterialAt(list, i);
        // Compared by address first, so a material in the list does not clash with itself. A
        // separate copy of it would, so pass the list's own object. Letter case makes no
        // difference.
        if (pOther && pOther != pMaterial && EqualNoCase(pOther->Name, pMaterial->Name))
            return true;
    }
    return false;
}

std::string ClashMessage(const std::string& name)
{
    return "The name '" + name + "' is already taken by another material.\r\nPlease enter a new name.";
}

ManagerPlaces ArrangeManager(int W, int H, const ManagerLayoutValues& v)
{
    ManagerPlaces p{};
    // The cast assigns only the button-column base of the result; the list and the four action
    // buttons are placed after it, in slots 0 to 3 from Create to Remove.
    static_cast<resman::ButtonColumn&>(p) = resman::ArrangeButtonColumn(W, H, 4, v);
    p.List = resman::ListBesideColumn(W, H, v);
    p.Create = resman::ColumnButton(W, 0, v);
    p.Load = resman::ColumnButton(W, 1, v);
    p.Edit = resman::ColumnButton(W, 2, v);
    p.Remove = resman::ColumnButton(W, 3, v);
    return p;
}
} // namespace materials
