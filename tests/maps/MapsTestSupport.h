#pragma once
// Shared fixtures of the map storage tests: a recorder of reported texts, a
// maps' shell with a settable compactor state, an in-process tile format and
// a temporary user folder for every test.
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapsShell.h"
#include "platform/MessageBox.h"
#include "support/TempEnv.h"
#include "support/TestMapsShell.h"

namespace maps_test
{
// Collects every text shown in a message box, which is where reports go
// while no event log is open.
class ReportRecorder : public platform::IMessageBoxSink
{
public:
    ReportRecorder();
    ~ReportRecorder() override;
    int Show(const std::string& text, const std::string& caption, unsigned style) override;
    bool Has(const std::string& part) const;
    size_t Count(const std::string& part) const;
    void Clear();
    std::vector<std::string> Texts() const;

private:
    platform::IMessageBoxSink* m_Previous = nullptr;
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Texts;
};

// Tiles as raw bytes in files; writes can be made to fail and are counted.
class TestTileFormat : public CMosaicTileFormat
{
public:
    struct Shared
    {
        std::atomic<int> Writes{0};
        std::atomic<int> Reads{0};
        std::atomic<bool> FailWrites{false};
        // Set by a write that ran while the mosaic's lock was held.
        std::atomic<bool> WroteUnderLock{false};
    };

    explicit TestTileFormat(std::shared_ptr<Shared> shared = std::make_shared<Shared>(), int flags = 0x3F, bool invertY = false)
        : m_Shared(std::move(shared)), m_Flags(flags), m_InvertY(invertY)
    {
    }
    std::shared_ptr<CMosaicTileFormat> Clone() const override { return std::make_shared<TestTileFormat>(m_Shared, m_Flags, m_InvertY); }
    std::string GetName() const override { return "Test tiles"; }
    std::string GetFileExt() const override { return "tst"; }
    int GetFlags() const override { return m_Flags; }
    bool GetInvertY() const override { return m_InvertY; }
    bool LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override;
    bool SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override;

    Shared& Stats() { return *m_Shared; }

private:
    std::shared_ptr<Shared> m_Shared;
    int m_Flags;
    bool m_InvertY;
};

// Registration once per process, a temporary user folder, a report
// recorder and a shell in the expand state for every test.
class MapsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<m4tr::test::TempEnv> m_Env;
    std::unique_ptr<ReportRecorder> m_Reports;
    m4tr::test::TestMapsShell<> m_Shell;
};
} // namespace maps_test

namespace maps_test
{
// A file mosaic of float pixels in the test's folder, tiles written with
// the in-process format.
std::unique_ptr<CMapWrap> MakeFileMosaic(const std::filesystem::path& dir, int nx, int ny, int edge, int cacheTiles, bool projectMap,
                                         std::shared_ptr<TestTileFormat::Shared> stats, int type = 20, bool invertY = false);
// Pixel value used by the tests that check content after tiles came and went.
inline float Expected(int x, int y, int round = 0)
{
    return static_cast<float>(x * 7 + y * 1000 + round * 100000);
}
} // namespace maps_test
