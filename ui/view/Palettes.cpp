/*
 * Keeps the palettes in one list of the application settings and hands a chosen one to a view's
 * colours. Loading works on that list in three steps: images are read into buffers, the built-in
 * palettes are computed over them, and palettes without an image are written out. The order
 * matters, because the built-in colours must win over a file of the same name and the last step
 * saves what the first two left behind. Choosing a palette finds it by name, checks its buffer and
 * passes it on to be copied.
 */
#include "ui/view/Palettes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/ScriptLibraries.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "maps/CMapWrap.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/view/PixelColours.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

// A name's position is the palette number that BuiltInEntry switches on, so a change of order here
// has to be made there too.
const char* const kBuiltInPaletteNames[kBuiltInPaletteCount] = {
    "Monochrome", "Logarithmic", "Rainbow", "EGA-VGA",      "Red",
    "Green",      "Blue",        "Thermal", "Boolean", "InverseBoolean"};

namespace
{
constexpr const char* kPaletteList = "View.Palette";
constexpr int kBuiltInEntries = 256;
constexpr int kFileWidth = 20;

colour Rgb(int r, int g, int b)
{
    colour c{};
    return c.FromRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

// The sixteen display colours, the grey ramp and two hue wheels, then the
// wheels lightened and darkened twice.
std::array<colour, kBuiltInEntries> MakeEgaVga()
{
    // Entries 0 to 15 are the display colours, 16 to 31 the greys, 32 to 55 and 56 to 79 the two
    // wheels, and 80 to 103 the second wheel lightened. Entries 104 to 175 darken 32 to 103, and
    // 176 to 247 darken those again. The last eight entries keep their initial value.
    std::array<colour, kBuiltInEntries> t{};
    static constexpr int kBase[16][3] = {{0, 0, 0},      {0, 0, 168},    {0, 168, 0},    {0, 168, 168},
                                         {168, 0, 0},    {168, 0, 168},  {168, 84, 0},   {168, 168, 168},
                                         {84, 84, 84},   {84, 84, 252},  {84, 252, 84},  {84, 252, 252},
                                         {252, 84, 84},  {252, 84, 252}, {252, 252, 84}, {252, 252, 252}};
    static constexpr int kGreys[16] = {0, 20, 32, 44, 56, 68, 80, 96, 112, 128, 144, 160, 180, 200, 224, 252};
    for (int i = 0; i < 16; ++i)
    {
        t[i] = Rgb(kBase[i][0], kBase[i][1], kBase[i][2]);
        t[16 + i] = Rgb(kGreys[i], kGreys[i], kGreys[i]);
    }
    static constexpr int kWheel1[24][3] = {
        {0, 0, 252},   {64, 0, 252},  {124, 0, 252}, {188, 0, 252}, {252, 0, 252}, {252, 0, 188},
        {252, 0, 124}, {252, 0, 64},  {252, 0, 0},   {252, 64, 0},  {252, 124, 0}, {252, 188, 0},
        {252, 252, 0}, {188, 252, 0}, {124, 252, 0}, {64, 252, 0},  {0, 252, 0},   {0, 252, 64},
        {0, 252, 124}, {0, 252, 188}, {0, 252, 252}, {0, 188, 252}, {0, 124, 252}, {0, 64, 252}};
    static constexpr int kWheel2[24][3] = {
        {124, 124, 252}, {156, 124, 252}, {188, 124, 252}, {220, 124, 252}, {252, 124, 252}, {252, 124, 220},
        {252, 124, 188}, {252, 124, 156}, {252, 124, 124}, {252, 156, 124}, {252, 188, 124}, {252, 220, 124},
        {252, 252, 124}, {220, 252, 124}, {188, 252, 124}, {156, 252, 124}, {124, 252, 124}, {124, 252, 156},
        {124, 252, 188}, {124, 252, 220}, {124, 252, 252}, {124, 220, 252}, {124, 188, 252}, {124, 156, 252}};
    for (int i = 0; i < 24; ++i)
    {
        t[32 + i] = Rgb(kWheel1[i][0], kWheel1[i][1], kWheel1[i][2]);
        t[56 + i] = Rgb(kWheel2[i][0], kWheel2[i][1], kWheel2[i][2]);
    }
    // The three loops below must stay in this order, since each reads entries that an earlier one
    // has filled. A channel of 252 becomes 112 in the first darkening and 64 in the second.
    auto map = [](colour c, auto fn) { return Rgb(fn(c.r), fn(c.g), fn(c.b)); };
    for (int i = 80; i < 104; ++i)
        t[i] = map(t[i - 24], [](int c) { return c < 200 ? c + 56 : 255; });
    for (int i = 104; i < 176; ++i)
        t[i] = map(t[i - 72], [](int c) { return int(double(c) / 2.25); });
    for (int i = 176; i < 248; ++i)
        t[i] = map(t[i - 72], [](int c) { return int(double(c) / 1.75); });
    return t;
}

// The built-in palette's index in kBuiltInPaletteNames, -1 for another name.
int BuiltInIndex(const std::string& name)
{
    for (int k = 0; k < kBuiltInPaletteCount; ++k)
        if (name == kBuiltInPaletteNames[k])
            return k;
    return -1;
}

// Computes one entry from the palette's number. The caller keeps i within 0 to 255, because the
// table of palette 3 is indexed without a check. Number 9 is handled by the default branch.
colour BuiltInEntry(int palette, int i)
{
    switch (palette)
    {
    case 0:
        return Rgb(i, i, i);
    // The logarithm of 1 to 256 runs from 0 to 8 and is stretched to 0 to 255: entry 15 gives 4 *
    // 255 / 8, cut to 127.
    case 1: {
        // Base 2 keeps the top entry exactly white.
        const int g = int(std::log2(double(i + 1)) * 255.0 / 8.0);
        return Rgb(g, g, g);
    }
    case 2:
        // Dividing by 256 keeps the last entry just short of the rainbow's white end, at (255,
        // 248, 255).
        return colour{}.FromCOLORREF(GetRainbowColour(float(i) / 256.0f));
    case 3: {
        // Built once, on first use. C++ makes the initialisation of a local static safe when
        // several threads arrive together.
        static const std::array<colour, kBuiltInEntries> s_EgaVga = MakeEgaVga();
        return s_EgaVga[i];
    }
    case 4:
        return Rgb(i, 0, 0);
    case 5:
        return Rgb(0, i, 0);
    case 6:
        return Rgb(0, 0, i);
    case 7:
        // Red rises over the whole range, green from 100 and blue from 180, and all three reach
        // 255 together. Entry 200 gives (200, 164, 68); below the starting points the maximum
        // turns negative results into 0.
        return Rgb(i, std::max(0, (i - 100) * 255 / 155), std::max(0, (i - 180) * 255 / 75));
    case 8:
        return i == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
    default:
        return i == 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    }
}

CVarList* GetOrCreatePaletteList()
{
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kPaletteList, &pData) || !pData)
        return nullptr;
    return static_cast<CVarList*>(pData);
}

// The list's buffer item of that name, created when missing; null when the
// name holds something else or nothing can be created.
CBufferWrap* PaletteBuffer(CVarList& list, const std::string& name)
{
    void* pData = nullptr;
    if (!list.GetOrCreateData(VarID_buffer, name.c_str(), &pData) || !pData)
        return nullptr;
    return static_cast<CBufferWrap*>(pData);
}

// A palette name that a file supplied becomes part of a path only when it
// names a file directly inside the palettes folder.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

void LoadImagePalettes(CVarList& list, CMapGroup* group)
{
    CVarList files;
    // A failed scan is not reported, and the caller goes on with the built-in palettes.
    if (!M4TRfns::ScanResourceFolder(files, "Palettes", "png"))
        return;
    for (int f = 0; f < files.nItems(); ++f)
    {
        std::string path;
        if (!files.GetItemValueI(f, VarID_string, &path))
            continue;
        CMapWrap image;
        // Without a project there is no group to load with, so each file found is reported and
        // passed over.
        if (!group || !group->LoadMapFile2(&image, path.c_str(), MAPTYPE_RGB, nullptr, false, false))
        {
            ReportError("CM4TRApp::LoadPalettes error:\r\n - cannot load palette buffer '" + path + "'");
            continue;
        }
        image.SetHorizScale(1.0f);
        image.SetWrapFlag(false);
        // The file name without folder and extension becomes the palette's name. A file named like
        // a built-in palette fills the same buffer, which LoadBuiltInPalettes then overwrites.
        const std::string name = StripFileExt(GetFileName(path));
        const int rows = image.GetHeight();
        CBufferWrap* buffer = PaletteBuffer(list, name);
        // Emptied first because the buffer may still hold a palette from an earlier loading,
        // perhaps of another length.
        if (buffer)
            buffer->Free();
        if (!buffer || !buffer->InitByType(rows, VarID_colour))
            ReportError("CM4TRApp::LoadPalettes error:\r\n - cannot initialise palette buffer '" + path + "' (size " +
                        std::to_string(rows) + ")");
        // Row j of column 0 becomes entry j. A pixel that cannot be read leaves its entry as it
        // was, and the palette is still kept.
        for (int j = 0; buffer && j < rows; ++j)
        {
            colour c{};
            if (image.GetPixel(0, j, &c))
                (void)buffer->SetValue(j, &c); // the index is within the buffer
        }
        // Reached after a buffer failure too, so that the loaded image is released in either case.
        image.FreeMap(false);
    }
}

void LoadBuiltInPalettes(CVarList& list)
{
    for (int k = 0; k < kBuiltInPaletteCount; ++k)
    {
        CBufferWrap* buffer = PaletteBuffer(list, kBuiltInPaletteNames[k]);
        if (!buffer)
        {
            ReportError(std::string("CM4TRView::LoadPalettes error:\r\n - cannot create palette '") +
                        kBuiltInPaletteNames[k] + "'");
            continue;
        }
        // A file of a built-in name never changes the built-in colours.
        if (buffer->ItemType() != VarID_colour || buffer->nItems() != kBuiltInEntries)
            buffer->Free();
        // A buffer that already has 256 colour items was not freed above and is simply overwritten
        // in place.
        if (buffer->nItems() == 0 && !buffer->InitByType(kBuiltInEntries, VarID_colour))
            continue;
        for (int i = 0; i < kBuiltInEntries; ++i)
        {
            const colour c = BuiltInEntry(k, i);
            (void)buffer->SetValue(i, &c); // the index is within the buffer
        }
    }
}

// Writes every palette that has no file yet, so that users can see it.
void WriteMissingFiles(const CVarList& list, CMapGroup* group)
{
    std::string resources;
    VarID type = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, type))
    {
        ReportError("CM4TRView::LoadPalettes error:\r\n - cannot get ResDir");
        return;
    }
    const std::string folder = Join(resources, "Palettes");
    for (int p = 0; p < list.nItems(); ++p)
    {
        void* pData = nullptr;
        std::string name;
        if (!list.GetItemDataI(p, VarID_buffer, &pData) || !pData || !list.GetItemNameI(p, name))
            continue;
        const auto& buffer = *static_cast<const CBufferWrap*>(pData);
        const std::string path = Join(folder, name + ".png");
        // Only the file's presence counts, so an image edited by the user is not replaced. A name
        // that is not a plain file name goes on with ok false: nothing is written for it, and it
        // is reported below.
        if (IsPlainFileName(name) && myPathFileExists(path))
            continue;
        CMapWrap image;
        // From here ok carries the first failure onwards: it ends both loops, skips the saving and
        // leads to the report.
        bool ok = IsPlainFileName(name) && buffer.ItemType() == VarID_colour &&
                  image.InitMap(kFileWidth, buffer.nItems(), MAPTYPE_RGB, 1.0f, false);
        for (int j = 0; ok && j < buffer.nItems(); ++j)
        {
            colour c{};
            ok = buffer.GetValue(j, &c);
            // The entry is repeated across the row for the eye; LoadImagePalettes reads back only
            // column 0.
            for (int x = 0; ok && x < kFileWidth; ++x)
                ok = image.SetPixel(x, j, &c);
        }
        if (ok)
        {
            CreateDir(folder);
            ok = group && group->SaveMapFile3(&image, path.c_str(), nullptr, false, false);
        }
        if (!ok)
            ReportError("CM4TRView::LoadPalettes error:\r\n - cannot save palette '" + name + "' to '" + path + "'");
        image.FreeMap(false);
    }
}
} // namespace

bool GetBuiltInPaletteEntry(const std::string& name, int i, colour& out)
{
    // Works from the formulas and not from the settings list, so it can be called before
    // View_LoadPalettes. On false, out is left alone.
    const int k = BuiltInIndex(name);
    if (k < 0 || i < 0 || i >= kBuiltInEntries)
        return false;
    out = BuiltInEntry(k, i);
    return true;
}

CVarList* View_GetPaletteList()
{
    // Only looks the list up; GetOrCreatePaletteList is the one that adds it.
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(kPaletteList, &pVar) && pVar ? pVar->GetList() : nullptr;
}

void View_LoadPalettes()
{
    CVarList* list = GetOrCreatePaletteList();
    if (!list)
    {
        ReportError("CM4TRView::LoadPalettes error:\r\n - can neither get nor create palette list");
        return;
    }
    // Files load and save through the project's map file formats.
    CMapGroup* group = MapGroupOrNull();
    LoadImagePalettes(*list, group);
    LoadBuiltInPalettes(*list);
    WriteMissingFiles(*list, group);
}

bool View_SetPalette(CPixelColours& colours, const std::string& name)
{
    static constexpr const char* kCaller = "CM4TRView::SetPalette";
    CVarList* list = View_GetPaletteList();
    if (!list)
        return ReportFailure(kCaller, "cannot get palette list");
    void* pData = nullptr;
    const int index = list->FindItemA(name.c_str());
    // The index is tested first because a name that is missing gives a negative one, which must
    // not reach GetItemDataI.
    if (index < 0 || !list->GetItemDataI(index, VarID_buffer, &pData) || !pData)
        return ReportFailure(kCaller, "palette '" + name + "' not found");
    const auto& buffer = *static_cast<const CBufferWrap*>(pData);
    if (buffer.nItems() <= 1)
        return ReportFailure(kCaller, "invalid buffer size for palette '" + name + "'");
    if (buffer.ItemType() != VarID_colour)
        return ReportFailure(kCaller, "invalid buffer type for palette '" + name + "'");
    // The view gets a copy, so later changes to the list's buffer do not show until the palette is
    // set again.
    if (!colours.SetPaletteBuffer(buffer))
        return ReportFailure(kCaller, "cannot copy palette buf");
    return true;
}
