// TER files of versions 3, 5 and 7 imported through the terrain plug-in into
// a project, as the import command does: the plug-in loaded from its built
// file, the game folders remembered so that nothing is asked. A file the
// plug-in's reader refuses on its own must leave the open project as it
// was; a file it reads must become a new project whose heightfield holds
// the file's heights (versions 3 and 5 always import).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "PluginSetup.h"
#include "ProjectSetup.h"
#include "Ter7File.h"
#include "TerFile.h"
#include "TerHeight.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using m4tr::fuzz::Fail;

namespace
{
using ImportFn = bool (*)(const char*);
ImportFn g_Import = nullptr;
constexpr float kSentinel = 7.0f;

// The open project: a 4 x 4 heightfield of 7 m, saved, so that the import
// asks nothing before it replaces it.
void OpenSentinelProject()
{
    CMapGroup& group = *MapGroupOrNull();
    CMapWrap* pHF = nullptr;
    if (!group.InitGroup() || !GetOrCreateMap("HF", &pHF) || !pHF->InitMap(4, 4, MAPTYPE_HF, 1.0f, false))
        Fail("the open project cannot be made");
    for (int k = 0; k < 16; ++k)
        if (!pHF->SetPixel(k % 4, k / 4, &kSentinel))
            Fail("the open project cannot be filled");
    pHF->SetMapFlag(MAPFLAG_SAVED, true);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, false);
}

bool SentinelProjectStands()
{
    CMapWrap* pHF = nullptr;
    float v = 0.0f;
    return GetMap("HF", &pHF) && pHF->GetWidth() == 4 && pHF->GetHeight() == 4 && pHF->GetPixel(3, 3, &v) &&
           v == kSentinel;
}

// The heightfield holds the n x n heights, row by row.
void CheckHeights(const std::vector<uint16_t>& heights, int32_t n)
{
    CMapWrap* pHF = nullptr;
    if (!GetMap("HF", &pHF) || pHF->GetWidth() != n || pHF->GetHeight() != n)
        Fail("an imported file's heightfield is not of its size");
    // Row by row: a host call per pixel would cost more than the import.
    for (int32_t y = 0; y < n; ++y)
    {
        const uint8_t* row = pHF->GetLinePtr(y);
        for (int32_t x = 0; x < n; ++x)
        {
            float v = 0.0f;
            if (row)
                std::memcpy(&v, row + static_cast<size_t>(x) * sizeof v, sizeof v);
            else if (!pHF->GetPixel(x, y, &v))
                Fail("an imported height cannot be read");
            if (v != ter::DecodeHeight(heights[static_cast<size_t>(y) * static_cast<size_t>(n) + x]))
                Fail("an imported height differs from the file's");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    bool ok = m4tr::fuzz::SetupProjectWithPlugins({{"M4TRio_ZevoveDAV", M4TR_TER_PLUGIN_FILE}});
    // The inputs lie in the remembered game folders, which hold an empty
    // material library: no folder browser, no file dialog.
    const std::filesystem::path folder = m4tr::fuzz::WorkDir() / "ter_import";
    std::filesystem::create_directories(folder / "art" / "terrains");
    if (std::FILE* library = std::fopen((folder / "art" / "terrains" / "materials.cs").c_str(), "wb"))
        std::fclose(library);
    const std::string game = folder.string();
    ok = ok && SetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v3.GameDir", VarID_string, &game) &&
         SetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v7.GameDir", VarID_string, &game);
    const std::string built = (m4tr::fuzz::WorkDir() / "ext" / "M4TRio_ZevoveDAV_x64.qel").string();
    void* lib = ok ? dlopen(built.c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    g_Import = lib ? reinterpret_cast<ImportFn>(dlsym(lib, "M4TRio_ZevoveDAV_ImportTER")) : nullptr;
    if (!g_Import)
        Fail("the TER plug-in cannot be loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int version = data[0];
    // What the plug-in's reader makes of the bytes on its own. The blocks
    // are kept from one input to the next: a version-3/5 block is 192 KB
    // before anything is read into it.
    static ter::TerBlock block;
    static ter::Ter7Block block7;
    bool readable = false;
    if (version == 3 || version == 5 || version == ter::kTer7Version)
    {
        std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file)
            Fail("the input cannot be opened as a stream");
        std::string reason;
        readable = std::fseek(file, 1, SEEK_SET) == 0 &&
                   (version == ter::kTer7Version ? ter::ReadTer7Block(file, block7, reason)
                                                 : ter::ReadTerBlock(file, version, block, reason));
        std::fclose(file);
    }
    // The TERRAGEN magic and files under 8 bytes are refused by the import.
    if (size < 8 || std::string(reinterpret_cast<const char*>(data), 8) == "TERRAGEN")
        readable = false;

    OpenSentinelProject();
    const std::string path = m4tr::fuzz::WriteInput("ter_import/in.ter", data, size);
    CReportCollector reports;
    const bool imported = g_Import(path.c_str());
    if (!readable)
    {
        if (imported)
            Fail("the import took a file its reader refuses" + m4tr::fuzz::Reports(reports));
        if (!SentinelProjectStands())
            Fail("a refused file changed the open project" + m4tr::fuzz::Reports(reports));
    }
    else if (version == ter::kTer7Version)
    {
        // A readable version-7 file may still be refused by the alpha maps
        // (no names); a new project has replaced the open one either way.
        if (SentinelProjectStands())
            Fail("a readable version-7 file left the open project in place");
        if (imported)
            CheckHeights(block7.Heights, block7.N);
    }
    else
    {
        if (!imported)
            Fail("the import refused a file its reader reads" + m4tr::fuzz::Reports(reports));
        CheckHeights(block.Heights, ter::kSide);
    }

    // The next input gets a new project object.
    Project_DeleteAppMapGroup();
    if (!Project_CreateAppMapGroup())
        Fail("the project object cannot be made again");
    return 0;
}
