/*
 * Edits and draws three linked lists: land-type entries name a material and its index, material
 * entries hold a zero-based AlphaID, and each layer list names its member materials.
 * AlphaLists_Copy takes them out of the project, AlphaMoveMaterial changes the copies and restores
 * the links between them, and AlphaLists_Apply writes them back. AlphaRows, AlphaComboEntries and
 * AlphaPreview_Coverage only read the lists and rely on those links agreeing. Functions with an
 * error argument report failures through Fail, which stores the reason and yields false. The
 * option functions at the end turn plain values into steps, texts and checks and keep no state.
 */
#include "ui/wizard/panes/AlphaPaneRules.h"

#include <algorithm>
#include <array>

#include "base/TextUtils.h"
#include "calc/derived/AttrLookups.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"
#include "ui/wizard/panes/ResTiling.h"
#include "vars/CVar.h"

namespace
{
constexpr const char* kTypeList = "Alpha.TypeList";
constexpr const char* kMtlList = "Alpha.MtlList";
constexpr const char* kAlphaList = "Alpha.AlphaList";

// Yields a pointer to the list itself, not a copy, or null when the lookup fails.
CVarList* ProjectList(CMapGroup& group, const char* path)
{
    CVar* pVar = nullptr;
    return group.WorkList().GetItem(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

CVarList* ListAt(const CVarList& list, int index)
{
    CVar* pVar = nullptr;
    return list.GetItemI(index, &pVar) && pVar ? pVar->GetList() : nullptr;
}

// Material entries are found by their plain name: a material name may hold
// a dot, which a path lookup would take apart.
CVarList* Material(const CVarList& mtls, const std::string& name)
{
    const int i = mtls.FindItemA(name.c_str());
    return i < 0 ? nullptr : ListAt(mtls, i);
}

// Checks the stored type before reading, so an absent item or one of another type fails. On
// failure value keeps what the caller put there, which AlphaPreview_Coverage uses for its -1
// default.
bool ReadInt(const CVarList& entry, const char* item, int& value)
{
    int32_t v = 0;
    if (entry.GetItemTypeA(item) != VarID_int || !entry.GetItemValueA(item, VarID_int, &v))
        return false;
    value = v;
    return true;
}

bool Fail(std::string& error, const char* reason)
{
    error = reason;
    return false;
}
} // namespace

bool AlphaLists_Ready(CMapGroup& group)
{
    if (!ProjectList(group, kTypeList) || !ProjectList(group, kMtlList) || !ProjectList(group, kAlphaList))
        return false;
    uint8_t dirty = 0;
    // An absent flag counts as clean, but a flag that exists and cannot be read as a bool makes
    // the lists not ready.
    return !group.Settings().Exists("Alpha.TypeListIsDirty") ||
           (group.Settings().Get("Alpha.TypeListIsDirty", VarID_bool, &dirty) && dirty == 0);
}

bool AlphaLists_Copy(CMapGroup& group, AlphaLayerLists& out)
{
    const CVarList* pTypes = ProjectList(group, kTypeList);
    const CVarList* pMtls = ProjectList(group, kMtlList);
    const CVarList* pAlphas = ProjectList(group, kAlphaList);
    // All three sources are checked before the first copy, so a missing list leaves out untouched.
    return pTypes && pMtls && pAlphas && out.Types.CopyList(pTypes) && out.Mtls.CopyList(pMtls) &&
           out.Alphas.CopyList(pAlphas);
}

bool AlphaLists_Apply(CMapGroup& group, const AlphaLayerLists& lists)
{
    CVarList* pTypes = nullptr;
    CVarList* pMtls = nullptr;
    CVarList* pAlphas = nullptr;
    // Missing lists are created first, so that no contents are replaced unless all three targets
    // exist.
    if (!group.WorkList().GetOrCreateList(kTypeList, &pTypes) ||
        !group.WorkList().GetOrCreateList(kMtlList, &pMtls) ||
        !group.WorkList().GetOrCreateList(kAlphaList, &pAlphas))
        return false;
    return pTypes->CopyList(&lists.Types) && pMtls->CopyList(&lists.Mtls) && pAlphas->CopyList(&lists.Alphas);
}

int AlphaLists_LayerCount(CMapGroup& group)
{
    const CVarList* pAlphas = ProjectList(group, kAlphaList);
    return pAlphas ? pAlphas->nItems() : -1;
}

std::string AlphaCoverageText(double coverage)
{
    const double percent = 100.0 * coverage;
    if (percent >= 10.0)
        return FormatStr("%.0f%%", percent);
    if (percent >= 1.0)
        return FormatStr("%.1f%%", percent);
    return FormatStr("%.2f%%", percent);
}

// Walks the layers rather than the material list, and finds each member's material entry by name.
// Row numbers equal material indices only while the material list is ordered like the layers,
// which AlphaMoveMaterial restores after each move. On failure rows keeps the rows built so far.
bool AlphaRows(const AlphaLayerLists& lists, std::vector<AlphaRow>& rows, std::string& error)
{
    rows.clear();
    for (int j = 0; j < lists.Alphas.nItems(); ++j)
    {
        const CVarList* pAlpha = ListAt(lists.Alphas, j);
        if (!pAlpha)
            return Fail(error, "cannot get AlphaEntry");
        for (int k = 0; k < pAlpha->nItems(); ++k)
        {
            CVar* pMember = nullptr;
            if (!pAlpha->GetItemI(k, &pMember) || !pMember)
                return Fail(error, "cannot get member of AlphaEntry");
            const int m = lists.Mtls.FindItemA(pMember->GetName().c_str());
            CVar* pMtlVar = nullptr;
            if (m < 0 || !lists.Mtls.GetItemI(m, &pMtlVar) || !pMtlVar)
                return Fail(error, "cannot get MtlEntry var for AlphaEntry");
            const CVarList* pMtl = pMtlVar->GetList();
            if (!pMtl)
                return Fail(error, "cannot get TexEntry data");
            float coverage = 0.0f;
            if (pMtl->GetItemTypeA("Coverage") != VarID_float ||
                !pMtl->GetItemValueA("Coverage", VarID_float, &coverage))
                return Fail(error, "cannot get Coverage data");
            int alphaId = 0;
            if (!ReadInt(*pMtl, "AlphaID", alphaId))
                return Fail(error, "cannot get AlphaID data");
            // AlphaID counts from 0 and the shown number from 1.
            rows.push_back({pMember->GetName(), AlphaCoverageText(coverage), std::to_string(alphaId + 1)});
        }
    }
    return true;
}

// An entry's index is the zero-based layer, so current selects the right entry directly and the
// chosen index can serve as choice in AlphaMoveMaterial. With 2 layers and 5 materials the entries
// are "1", "2" and "new/end", and index 2 asks for a new layer.
bool AlphaComboEntries(const AlphaLayerLists& lists, int row, std::vector<std::string>& entries, int& current,
                       std::string& error)
{
    entries.clear();
    current = -1;
    if (row < 0 || row >= lists.Mtls.nItems())
        return Fail(error, "invalid iItem");
    const CVarList* pMtl = ListAt(lists.Mtls, row);
    if (!pMtl || !ReadInt(*pMtl, "AlphaID", current))
        return Fail(error, "cannot retrieve AlphaID");
    const int layers = lists.Alphas.nItems();
    for (int i = 1; i <= layers; ++i)
        entries.push_back(std::to_string(i));
    if (layers < lists.Mtls.nItems())
        entries.push_back("new/end");
    return true;
}

// Works on the lists in place: the name goes into the new layer, leaves the old one, and then
// AlphaID, the material order and MtlIndex are all derived again from the layers. With layers {a}
// and {b, c}, moving a to choice 1 gives {b, c, a}; the emptied layer 0 goes, all three get
// AlphaID 0, and newRow is 2. Nothing is rolled back when a later step fails.
bool AlphaMoveMaterial(AlphaLayerLists& lists, int row, int choice, int& newRow, std::string& error)
{
    newRow = -1;
    CVarList& alphas = lists.Alphas;
    CVarList& mtls = lists.Mtls;
    // An invalid row or a negative choice is not an error; it returns true with newRow still -1.
    if (row < 0 || row >= mtls.nItems() || choice < 0)
        return true;
    CVar* pMtlVar = nullptr;
    if (!mtls.GetItemI(row, &pMtlVar) || !pMtlVar)
        return Fail(error, "cannot get TexEntry var");
    CVarList* pMtl = pMtlVar->GetList();
    if (!pMtl)
        return Fail(error, "cannot get TexEntry data");
    const std::string name = pMtlVar->GetName();
    int oldId = 0;
    if (!ReadInt(*pMtl, "AlphaID", oldId))
        return Fail(error, "cannot get AlphaID from TexEntry");
    // Choosing the present layer changes nothing, but newRow still reports the row.
    if (choice == oldId)
    {
        newRow = row;
        return true;
    }
    // The AlphaID must agree with the layer list: the material has to be a member of the layer it
    // claims, or the move stops before anything is changed.
    CVarList* pOld = oldId >= 0 ? ListAt(alphas, oldId) : nullptr;
    if (!pOld || pOld->FindItemA(name.c_str()) < 0)
        return Fail(error, "cannot get OldAlpha");
    const int layers = alphas.nItems();
    if (choice > layers)
        return Fail(error, "cannot get NewAlpha");
    CVarList* pNew = nullptr;
    // A choice equal to the layer count is the "new/end" entry and appends an unnamed, empty
    // layer.
    if (choice == layers)
    {
        CVar* pCreated = nullptr;
        if (!alphas.Create(VarID_varlist, nullptr, &pCreated) || !pCreated || !(pNew = pCreated->GetList()))
            return Fail(error, "cannot create new AlphaList");
    }
    else if (!(pNew = ListAt(alphas, choice)))
        return Fail(error, "cannot get NewAlpha");
    // The name is added before it is removed from the old layer, so a failure here leaves the
    // material where it was. The item carries no value; its name alone makes the membership.
    if (!pNew->Create(VarID_void, name.c_str()))
        return Fail(error, "cannot get NewAlpha");
    pOld->DeleteItemI(pOld->FindItemA(name.c_str()));
    // Removing the layer shifts later ones down by one. That is why the target was fetched by
    // index beforehand and why the IDs are renumbered below.
    if (pOld->nItems() == 0)
        alphas.DeleteItemI(oldId);

    // Materials follow the layers, layer by layer, member by member.
    int position = 0;
    for (int j = 0; j < alphas.nItems(); ++j)
    {
        const CVarList* pAlpha = ListAt(alphas, j);
        if (!pAlpha)
            return Fail(error, "cannot get AlphaEntry in final sort");
        for (int k = 0; k < pAlpha->nItems(); ++k, ++position)
        {
            CVar* pMember = nullptr;
            if (!pAlpha->GetItemI(k, &pMember) || !pMember)
                return Fail(error, "cannot get member of AlphaEntry in final sort");
            CVarList* pEntry = Material(mtls, pMember->GetName());
            if (!pEntry)
                return Fail(error, "cannot get TexEntry in final sort");
            // The layer's index after any removal becomes the AlphaID of each of its members.
            const int32_t id = j;
            if (!pEntry->SetItemValueA("AlphaID", VarID_int, &id))
                return Fail(error, "can neither get nor create AlphaID in TexEntry in final sort");
            // position runs on across layers, so layers {b, c} and {a} put b, c and a at 0, 1 and
            // 2.
            if (!mtls.SortTo(pMember->GetName().c_str(), position))
                return Fail(error, "cannot get TexEntry in final sort");
        }
    }
    // The reordering made the stored indices stale, so each land type finds its material again by
    // name. A name that is not in the material list fails the call.
    for (int t = 0; t < lists.Types.nItems(); ++t)
    {
        CVarList* pType = ListAt(lists.Types, t);
        if (!pType)
            return Fail(error, "cannot get TypeEntry in MtlID update");
        std::string mtlName;
        if (pType->GetItemTypeA("MtlName") != VarID_string ||
            !pType->GetItemValueA("MtlName", VarID_string, &mtlName))
            return Fail(error, "cannot get MtlName from TypeEntry for update");
        const int32_t index = mtls.FindItemA(mtlName.c_str());
        if (index < 0)
            return Fail(error, "cannot get Material index from TexList for MtlIndex update");
        if (!pType->SetItemValueA("MtlIndex", VarID_int, &index))
            return Fail(error, "cannot set MtlIndex from TypeEntry for update");
    }
    // The material's row has usually changed with the sort, so it is looked up by name.
    newRow = mtls.FindItemA(name.c_str());
    return true;
}

int AlphaPreviewFactor(int width, int height, int maxSide)
{
    // width / a <= maxSide (integer division) holds from a = width / (maxSide + 1) + 1.
    const int side = std::max(maxSide, 1) + 1;
    // With maxSide 192 the divisor is 193: a width of 192 keeps factor 1, while 193 needs 2. A
    // 1000 x 500 map gives 5 + 1 = 6 and 2 + 1 = 3; the larger factor serves both sides, so the
    // proportions hold and the preview is 166 x 83.
    return std::max({1, width / side + 1, height / side + 1});
}

namespace
{
// The preview of a w x h map, one pixel of every factor-th in each direction;
// pixel(x, y, rgb) gives the colour of the map's pixel at x, y and fails
// the whole.
template <class Pixel> bool FillPreview(int w, int h, AlphaPreview& out, Pixel pixel)
{
    const int a = AlphaPreviewFactor(w, h);
    // Rounding down keeps every sample inside the map, since (w / a - 1) * a is less than w.
    out.Width = w / a;
    out.Height = h / a;
    out.Rgb.assign(static_cast<size_t>(out.Width) * out.Height * 3, 0);
    for (int j = 0; j < out.Height; ++j)
        for (int i = 0; i < out.Width; ++i)
            if (!pixel(i * a, j * a, &out.Rgb[(static_cast<size_t>(j) * out.Width + i) * 3]))
                return false;
    return true;
}
} // namespace

bool AlphaPreview_Image(CMapWrap& rgb, AlphaPreview& out)
{
    const int w = rgb.GetWidth();
    const int h = rgb.GetHeight();
    if (!rgb.IsInitialised() || w <= 0 || h <= 0)
        return false;
    return FillPreview(w, h, out,
                       [&rgb](int x, int y, uint8_t* dst)
                       {
                           // The buffer has room for four bytes, of which the first three go into
                           // the preview.
                           uint8_t px[4] = {};
                           if (!rgb.GetPixel(x, y, px))
                               return false;
                           std::copy(px, px + 3, dst);
                           return true;
                       });
}

// Colours each sampled pixel by following its code to a land type, from there to a material, and
// from there to a layer. The lists are only read, so the picture shows edits that have not yet
// been applied to the project.
bool AlphaPreview_Coverage(CMapGroup& group, CMapWrap& miniAM, const AlphaLayerLists& lists, int row,
                           int displayChannels, AlphaPreview& out, std::string& error)
{
    const int w = miniAM.GetWidth();
    const int h = miniAM.GetHeight();
    if (!miniAM.IsInitialisedAs(MAPTYPE_AM) || w <= 0 || h <= 0)
        return Fail(error, "cannot get MiniAM");
    // Each material's layer, and the current row's.
    std::vector<int> layerOf(static_cast<size_t>(lists.Mtls.nItems()), -1);
    for (int m = 0; m < lists.Mtls.nItems(); ++m)
    {
        const CVarList* pMtl = ListAt(lists.Mtls, m);
        // Only the current row's entry must be readable. Another material that fails keeps layer
        // -1.
        if (!pMtl && m == row)
            return Fail(error, "cannot getpMtlEntry");
        if (pMtl && !ReadInt(*pMtl, "AlphaID", layerOf[static_cast<size_t>(m)]) && m == row)
            return Fail(error, "cannot get AlphaID from MtlEntry");
    }
    // This check must come before layerOf is indexed with row.
    if (row < 0 || row >= lists.Mtls.nItems())
        return Fail(error, "cannot getpMtlEntry");
    const int alphaId = layerOf[static_cast<size_t>(row)];

    // Grey and material of each code, looked up once: the lookups report
    // their failures, which must not come once per pixel.
    struct CodeInfo
    {
        bool Known = false;
        uint8_t Grey = 0;
        int Mtl = -1;
    };
    // One slot for every 16-bit code, so indexing needs no bounds check, and references returned
    // by info stay valid because the vector is never resized.
    std::vector<CodeInfo> codes(65536);
    auto info = [&](uint16_t code) -> const CodeInfo&
    {
        CodeInfo& c = codes[code];
        if (c.Known)
            return c;
        // Set before the lookups, so a code whose lookup fails is not tried again.
        c.Known = true;
        uint32_t colour = 0;
        // A zero high byte means land-type index 0; no colour is asked for and the grey stays
        // black.
        if ((code >> 8) != 0 && calc_AM_GetPixelColour(group, code, &colour))
        {
            const int sum = static_cast<int>(colour & 0xFF) + static_cast<int>((colour >> 8) & 0xFF) +
                            static_cast<int>((colour >> 16) & 0xFF);
            // 0.7 x the mean, truncated, in whole numbers.
            c.Grey = static_cast<uint8_t>(sum * 7 / 30);
        }
        // Land-type entries are named by the decimal key: code 0x0503 has climate 3 and land type
        // 5, giving 3 x 256 + 5 and the name "773". Without an entry Mtl stays -1, which matches
        // no row, and the pixel stays grey.
        const int t = lists.Types.FindItemA(std::to_string(AlphaTypeKey(code)).c_str());
        const CVarList* pType = t < 0 ? nullptr : ListAt(lists.Types, t);
        int mtl = -1;
        if (pType && ReadInt(*pType, "MtlIndex", mtl))
            c.Mtl = mtl;
        return c;
    };

    return FillPreview(w, h, out,
                       [&](int x, int y, uint8_t* dst)
                       {
                           uint16_t code = 0;
                           if (!miniAM.GetPixel(x, y, &code))
                               return Fail(error, "cannot get MiniAM");
                           const CodeInfo& c = info(code);
                           std::array<uint8_t, 3> px{c.Grey, c.Grey, c.Grey};
                           if (c.Mtl == row)
                           {
                               px = {0, 0, 0};
                               // With four display channels layer 5 falls on channel 1, green, and
                               // layer 7 on channel 3, shown as white. With one channel or fewer
                               // the row is always red.
                               const int channel = displayChannels <= 1 ? 0 : alphaId % displayChannels;
                               if (channel == 3)
                                   px = {255, 255, 255};
                               else if (channel >= 0 && channel < 3)
                                   px[static_cast<size_t>(channel)] = 255;
                           }
                           else if (c.Mtl >= 0 && c.Mtl < static_cast<int>(layerOf.size()) &&
                                    layerOf[static_cast<size_t>(c.Mtl)] == alphaId)
                           {
                               px = {0, 0, 0};
                               // The added 3 keeps the index within 0..2 even for a negative
                               // AlphaID; 180 instead of 255 is the dimming.
                               px[static_cast<size_t>(((alphaId % 3) + 3) % 3)] = 180;
                           }
                           std::copy(px.begin(), px.end(), dst);
                           return true;
                       });
}

int AlphaLayersPerImage(int n)
{
    return n == 1 || n == 3 || n == 4 ? n : 3;
}

// Rounds up: 5 layers at 4 per image give (5 + 3) / 4 = 2 images. The guard also prevents a
// division by zero.
int AlphaImageCount(int layers, int perImage)
{
    if (layers <= 0 || perImage <= 0)
        return 0;
    return (layers + perImage - 1) / perImage;
}

// Position 0 is off and each further one doubles the radius, so position 4 gives 8. The cap of 30
// keeps the shift within a positive int.
int AlphaAAFromPosition(int position)
{
    return position <= 0 ? 0 : 1 << std::min(position - 1, 30);
}

// Counts halvings, so a radius between two powers falls to the lower one: 5 becomes 2, then 1, and
// gives position 3, the place of radius 4. Anything from 32 up gives 6.
int AlphaAAPosition(int radius)
{
    if (radius <= 0)
        return 0;
    int position = 1;
    while (radius >= 2 && position < 6)
    {
        radius /= 2;
        ++position;
    }
    return position;
}

std::string AlphaAAText(int radius)
{
    return radius == 0 ? "off" : FormatStr("%dx", radius);
}

int AlphaRatioStep(int ratio, int delta)
{
    // The upper limit is the same 32 that AlphaOptionsRefusal accepts.
    return std::clamp(PowerOfTwoStep(ratio, delta), 1, 32);
}

int AlphaTileStep(int tileSize, int delta)
{
    return std::clamp(PowerOfTwoStep(tileSize, delta), 64, 8192);
}

std::string AlphaMosaicText(const AlphaOptions& o)
{
    if (!o.MosaicFlag)
        return "";
    // Must precede the divisions by TileSize below.
    if (o.TileSize <= 0)
        return "Invalid tile size!";
    if (o.HFnx <= 0 || o.HFny <= 0)
        return "";
    const int64_t ratio = o.HiResRatio == 0 ? 1 : o.HiResRatio;
    // Partly filled tiles count as whole ones: 1000 samples at ratio 2 with tiles of 512 give
    // (2000 + 511) / 512 = 4. The 64-bit ratio also makes the product 64-bit.
    const int64_t tx = (o.HFnx * ratio + o.TileSize - 1) / o.TileSize;
    const int64_t ty = (o.HFny * ratio + o.TileSize - 1) / o.TileSize;
    return FormatStr("%lld x %lld mosaic", static_cast<long long>(tx), static_cast<long long>(ty));
}

std::string AlphaHiResText(const AlphaOptions& o)
{
    // A ratio of 0 reads as 1 here, though AlphaOptionsRefusal rejects it.
    const int64_t ratio = o.HiResRatio == 0 ? 1 : o.HiResRatio;
    if (ratio < 2)
        return "";
    return FormatStr("%lld x %lld pixels", static_cast<long long>(o.HFnx * ratio),
                     static_cast<long long>(o.HFny * ratio));
}

// The checks run in order and the first that fails supplies the message, so a missing filename is
// reported before any bad number.
std::string AlphaOptionsRefusal(const AlphaOptions& o)
{
    if (o.ExportFlag && o.FileName.empty())
        return "Please enter a filename.";
    if (o.MosaicFlag && o.TileSize < 1)
        return "Invalid mosaic tile size";
    if (o.HiResRatio < 1)
        return "The minimum res ratio is 1";
    if (o.HiResRatio > 32)
        return "The maximum res ratio is 32";
    // The size limit applies only to maps saved whole.
    if (o.MosaicFlag)
        return "";
    // The cast on the first factor carries the whole product in 64 bits. The limit is on area, not
    // on sides: 4096 x 1024 at ratio 1 is exactly 4194304 and passes, while 1025 x 1025 at ratio 2
    // is 4202500 and is refused.
    const int64_t pixels = static_cast<int64_t>(o.HiResRatio) * o.HFnx * o.HiResRatio * o.HFny;
    if (pixels <= kAlphaMaxWholePixels)
        return "";
    return FormatStr("Maps larger than %d x %d pixels in size must be saved as mosaics.", kAlphaMaxWholeSide,
                     kAlphaMaxWholeSide);
}
