// Writes the resources the program ships with: the "Temperate" climate, its
// materials and texture images, the vegetation types, and the settings files
// that list them. The files are generated once and kept in the source tree
// ("Resources (default)" and "Settings (default)" of resources/); run this
// again after changing it:
//
//     m4tr_make_default_resources <path of resources/>
//
// Everything is written through the program's own writers, so the files are
// exactly what the program itself reads and writes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ClimateFiles.h"
#include "app/ClimateTypes.h"
#include "imagecodec/BmpCodec.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace
{
// Width and height of a material texture in pixels. Texture divides it by 8 and by 2 to get its
// noise periods, so it has to stay a multiple of 8 for the images to tile.
constexpr int kSide = 32;

// A hash of a lattice point: 0..1, the same on every platform.
float Hash(int x, int y, int seed)
{
    // The casts make the arithmetic unsigned, where overflow wraps by definition; the same
    // products on int would be undefined once they overflow.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the division yields both ends of the range: 0 gives 0.0 and
    // 0xFFFFFF gives 1.0.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Smooth value noise with the given period, so the image tiles seamlessly.
float PeriodicNoise(float x, float y, int period, int seed)
{
    // Blends the four lattice values around the point, first along x on the lower and upper cell
    // edge, then along y between those two results. floor, unlike a plain cast, also finds the
    // right cell for negative coordinates.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    // Lattice indices wrap into 0..period-1. With period 4, index 4 reads point 0 and index -1
    // reads point 3; the second modulo is needed because % keeps the sign of a negative index.
    const auto at = [&](int ix, int iy) { return Hash(((ix % period) + period) % period, ((iy % period) + period) % period, seed); };
    // The blend weights leave 0 and arrive at 1 with zero slope, so no creases show along the
    // lattice lines: 0.25 becomes 0.15625, 0.5 stays 0.5.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Two octaves of noise plus a little grain, 0..1.
float Texture(int x, int y, int seed)
{
    // The coarse octave has 32 / 8 = 4 lattice points per side. Pixel 31 falls at 3.875, between
    // point 3 and point 4, and point 4 wraps to point 0: the last column runs on into the first.
    // The fine octave does the same with 16 points.
    const float coarse = PeriodicNoise(x / 8.0f, y / 8.0f, kSide / 8, seed);
    const float fine = PeriodicNoise(x / 2.0f, y / 2.0f, kSide / 2, seed + 1);
    // The weights add up to 1, which keeps the sum within 0..1 as WriteTexture needs. Each part
    // has its own seed, up to seed + 2, so the three patterns are independent of each other.
    return 0.55f * coarse + 0.3f * fine + 0.15f * Hash(x, y, seed + 2);
}

// The two ends of a material's colour range, each channel on the 0..255 scale; WriteTexture mixes
// between them.
struct Palette
{
    float Dark[3];
    float Light[3];
};

// The pixels below are laid out as the map holds them, row 0 at the bottom;
// the file runs top down, so its rows go out last first.
bool WriteImage(const fs::path& path, const Raster& image)
{
    // The copy supplies the size and format; each of its rows is then overwritten from the
    // untouched original. With 32 rows, file row 0 takes image row 31 and file row 31 takes image
    // row 0.
    Raster file = image;
    const size_t rowBytes = image.RowBytes();
    for (int y = 0; y < image.Height; ++y)
        std::copy_n(image.Pixels.begin() + static_cast<ptrdiff_t>((image.Height - 1 - y) * rowBytes), rowBytes,
                    file.Pixels.begin() + static_cast<ptrdiff_t>(y * rowBytes));
    std::string reason;
    if (BMP_WriteImage(path.string(), file, reason))
        return true;
    std::fprintf(stderr, "%s\n", reason.c_str());
    return false;
}

bool WriteTexture(const fs::path& path, const Palette& p, int seed)
{
    Raster image;
    image.Width = image.Height = kSide;
    image.Channels = 3;
    image.Pixels.resize(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float t = Texture(x, y, seed);
            // Each channel goes from Dark at 0 to Light at 1 and is rounded: grass at 0.5 gets 55
            // + 65 * 0.5 = 87.5, stored as 88. A palette value outside 0..255 would no longer fit
            // the byte.
            for (int c = 0; c < 3; ++c)
                image.Pixels[(y * kSide + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(p.Dark[c] + (p.Light[c] - p.Dark[c]) * t));
        }
    return WriteImage(path, image);
}

// Bands of rock colour by altitude: one column repeated across a narrow image.
bool WriteStrata(const fs::path& path)
{
    Raster image;
    image.Width = 4;
    image.Height = 64;
    image.Channels = 3;
    image.Pixels.resize(image.Width * image.Height * 3);
    for (int y = 0; y < image.Height; ++y)
    {
        // The product of sine and cosine lies within -1..1, so band lies within 0..1. Two
        // different frequencies give the bands uneven widths and strengths.
        const float band = 0.5f + 0.5f * std::sin(y * 0.45f) * std::cos(y * 0.13f);
        // The fraction is cut off, not rounded. Row 0 has band 0.5 and becomes 155, 127, 105; the
        // brightest possible row is 190, 155, 125, well inside a byte.
        const uint8_t rgb[3] = {static_cast<uint8_t>(120 + 70 * band), static_cast<uint8_t>(100 + 55 * band),
                                static_cast<uint8_t>(85 + 40 * band)};
        for (int x = 0; x < image.Width; ++x)
            for (int c = 0; c < 3; ++c)
                image.Pixels[(y * image.Width + x) * 3 + c] = rgb[c];
    }
    return WriteImage(path, image);
}

// One material and the files made for it. Name is also the key by which a land type refers to the
// material.
struct MaterialDef
{
    const char* Name;
    const char* File;    // under the climates folder
    const char* Texture; // under the climates folder
    Palette Colours;
    int Seed;
};

// Seeds must stay at least 3 apart, because a texture uses its seed and the next two. The closest
// pair here is 37 and 41, using 37..39 and 41..43, so no two materials share a noise pattern.
const MaterialDef kMaterials[] = {
    {"Sea floor", "Materials/SeaFloor.mat.xml", "Textures/seafloor.bmp", {{70, 72, 60}, {125, 120, 95}}, 11},
    {"Sand", "Materials/Sand.mat.xml", "Textures/sand.bmp", {{190, 170, 120}, {240, 225, 175}}, 23},
    {"Grass", "Materials/Grass.mat.xml", "Textures/grass.bmp", {{55, 100, 35}, {120, 170, 70}}, 37},
    {"Forest floor", "Materials/ForestFloor.mat.xml", "Textures/forest.bmp", {{25, 50, 20}, {75, 95, 45}}, 41},
    {"Rock", "Materials/Rock.mat.xml", "Textures/rock.bmp", {{85, 82, 78}, {160, 155, 148}}, 53},
    {"Snow", "Materials/Snow.mat.xml", "Textures/snow.bmp", {{205, 212, 225}, {250, 252, 255}}, 67},
};

// One land type of the climate, copied field by field in WriteClimate. The table below fills it by
// position, so a field added in the middle shifts every value after it.
struct LandTypeDef
{
    const char* Name;
    const char* Material;
    uint8_t Colour[3];
    float BaseProb;
    bool MinFlag;
    float MinAlt1, MinAlt2;
    bool MaxFlag;
    float MaxAlt1, MaxAlt2;
    float Grad, Water;
    float RandAmp;
    float NoiseAmp, NoiseFreq;
    int NoiseOct;
};

// Neighbouring types share their altitude pairs: the sea floor's upper pair -4 and 0 is the
// beach's lower one, and the beach's 3 and 8 is the grass's. Change both sides together to keep
// the ranges meeting. The second column must repeat a name from kMaterials; nothing here checks
// it.
const LandTypeDef kLandTypes[] = {
    {"Sea floor", "Sea floor", {40, 60, 120}, 1.0f, false, 0, 0, true, -4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0},
    {"Beach", "Sand", {230, 210, 140}, 1.0f, true, -4.0f, 0.0f, true, 3.0f, 8.0f, -1.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0},
    {"Grass", "Grass", {90, 160, 60}, 1.0f, true, 3.0f, 8.0f, true, 400.0f, 550.0f, -2.0f, 0.2f, 0.2f, 0.0f, 0.0f, 0},
    {"Forest", "Forest floor", {30, 90, 30}, 0.8f, true, 10.0f, 30.0f, true, 650.0f, 800.0f, -1.0f, 0.5f, 0.0f, 0.5f,
     0.02f, 4},
    {"Rock", "Rock", {120, 110, 100}, 0.2f, false, 0, 0, false, 0, 0, 3.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0},
    {"Snow", "Snow", {245, 245, 250}, 1.0f, true, 700.0f, 900.0f, false, 0, 0, -1.5f, 0.0f, 0.1f, 0.0f, 0.0f, 0},
};

// Writes each material's texture, creates the material in the application's list and saves its
// file. theApp().MaterialList has to be set before the call. The first failure ends the loop, and
// files already written stay.
bool AddMaterials(const fs::path& climates)
{
    for (const MaterialDef& def : kMaterials)
    {
        if (!WriteTexture(climates / def.Texture, def.Colours, def.Seed))
            return false;
        CMaterial* pMat = nullptr;
        void* pData = nullptr;
        if (!theApp().MaterialList->CreateData(VarID_material, nullptr, &pData))
            return false;
        // The cast matches the VarID_material requested above; the two must change together.
        pMat = static_cast<CMaterial*>(pData);
        pMat->Name = def.Name;
        pMat->FileName = def.File;
        CTexLayer* pLayer = nullptr;
        if (!pMat->AddLayer(&pLayer))
            return false;
        pLayer->TexFileName = def.Texture;
        pLayer->TexEnabled = true;
        pLayer->LayerRes = 1;
        // Name is a char pointer, so it is wrapped in a string to compare the text; a bare ==
        // would compare addresses. Only rock gets the altitude bands, and renaming it in the table
        // would silently drop them.
        if (std::string(def.Name) == "Rock")
        {
            if (!WriteStrata(climates / "Textures/rock_strata.bmp"))
                return false;
            pMat->StrataEnabled = true;
            pMat->StrataFileName = "Textures/rock_strata.bmp";
            pMat->StrataVertScale = 4.0f;
            pMat->StrataStrength = 0.35f;
        }
        if (!pMat->SaveMaterialFile())
            return false;
    }
    return true;
}

bool WriteClimate(const fs::path& climates)
{
    CClimate climate;
    climate.Name = "Temperate";
    climate.AuthorName = "M4TR";
    climate.AuthorsNotes = "A temperate coast: sea floor and beaches, grassland and forest on the lower ground, "
                           "rock on steep slopes and snow on the high peaks.";
    climate.DisplayCol = 0x50A050;
    climate.RandOffsetX = 1234;
    climate.RandOffsetY = 5678;
    // Gives each land type its own random key: 101, 118, 135 and so on up to 186 for the sixth.
    // The keys follow the table order, so inserting a type changes the keys of those after it.
    int key = 101;
    for (const LandTypeDef& def : kLandTypes)
    {
        CLandType* pType = nullptr;
        if (!climate.AddLandType(&pType))
            return false;
        CLandType& t = *pType;
        t.Name = def.Name;
        t.MaterialName = def.Material;
        t.DisplayCol.FromRGB(def.Colour[0], def.Colour[1], def.Colour[2]);
        t.BaseProb = def.BaseProb;
        t.MinAltFlag = def.MinFlag;
        t.MinAlt1 = def.MinAlt1;
        t.MinAlt2 = def.MinAlt2;
        t.MaxAltFlag = def.MaxFlag;
        t.MaxAlt1 = def.MaxAlt1;
        t.MaxAlt2 = def.MaxAlt2;
        t.Grad = def.Grad;
        t.Water = def.Water;
        t.RandAmp = def.RandAmp;
        t.Noise1Amp = def.NoiseAmp;
        t.Noise1Freq = def.NoiseFreq;
        t.Noise1nOct = def.NoiseOct;
        t.RandKey = key;
        key += 17;
    }
    return SaveCLI_XML((climates / "Temperate.cli.xml").string(), climate);
}

// Stores one range as seven items that share a prefix, such as "AltRange.Min" and
// "AltRange.MinBevel". The chain stops at the first item that cannot be set, leaving the earlier
// ones in the list.
bool SetRange(CVarList& list, const char* name, bool minFlag, float min, float minBevel, bool maxFlag, float max,
              float maxBevel, float weighting)
{
    const std::string p = name;
    return list.SetItemValueA((p + ".Weighting").c_str(), VarID_float, &weighting) &&
           list.SetItemValueA((p + ".MinFlag").c_str(), VarID_bool, &minFlag) &&
           list.SetItemValueA((p + ".Min").c_str(), VarID_float, &min) &&
           list.SetItemValueA((p + ".MinBevel").c_str(), VarID_float, &minBevel) &&
           list.SetItemValueA((p + ".MaxFlag").c_str(), VarID_bool, &maxFlag) &&
           list.SetItemValueA((p + ".Max").c_str(), VarID_float, &max) &&
           list.SetItemValueA((p + ".MaxBevel").c_str(), VarID_float, &maxBevel);
}

// Appends one entry to "LandTypeParams". The first call for a vegetation type creates that list,
// later calls find it and add to it; the entries themselves are unnamed.
bool AddLandTypeParam(CVarList& list, const char* landType, float param)
{
    CVar* pEntry = nullptr;
    void* pParams = nullptr;
    if (!list.GetOrCreateDataEx(VarID_varlist, "LandTypeParams", &pParams) ||
        !static_cast<CVarList*>(pParams)->Create(VarID_varlist, nullptr, &pEntry))
        return false;
    CVarList& e = *pEntry->GetList();
    // Has to equal the name set in WriteClimate, and landType a name from kLandTypes, because the
    // flags below ask for exact matches.
    const std::string climate = "Temperate", type = landType;
    const uint32_t flags = 3; // both names must match exactly
    return e.SetItemValueA("CliName", VarID_string, &climate) && e.SetItemValueA("TypeName", VarID_string, &type) &&
           e.SetItemValueA("Param", VarID_float, &param) && e.SetItemValueA("Flags", VarID_uint, &flags);
}

bool WriteVegetation(const fs::path& folder, const char* file, const char* typeName, const char* species,
                     float minAlt, float maxAlt, float maxGrad, const std::vector<std::pair<const char*, float>>& params)
{
    CVar root;
    if (!root.Create(VarID_varlist, "VegetationInfo"))
        return false;
    CVarList& l = *root.GetList();
    const std::string version = "1.0", type = typeName, sp = species;
    // Both altitude bevels are a fifth of the span: 5 to 600 gives 0.2 * 595 = 119, and 0 to 12
    // gives 2.4. The gradient has its lower limit switched off and a fixed bevel of 0.2 at the
    // upper one.
    bool ok = l.SetItemValueA("FileVer", VarID_string, &version) && l.SetItemValueA("TypeName", VarID_string, &type) &&
              l.SetItemValueA("Species", VarID_string, &sp) &&
              SetRange(l, "AltRange", true, minAlt, 0.2f * (maxAlt - minAlt), true, maxAlt, 0.2f * (maxAlt - minAlt), 1.0f) &&
              SetRange(l, "GradRange", false, 0.0f, 0.0f, true, maxGrad, 0.2f, 1.0f);
    // Once something has failed, the remaining parameters are skipped and no file is written.
    for (const auto& p : params)
        ok = ok && AddLandTypeParam(l, p.first, p.second);
    return ok && M4TRxml_WriteFile((folder / file).string().c_str(), &root);
}

// The root variable carries the list's name; the entries are unnamed strings in the order given.
bool WriteIndex(const fs::path& path, const char* listName, const std::vector<std::string>& entries)
{
    CVar root;
    if (!root.Create(VarID_varlist, listName))
        return false;
    for (const std::string& e : entries)
        if (!root.GetList()->AddValue(VarID_string, nullptr, &e))
            return false;
    return M4TRxml_WriteFile(path.string().c_str(), &root);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <resources folder of the source tree>\n", argv[0]);
        return 2;
    }
    const fs::path base = argv[1];
    const fs::path resources = base / "Resources (default)";
    const fs::path settings = base / "Settings (default)";
    const fs::path climates = resources / "Climates";
    const fs::path vegetation = resources / "Vegetation";
    // Missing parent folders are created as well, and existing ones are accepted, so the tool can
    // run again over its earlier output.
    fs::create_directories(climates / "Materials");
    fs::create_directories(climates / "Textures");
    fs::create_directories(vegetation);
    fs::create_directories(settings);

    // Comes before anything that creates or saves climate data, since AddMaterials asks for a
    // VarID_material by its type.
    if (!APP_RegisterClimateTypes())
        return 1;
    const std::string resPath = resources.string();
    void* pData = nullptr;
    if (!SetAppValue("Paths.M4TR.Resources", VarID_string, &resPath) ||
        !SettingsTree().GetOrCreateData(VarID_varlist, "Materials", &pData))
        return 1;
    // The application's list is the one held in the settings tree, not a copy. AddMaterials
    // creates its entries through this pointer, so it must be set before the chain below.
    theApp().MaterialList = static_cast<CVarList*>(pData);

    // Taken from the same table that AddMaterials works through, so the material index cannot
    // differ from the files written.
    std::vector<std::string> materialFiles;
    for (const MaterialDef& def : kMaterials)
        materialFiles.emplace_back(def.File);
    // The steps run in this order and stop at the first failure. The indexes come last, so none is
    // written before the files it lists. The vegetation file names appear twice, in the calls and
    // in the index, and must agree.
    const bool ok =
        AddMaterials(climates) && WriteClimate(climates) &&
        WriteVegetation(vegetation, "Deciduous.veg.xml", "Deciduous trees", "Quercus robur", 5.0f, 600.0f, 0.7f,
                        {{"Forest", 1.0f}, {"Grass", 0.3f}}) &&
        WriteVegetation(vegetation, "Conifers.veg.xml", "Conifers", "Pinus sylvestris", 150.0f, 900.0f, 0.9f,
                        {{"Forest", 1.0f}, {"Rock", 0.2f}}) &&
        WriteVegetation(vegetation, "BeachGrass.veg.xml", "Beach grass", "Ammophila arenaria", 0.0f, 12.0f, 0.5f,
                        {{"Beach", 1.0f}}) &&
        WriteIndex(settings / "climates.ini.xml", "ClimateList", {"Temperate.cli.xml"}) &&
        WriteIndex(settings / "materials.ini.xml", "MaterialList", materialFiles) &&
        WriteIndex(settings / "vegetation.ini.xml", "VegetationList",
                   {"Deciduous.veg.xml", "Conifers.veg.xml", "BeachGrass.veg.xml"});
    // Exit code 1 stands for a failed setup or write, 2 for wrong usage. Files finished before the
    // failure are left in place.
    if (!ok)
    {
        std::fprintf(stderr, "writing the default resources failed\n");
        return 1;
    }
    std::printf("default resources written to %s\n", base.string().c_str());
    return 0;
}
