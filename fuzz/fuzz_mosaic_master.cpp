// Mosaic master files (".mmf"), read the way a project opens a mosaic. The
// tiles come from a stand-in format that reads no files, so every layout the
// master file describes reaches the mosaic's own bookkeeping.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/CSubMap.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "vars/CFileConfig.h"
#include "vars/DataTypes.h"

using m4tr::fuzz::Fail;

namespace
{
// Tiles of zeros, written nowhere.
class BlankTiles final : public CMosaicTileFormat
{
  public:
    std::shared_ptr<CMosaicTileFormat> Clone() const override { return std::make_shared<BlankTiles>(); }
    std::string GetName() const override { return "Blank tiles"; }
    std::string GetFileExt() const override { return "blank"; }
    int GetFlags() const override { return 0x3F; }
    bool LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string&) override
    {
        CSubMap* pixels = map.GetMosaic() ? map.GetMosaic()->GetTileSubMap(tile) : nullptr;
        if (!pixels || !pixels->GetDataPtr())
            return false;
        std::memset(pixels->GetDataPtr(), 0, static_cast<size_t>(pixels->GetMemSize()));
        return true;
    }
    bool SaveTileFile(CMapWrap&, MosaicTile&, const std::string&) override { return true; }
};

// Any tile extension is the stand-in's; the project lets mosaics grow.
class Shell final : public CMapsShellDefaults
{
  public:
    bool GetCompactorState(int& state) override
    {
        state = 1;
        return true;
    }
    std::shared_ptr<CMosaicTileFormat> TileFormatByExt(const std::string&, int, const std::string&) override
    {
        return std::make_shared<BlankTiles>();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        ProgramState().TempDir = (m4tr::fuzz::WorkDir() / "temp" / "M4TR").string();
        static Shell shell;
        InstallMapsShell(&shell);
        return VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && MAPS_RegisterTypes();
    }();
    if (!ready)
        Fail("the map types cannot be registered");

    const std::string path = m4tr::fuzz::WriteInput("mosaic/HF.mmf", data, size);
    CMapWrap map;
    if (!map.LoadMosaic(path))
    {
        if (map.IsInitialised())
            Fail("a refused master file left an initialised map");
        return 0;
    }
    if (map.GetWidth() < 1 || map.GetHeight() < 1 || !map.GetMosaic())
        Fail("a master file was taken for a map without pixels");
    return 0;
}
