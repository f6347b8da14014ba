/*
 * Replaces map storage with small RAM images behind the function table FakeTexMapOps. The
 * operations cast the CMapWrap pointer to FakeTexMap and back, so the code under test handles it
 * without knowing what it points to. A test puts images into TheFakeFiles under their full path,
 * and LoadMapFile copies one into a map. ResourceTest clears that store before and after a test,
 * because it, the application object and the settings tree are shared by the whole process.
 */
#pragma once
// Shared set-up of the resource record tests (climates, materials,
// vegetation, their libraries): the record types registered, an open event
// log in a temporary user folder, a resources folder with its path setting,
// the three library lists of the application, and small in-memory texture
// maps that stand in for map storage (the map operations a test gives the
// materials it makes). Everything is put back afterwards.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/ClimateTypes.h"
#include "app/TexMapOps.h"
#include "support/LogEnv.h"
#include "support/TestFiles.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
// A texture map in RAM: three bytes per pixel, coordinates wrap like the
// layer maps of materials. It records where it was sampled.
struct FakeTexMap
{
    int Width = 0;
    int Height = 0;
    bool Signed = false; // terrain normals: three signed bytes
    std::vector<uint8_t> Pixels;

    // Guards the two sample records only. The size and pixels are read without it, so Set must not
    // run while another thread samples the map.
    std::mutex Mutex;
    std::vector<std::pair<double, double>> LinSamples;
    std::vector<std::pair<int, int>> PixelReads;

    void Set(int w, int h, const std::vector<uint8_t>& rgb, bool isSigned = false)
    {
        Width = w;
        Height = h;
        Pixels = rgb;
        Signed = isSigned;
    }
    // Every pixel the same three bytes.
    void Fill(int w, int h, uint8_t a, uint8_t b, uint8_t c, bool isSigned = false)
    {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i)
            px.insert(px.end(), {a, b, c});
        Set(w, h, px, isSigned);
    }
    int Component(int x, int y, int c) const
    {
        // The remainder of a negative number is negative in C++, hence the second step: x = -1
        // with Width 4 gives -1, then 3. The map must not be empty, as a zero Width would divide
        // by zero; the callers check that first.
        x = ((x % Width) + Width) % Width;
        y = ((y % Height) + Height) % Height;
        const uint8_t v = Pixels[(static_cast<size_t>(y) * Width + x) * 3 + c];
        // In a signed map byte 200 reads as -56.
        return Signed ? static_cast<int8_t>(v) : v;
    }
};

inline FakeTexMap* AsFake(CMapWrap* pMap)
{
    // Valid only for pointers that fake_ops::Create made; a real CMapWrap has another layout.
    return reinterpret_cast<FakeTexMap*>(pMap);
}

// The image files the fake loader knows (full path -> image) and how often it
// loaded one.
struct FakeFiles
{
    std::mutex Mutex;
    std::map<std::string, FakeTexMap*> Images; // owned
    std::atomic<int> Loads{0};
    std::vector<std::pair<std::string, int>> Requests; // path, map type

    ~FakeFiles() { Clear(); }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        for (auto& entry : Images)
            delete entry.second;
        Images.clear();
        Requests.clear();
        Loads = 0;
    }
    void Add(const std::string& path, int w, int h, uint8_t a, uint8_t b, uint8_t c)
    {
        auto* pImage = new FakeTexMap();
        pImage->Fill(w, h, a, b, c);
        std::lock_guard<std::mutex> lock(Mutex);
        // For a new path operator[] inserts a null pointer, and deleting null does nothing; for a
        // known path this frees the image being replaced.
        delete Images[path];
        Images[path] = pImage;
    }
};

inline FakeFiles& TheFakeFiles()
{
    static FakeFiles files;
    return files;
}

namespace fake_ops
{
inline CMapWrap* Create()
{
    return reinterpret_cast<CMapWrap*>(new FakeTexMap());
}
inline void Delete(CMapWrap* p)
{
    delete AsFake(p);
}
inline bool FreeMap(CMapWrap* p)
{
    // The object stays alive and can be loaded again. Until then its pixel count is 0 and sampling
    // fails; the sample records are kept.
    AsFake(p)->Set(0, 0, {});
    return true;
}
inline int64_t GetPixelCount(const CMapWrap* p)
{
    const auto* f = reinterpret_cast<const FakeTexMap*>(p);
    return static_cast<int64_t>(f->Width) * f->Height;
}
inline bool GetPixel(CMapWrap* p, int x, int y, void* pOut)
{
    FakeTexMap* f = AsFake(p);
    if (f->Width <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(f->Mutex);
        f->PixelReads.emplace_back(x, y);
    }
    auto* out = static_cast<uint8_t*>(pOut);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(f->Component(x, y, c));
    return true;
}
inline bool LinInterp(CMapWrap* p, double x, double y, void* pOut)
{
    FakeTexMap* f = AsFake(p);
    // Fails before anything is recorded, and keeps Component from dividing by zero.
    if (f->Width <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(f->Mutex);
        f->LinSamples.emplace_back(x, y);
    }
    // floor, not a plain cast, keeps the fractions between 0 and 1 left of the origin: x = -0.25
    // gives x0 = -1 and fx = 0.75, where a cast would give 0 and -0.25.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto* out = static_cast<uint8_t*>(pOut);
    for (int c = 0; c < 3; ++c)
    {
        const double top = f->Component(x0, y0, c) * (1 - fx) + f->Component(x0 + 1, y0, c) * fx;
        const double bottom = f->Component(x0, y0 + 1, c) * (1 - fx) + f->Component(x0 + 1, y0 + 1, c) * fx;
        // Truncates towards zero: 10 and 20 at fx = 0.25, fy = 0 give 12.5, stored as 12. The step
        // through int matters for signed maps, since converting a negative double straight to
        // uint8_t is undefined, while -12 becomes byte 244.
        out[c] = static_cast<uint8_t>(static_cast<int>(top * (1 - fy) + bottom * fy));
    }
    return true;
}
inline bool LoadMapFile(const std::string& path, CMapWrap* p, int mapType, float, bool, bool)
{
    FakeFiles& files = TheFakeFiles();
    std::lock_guard<std::mutex> lock(files.Mutex);
    // Recorded before the lookup, so a request for an unknown path shows up here although Loads
    // does not rise.
    files.Requests.emplace_back(path, mapType);
    auto it = files.Images.find(path);
    if (it == files.Images.end())
        return false;
    ++files.Loads;
    // The map gets its own copy of the pixels, so the stored image can serve further loads. Map
    // type 30 makes the bytes read as signed.
    AsFake(p)->Set(it->second->Width, it->second->Height, it->second->Pixels, mapType == 30);
    return true;
}
} // namespace fake_ops

inline const TexMapOps& FakeTexMapOps()
{
    static const TexMapOps ops{&fake_ops::Create,   &fake_ops::Delete,   &fake_ops::FreeMap,    &fake_ops::GetPixelCount,
                               &fake_ops::GetPixel, &fake_ops::LinInterp, &fake_ops::LoadMapFile};
    return ops;
}

inline void EnsureResourceTypes()
{
    // One type stands for the whole set, which is registered in a single call.
    if (!VARFAC_IsTypeRegistered(VarID_climate))
    {
        ASSERT_TRUE(APP_RegisterClimateTypes());
    }
}

class ResourceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureResourceTypes();
        TheFakeFiles().Clear();
        ASSERT_TRUE(Log.Opened());
        Root = Log.Env.Root();
        Res = Root / "Resources";
        Climates = Res / "Climates";
        std::filesystem::create_directories(Climates);
        std::filesystem::create_directories(Res / "Vegetation");
        SetResources(Res.string());
        CM4TRApp& app = theApp();
        for (auto [field, name] : {std::pair{&app.ClimateList, "Climates"}, std::pair{&app.MaterialList, "Materials"},
                                   std::pair{&app.VegTypeList, "Vegetation"}})
        {
            void* pData = nullptr;
            ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, name, &pData));
            *field = static_cast<CVarList*>(pData);
        }
    }
    void TearDown() override
    {
        CM4TRApp& app = theApp();
        // These pointers lead into the list items of the settings tree deleted below, so they are
        // cleared first.
        app.ClimateList = app.MaterialList = app.VegTypeList = nullptr;
        for (const char* name : {"Climates", "Materials", "Vegetation", "Paths", "Local", "Display"})
        {
            // Looked up afresh for each name, because a deletion can shift the indexes; a name the
            // test never created is skipped.
            const int index = SettingsTree().FindItemA(name);
            if (index >= 0)
                SettingsTree().DeleteItemI(index);
        }
        TheFakeFiles().Clear();
    }

    static void SetResources(const std::string& path)
    {
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &path));
    }
    static void SetIniDir(const std::string& path)
    {
        ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &path));
    }

    // The error reports so far, without their final line break.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> texts = Log.LogView.Texts();
        // The size check keeps size() - 2 from wrapping round on shorter texts.
        for (std::string& t : texts)
            if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0)
                t.resize(t.size() - 2);
        return texts;
    }
    bool HasError(const std::string& text) const
    {
        for (const std::string& e : Errors())
            if (e == text)
                return true;
        return false;
    }
    int CountErrorsContaining(const std::string& part) const
    {
        int n = 0;
        for (const std::string& e : Errors())
            n += e.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Whether the event log holds the line (CR LF as the log writes it).
    bool Logged(const std::string& text) const { return Log.ReadEntries().find(text) != std::string::npos; }

    static std::filesystem::path Fixture(const std::string& name)
    {
        return std::filesystem::path(M4TR_TEST_DATA_DIR) / "climates" / name;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the temporary folder
    // and the log exist during both.
    LogEnv Log;
    std::filesystem::path Root, Res, Climates;
};
} // namespace m4tr::test
