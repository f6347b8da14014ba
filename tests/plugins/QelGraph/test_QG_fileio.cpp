// The map-file filter classes with the HFF format plug-in: their pins, the
// formats they find, and maps loaded, saved and exported by graph runs.
#include "QgTestEnv.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"

using namespace qg_test;

namespace
{
// gtest builds a fresh fixture for each test, so each has its own environment, graph and maps
// folder.
class QgFileio : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The HFF plug-in has to be there before a test asks for the hff codec. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(G.Load("M4TRio_HFF")) << G.Env.LogText();
        ASSERT_TRUE(G.LoadAll()) << G.Env.LogText();
        Dir = G.Env.Root() / "maps";
        fs::create_directories(Dir);
        // Reports from loading are dropped, so a later HasError finds what the test itself caused.
        G.Env.ClearReports();
    }

    // A height field whose pixels say where they are, saved as HFF.
    fs::path SaveRamp(const std::string& name, int width, int height)
    {
        CqMap map;
        EXPECT_TRUE(map.Create());
        // Type 20 is the height field: the loader's error message below spells out the code as
        // 'Heightfield'.
        EXPECT_TRUE(map.Init2(width, height, 20, 1.0f, false, 0, 0));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The tests read back the last pixel, where the sum is largest: (4, 3) of a 5 by 4
                // map holds 4 + 3 * 3 = 13.
                const float z = float(x + 3 * y);
                EXPECT_TRUE(map.SetPixel(x, y, &z));
            }
        const fs::path path = Dir / name;
        // The codec is looked up by map type and extension, the same pair the file filters need.
        EXPECT_TRUE(qmap_SaveFile(map.GetHandle(), path.string().c_str(), qformat_GetFormatByExt(nullptr, 20, "hff"),
                                  false, false))
            << G.Env.LogText();
        return path;
    }

    // Writes the pin's own value, which serves as the input while nothing is connected to it. A
    // failed ASSERT leaves this helper but not the test that called it.
    static void SetText(CqFilter& f, int input, const std::string& text)
    {
        CqPin pin;
        ASSERT_TRUE(f.GetIPin(pin, input));
        ASSERT_TRUE(qstr_SetText(pin.GetValue(), text.c_str()));
    }

    // Reads output 0 as a handle, so comparing two results tells whether two filters hand out the
    // same object. The result stays null if the pin cannot be read.
    static qelVar OutHandle(CqFilter& f)
    {
        CqPin pin;
        qelVar h = nullptr;
        EXPECT_TRUE(f.GetOPin(pin, 0));
        EXPECT_TRUE(qvar_GetValueEx(pin.GetValue(), qVarID_hvar, &h));
        return h;
    }

    QgEnv G;
    fs::path Dir;
};

struct FiPinRow
{
    const char* name;
    int32_t type;
};

// Lists name and type in index order. A pin that cannot be fetched is left out, so the comparison
// with the expected list fails on its length.
std::vector<std::pair<std::string, int32_t>> FiPins(CqFilter& f, int32_t direction)
{
    std::vector<std::pair<std::string, int32_t>> pins;
    const int n = direction == QF_PIN_INPUT ? f.nIPins() : f.nOPins();
    for (int i = 0; i < n; ++i)
    {
        CqPin pin;
        if (direction == QF_PIN_INPUT ? f.GetIPin(pin, i) : f.GetOPin(pin, i))
            pins.emplace_back(pin.GetName(), pin.GetTypeID());
    }
    return pins;
}
} // namespace

TEST_F(QgFileio, EachClassBuildsItsPinsOptionsAndFilterData)
{
    using Pins = std::vector<std::pair<std::string, int32_t>>;
    // Comparing whole lists fixes the pin numbers too, which the other tests rely on: FileName is
    // input 1 of SaveMapFile but input 0 of LoadMapFile, and hFormat is input 3 of ExportMosaic.
    const struct
    {
        const char* cls;
        Pins inputs;
        Pins outputs;
        std::vector<std::string> options;
        // True for the two classes that have hMap on both sides. They carry one pin-flag entry;
        // the others have none.
        bool passthrough;
    } rows[] = {
        {"File.FindFormat", {}, {{"hFormat", qVarID_hvar}}, {"MapType", "FileExt"}, false},
        {"File.FindDefaultFormat", {}, {{"hFormat", qVarID_hvar}}, {"MapType"}, false},
        {"File.SaveMapFile", {{"hMap", qVarID_hvar}, {"FileName", qVarID_string}}, {{"hMap", qVarID_hvar}}, {}, true},
        {"File.LoadMapFile", {{"FileName", qVarID_string}, {"MapType", qVarID_mapid}}, {{"hMap", qVarID_hvar}}, {}, false},
        {"File.ExportMosaic",
         {{"hMap", qVarID_hvar},
          {"FileName", qVarID_string},
          {"TileSize", qVarID_int},
          {"hFormat", qVarID_hvar},
          {"MapNameInProject", qVarID_string}},
         {{"hMap", qVarID_hvar}},
         {},
         true},
    };
    for (const auto& r : rows)
    {
        CqFilter f;
        ASSERT_TRUE(G.Add(r.cls, f)) << r.cls;
        EXPECT_EQ(FiPins(f, QF_PIN_INPUT), r.inputs) << r.cls;
        EXPECT_EQ(FiPins(f, QF_PIN_OUTPUT), r.outputs) << r.cls;
        std::vector<std::string> options;
        for (int i = 0; i < qlist_nItems(f.GetOptionsList()); ++i)
            options.push_back(qvar_GetName(qlist_GetItemI(f.GetOptionsList(), i)));
        EXPECT_EQ(options, r.options) << r.cls;
        // The flag has to agree with the list: it is set exactly when the class has options.
        EXPECT_EQ((f.GetFlags() & QF_FLAG_HAS_OPTIONS) != 0, !r.options.empty()) << r.cls;
        int32_t entry[4] = {};
        if (r.passthrough)
        {
            ASSERT_EQ(qlist_nItems(f.GetPinFlagsList()), 1) << r.cls;
            ASSERT_TRUE(f.GetPinFlag(0, &entry[0], &entry[1], &entry[2], &entry[3]));
            EXPECT_EQ(std::vector<int32_t>(entry, entry + 4), (std::vector<int32_t>{1, 0, 1, 0})) << r.cls;
        }
        else
            EXPECT_EQ(qlist_nItems(f.GetPinFlagsList()), 0) << r.cls;
    }
    // Starting values: map type 20, tile size 512, a map of the filter's own.
    CqFilter mosaic, load, find;
    ASSERT_TRUE(G.Add("File.ExportMosaic", mosaic));
    ASSERT_TRUE(G.Add("File.LoadMapFile", load));
    ASSERT_TRUE(G.Add("File.FindFormat", find));
    CqPin tile, type;
    // Shared by the three reads below. After the second it already holds 20, so the ASSERT on the
    // third read is what keeps a failed read from passing on the old number.
    int32_t value = 0;
    ASSERT_TRUE(mosaic.GetIPin(tile, 2));
    ASSERT_TRUE(qvar_GetValueEx(tile.GetValue(), qVarID_int, &value));
    EXPECT_EQ(value, 512);
    ASSERT_TRUE(load.GetIPin(type, 1));
    ASSERT_TRUE(qvar_GetValueEx(type.GetValue(), qVarID_mapid, &value));
    EXPECT_EQ(value, 20);
    ASSERT_TRUE(qvar_GetValueEx(qlist_GetItemA(find.GetOptionsList(), "MapType"), qVarID_mapid, &value));
    EXPECT_EQ(value, 20);
    // The loader's map lives in its filter data under this name. The loading test below finds the
    // same handle on the output pin.
    ASSERT_EQ(qlist_nItems(load.GetFilterDataList()), 1);
    EXPECT_TRUE(qvar_IsType(qlist_GetItemA(load.GetFilterDataList(), "MapInstance"), qVarID_map));
}

TEST_F(QgFileio, FindFormatTakesTheExtensionOrTheDefault)
{
    CqFilter byDefault;
    ASSERT_TRUE(G.Add("File.FindDefaultFormat", byDefault));
    // A filter can be rendered on its own, without a graph run. The handle it leaves on its output
    // is what the cases below call the default.
    ASSERT_TRUE(byDefault.Render()) << G.Env.LogText();
    const qelVar hDefault = OutHandle(byDefault);
    ASSERT_NE(hDefault, nullptr);

    CqFilter find;
    ASSERT_TRUE(G.Add("File.FindFormat", find));
    // Looked up once; each case then replaces the text behind the same handle.
    const qelVar hExt = qlist_GetItemA(find.GetOptionsList(), "FileExt");
    const struct
    {
        // A null expected handle means that the render must fail. Upper-case HFF finds the same
        // codec as hff, but a leading dot is not stripped, so .hff finds none.
        const char* ext;
        qelVar expected;
    } cases[] = {
        {"", hDefault},
        {"HFF", qformat_GetFormatByExt(nullptr, 20, "hff")},
        {".hff", nullptr},
        {"none", nullptr},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(qstr_SetText(hExt, c.ext));
        // Cleared for each case, or the error of one failing case would satisfy the check of the
        // next.
        G.Env.ClearReports();
        EXPECT_EQ(find.Render(), c.expected != nullptr) << c.ext;
        if (c.expected)
            EXPECT_EQ(OutHandle(find), c.expected) << c.ext;
        else
            EXPECT_TRUE(G.Env.HasError("QG_fileio::ExtRenderGetFormat error:\r\n - cannot get format codec")) << c.ext;
    }
}

TEST_F(QgFileio, LoadMapFileRefillsItsOwnMapAndNamesTheFilterWhenNoFormatFits)
{
    const fs::path file = SaveRamp("ramp.hff", 5, 4);
    CqFilter load;
    ASSERT_TRUE(G.Add("File.LoadMapFile", load));
    // The file does not exist, yet the error is about the codec: the extension is judged before
    // the file is opened. The report gives the bare file name, not the path.
    SetText(load, 0, (Dir / "unknown.zzz").string());
    G.Env.ClearReports();
    EXPECT_FALSE(load.Render());
    EXPECT_TRUE(G.Env.HasError("QelGraph error: '1: LoadMapFile' filter (class 'File.LoadMapFile')\r\n -> OnRender : "
                               "Cannot get format codec for file 'unknown.zzz' for map type 'Heightfield' (code 20)"))
        << G.Env.LogText();

    SetText(load, 0, file.string());
    ASSERT_TRUE(load.Render()) << G.Env.LogText();
    const qelVar hFirst = OutHandle(load);
    // The output is the filter's own MapInstance. Since the second render gives the same handle,
    // the map is filled again and not replaced by a new one.
    EXPECT_EQ(hFirst, qlist_GetItemA(load.GetFilterDataList(), "MapInstance"));
    ASSERT_TRUE(load.Render()) << G.Env.LogText();
    EXPECT_EQ(OutHandle(load), hFirst);
    CqMap map;
    ASSERT_TRUE(map.Attach(hFirst));
    EXPECT_EQ(map.GetWidth(), 5);
    EXPECT_EQ(map.GetHeight(), 4);
    float z = 0;
    // 4 + 3 * 3 = 13 at the last pixel of the 5 by 4 ramp.
    ASSERT_TRUE(map.GetPixel(4, 3, &z));
    EXPECT_EQ(z, 13.0f);
}

TEST_F(QgFileio, AStringConstantNamesTheFileThatSaveMapFileWrites)
{
    const fs::path source = SaveRamp("source.hff", 6, 3);
    const fs::path target = Dir / "copy.hff";
    CqFilter name, load, save;
    ASSERT_TRUE(G.Add("Variable.string", name));
    // The constant's text reaches the FileName input through the connection below; the save
    // filter's own text is left alone.
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(name.GetOptionsList(), "Value"), target.string().c_str()));
    ASSERT_TRUE(G.Add("File.LoadMapFile", load));
    SetText(load, 0, source.string());
    ASSERT_TRUE(G.Add("File.SaveMapFile", save));
    ASSERT_EQ(G.Connect(load, 0, save, 0), 0);
    ASSERT_EQ(G.Connect(name, 0, save, 1), 0);
    // The run has to render the loader and the constant ahead of the save, which needs the results
    // of both.
    ASSERT_TRUE(G.Graph.Run()) << G.Env.LogText();
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(OutHandle(save), OutHandle(load)) << "the map is passed on, not copied";

    CqMap back;
    // A separate map, so the values checked below come from the file and not from the map that was
    // saved.
    ASSERT_TRUE(back.Create());
    ASSERT_TRUE(qmap_LoadFile(back.GetHandle(), target.string().c_str(), 20, qformat_GetFormatByExt(nullptr, 20, "hff"),
                              false, false));
    EXPECT_EQ(back.GetWidth(), 6);
    float z = 0;
    ASSERT_TRUE(back.GetPixel(5, 2, &z));
    // 5 + 3 * 2 = 11 at the last pixel of the 6 by 3 ramp.
    EXPECT_EQ(z, 11.0f);

    // Nothing on the map input: no format can be found for a null map.
    CqFilter lone;
    // Added after the run and rendered directly, so it does not disturb the result above. Its file
    // name is valid, which leaves the map as the one thing it lacks.
    ASSERT_TRUE(G.Add("File.SaveMapFile", lone));
    SetText(lone, 1, (Dir / "lone.hff").string());
    G.Env.ClearReports();
    EXPECT_FALSE(lone.Render());
    EXPECT_TRUE(G.Env.HasError("QG_fileio::ExtRenderSaveMapFile error:\r\n - cannot get format codec"));
}

TEST_F(QgFileio, ExportMosaicKeepsTheMapsSizeInTilesOfTheGivenSize)
{
    // Wider than one tile and lower than one: 600 pixels take a full tile of 512 and 88 pixels of
    // a second, while 40 rows fit in one. TileSize is left at its starting value of 512.
    const fs::path source = SaveRamp("wide.hff", 600, 40);
    CqFilter load, format, mosaic;
    ASSERT_TRUE(G.Add("File.LoadMapFile", load));
    SetText(load, 0, source.string());
    ASSERT_TRUE(G.Add("File.FindDefaultFormat", format));
    ASSERT_TRUE(G.Add("File.ExportMosaic", mosaic));
    ASSERT_EQ(G.Connect(load, 0, mosaic, 0), 0);
    ASSERT_EQ(G.Connect(format, 0, mosaic, 3), 0);
    const fs::path master = Dir / "wide.mmf";
    SetText(mosaic, 1, master.string());
    ASSERT_TRUE(G.Graph.Run()) << G.Env.LogText();
    // The input map is passed on here too, not a copy made for the tiles.
    EXPECT_EQ(OutHandle(mosaic), OutHandle(load));

    CqMap back;
    ASSERT_TRUE(back.Create());
    ASSERT_TRUE(qmap_LoadMosaic(back.GetHandle(), master.string().c_str())) << G.Env.LogText();
    // The size comes back as 600 by 40 and is not rounded up to whole tiles, which would be 1024
    // by 512.
    EXPECT_EQ(back.GetWidth(), 600);
    EXPECT_EQ(back.GetHeight(), 40);
    EXPECT_EQ(back.GetTileSize(), 512);
    float z = 0;
    ASSERT_TRUE(back.GetPixel(599, 39, &z));
    // 599 + 3 * 39 = 716. Column 599 lies past 512, so the value comes from the second tile.
    EXPECT_EQ(z, 599.0f + 3 * 39);

    // Without a map on its input the export has nothing to attach.
    CqFilter lone;
    // All its inputs are left unconnected. The report shows that the export stops at the map,
    // before the file name or the format matters.
    ASSERT_TRUE(G.Add("File.ExportMosaic", lone));
    G.Env.ClearReports();
    EXPECT_FALSE(lone.Render());
    EXPECT_TRUE(G.Env.HasError("QG_fileio::ExtRenderExportMosaic error:\r\n - cannnot attach map"));
}

TEST_F(QgFileio, AScriptHandsTheProjectsHeightFieldToTheSave)
{
    // The project's map list is set up first, as the next step asks the project for one of its
    // maps.
    ASSERT_TRUE(MapGroupOrNull() && MapGroupOrNull()->InitMapList());
    CqMap hf;
    ASSERT_TRUE(hf.Attach(qproj_GetOrCreateMap("HF"))) << G.Env.LogText();
    // The project's map gets a size before a pixel is written: 4 by 2, so (3, 1) is its last
    // pixel.
    ASSERT_TRUE(qmap_Init(hf.GetHandle(), 4, 2, 20, 1.0f, false));
    const float z = 42.0f;
    ASSERT_TRUE(hf.SetPixel(3, 1, &z));

    const fs::path target = Dir / "project.hff";
    CqFilter script, name, save;
    ASSERT_TRUE(G.Add("Advanced.QelScript", script));
    ASSERT_TRUE(G.Add("Variable.string", name));
    ASSERT_TRUE(G.Add("File.SaveMapFile", save));
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(name.GetOptionsList(), "Value"), target.string().c_str()));
    ASSERT_TRUE(qstr_SetText(qlist_GetItemA(script.GetOptionsList(), "Script"), "set out0 <GetMap \"HF\">\nreturn true"));
    // Connecting the script's output gives that pin the type of the map input. Until then it is a
    // variant and not yet a variable of the script.
    ASSERT_EQ(G.Connect(script, 0, save, 0), 0) << G.Env.LogText();
    ASSERT_EQ(G.Connect(name, 0, save, 1), 0);
    ASSERT_TRUE(G.Graph.Run()) << G.Env.LogText();
    // The handle passes through the script and the save unchanged, so the project's map itself was
    // written out.
    EXPECT_EQ(OutHandle(save), hf.GetHandle());

    CqMap back;
    ASSERT_TRUE(back.Create());
    ASSERT_TRUE(qmap_LoadFile(back.GetHandle(), target.string().c_str(), 20, qformat_GetFormatByExt(nullptr, 20, "hff"),
                              false, false));
    float read = 0;
    ASSERT_TRUE(back.GetPixel(3, 1, &read));
    EXPECT_EQ(read, 42.0f);
}
