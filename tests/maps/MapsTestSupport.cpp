/*
 * Sets up the surroundings in which map tests run without a user interface and with tile files of
 * their own. For each test the fixture puts a temporary folder, a recorder for message boxes and a
 * shell in place, and takes them away in reverse order. Mosaics built by the helper pass their
 * tiles through a plain format that stores the pixel memory as it is. That format keeps its
 * counters and its failure switch in a shared block, through which a test can watch and steer it.
 */
#include "MapsTestSupport.h"

#include <cstdio>
#include <fstream>

#include "base/ProgramState.h"
#include "maps/MapsRegister.h"
#include "vars/CFileConfig.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace maps_test
{
// The earlier sink is kept and put back by the destructor, so nested recorders have to end in
// reverse order.
ReportRecorder::ReportRecorder() : m_Previous(platform::GetMessageBoxSink())
{
    platform::SetMessageBoxSink(this);
}

ReportRecorder::~ReportRecorder()
{
    platform::SetMessageBoxSink(m_Previous);
}

// Answers OK at once, so no test waits for a user. The lock allows reports from several threads.
int ReportRecorder::Show(const std::string& text, const std::string&, unsigned)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Texts.push_back(text);
    return platform::IDOK;
}

// Takes no lock itself, because Count does and a std::mutex must not be locked twice by one
// thread.
bool ReportRecorder::Has(const std::string& part) const
{
    return Count(part) > 0;
}

// Counts texts, not occurrences: a text that holds the part twice counts once. An empty part
// matches each text.
size_t ReportRecorder::Count(const std::string& part) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t n = 0;
    for (const auto& t : m_Texts)
        if (t.find(part) != std::string::npos)
            ++n;
    return n;
}

void ReportRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Texts.clear();
}

std::vector<std::string> ReportRecorder::Texts() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // The copy is made under the lock, so the caller can go through it while further reports
    // arrive.
    return m_Texts;
}

bool TestTileFormat::LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName)
{
    CSubMap* pixels = map.GetMosaic() ? map.GetMosaic()->GetTileSubMap(tile) : nullptr;
    if (!pixels)
        return false;
    std::ifstream in(fileName, std::ios::binary);
    in.read(static_cast<char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    // Counts failed reads too. A missing or short file ends in false, though a short one has
    // already overwritten the front of the tile.
    ++m_Shared->Reads;
    return static_cast<bool>(in);
}

bool TestTileFormat::SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName)
{
    if (map.GetMosaic() && map.GetMosaic()->GetLock().IsLocked())
        m_Shared->WroteUnderLock = true;
    // Counts attempts, including those made to fail. The lock state is noted even earlier, and
    // that flag is only ever set here.
    ++m_Shared->Writes;
    if (m_Shared->FailWrites)
        return false;
    CSubMap* pixels = map.GetMosaic() ? map.GetMosaic()->GetTileSubMap(tile) : nullptr;
    if (!pixels)
        return false;
    // Written beside the tile and renamed into place.
    const std::string temp = fileName + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(pixels->GetDataPtr()), pixels->GetMemSize());
        if (!out)
            return false;
    }
    // The inner block has closed the stream by now, so the renamed file holds all that was
    // written.
    return std::rename(temp.c_str(), fileName.c_str()) == 0;
}

void MapsTest::SetUp()
{
    // Runs once per process. If a registration fails, the result stays false and each later test
    // stops here too.
    static const bool registered = VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && MAPS_RegisterTypes();
    ASSERT_TRUE(registered);
    m_Env = std::make_unique<m4tr::test::TempEnv>();
    ProgramState().TempDir = (m_Env->Root() / "temp" / "M4TR").string();
    m_Reports = std::make_unique<ReportRecorder>();
    InstallMapsShell(&m_Shell);
}

void MapsTest::TearDown()
{
    // The shell is a member of the fixture, so its pointer has to be withdrawn before the fixture
    // goes.
    InstallMapsShell(nullptr);
    m_Reports.reset();
    m_Env.reset();
}
} // namespace maps_test

namespace maps_test
{
// Returns null if the mosaic cannot be set up, so the caller has to check. The cache size goes
// through the global settings and is set anew on each call, before the map exists.
std::unique_ptr<CMapWrap> MakeFileMosaic(const std::filesystem::path& dir, int nx, int ny, int edge, int cacheTiles, bool projectMap,
                                         std::shared_ptr<TestTileFormat::Shared> stats, int type, bool invertY)
{
    const int cache = cacheTiles;
    SettingsTree().SetItemValueA("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &cache);
    auto map = std::make_unique<CMapWrap>();
    TestTileFormat format(std::move(stats), 0x3F, invertY);
    if (!map->InitMosaic(nx, ny, edge, type, "HF", (dir / "mosaic" / "HF.mmf").string(), &format, 1.0f, false, false))
        return nullptr;
    map->SetProjectMapFlag(projectMap);
    return map;
}
} // namespace maps_test
