// What the decimator writes for other programs, with the image plug-in
// loaded and the mesh viewer absent: a textured OBJ export whose MTL and
// texture other programs read, and the decimation dialog of a format with
// size limits (B3D), which shows them and refuses a mesh above them before
// the mesh is made.
#include <sstream>

#include "MeshPluginsGuiEnv.h"
#include "support/TestFiles.h"

using namespace mesh_gui_test;

namespace
{
enum : int
{
    DF_DECI_MAXERROR = 10000,
    DF_DECI_PREVIEW = 10006,
    DF_DECI_LIMIT = 10009,
    DF_EXP_FILENAME = 10009,
    DF_EXP_NORMALS = 10011,
    DF_EXP_TEXCOORDS = 10012,
};

// The "key value" lines of an MTL file, the way a reader of other programs
// takes them: keyword, then the rest of the line.
std::vector<std::pair<std::string, std::string>> MtlStatements(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        out.emplace_back(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    }
    return out;
}

class DecimatorFiles : public PluginProjectDialogTest
{
  protected:
    void SetUp() override
    {
        PluginProjectDialogTest::SetUp();
        StartPluginProject({"QelScript", "M4TRio_Image", "M4TRio_OBJ", "M4TRio_B3D", "kvMeshDecimator"}, m_Shell);
    }
    CMapWrap* MakeMap(const char* name, int n, int type)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap));
        EXPECT_TRUE(pMap && pMap->InitMap(n, n, type, 10.0f, false));
        return pMap;
    }
    void MakeHF(int n)
    {
        CMapWrap* pHF = MakeMap("HF", n, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const float v = 40.0f * std::sin(x * 0.2f) * std::cos(y * 0.3f);
                ASSERT_TRUE(pHF->SetPixel(x, y, &v));
            }
    }
    std::string Log() const { return Env->ReadEntries(); }

    MeshHostShell m_Shell;
};
} // namespace

TEST_F(DecimatorFiles, TexturedObjExportWritesAnOpaqueMaterialAndAnImageOtherProgramsOpen)
{
    if (!Started())
        return;
    MakeHF(65);
    CMapWrap* pTX = MakeMap("TX", 65, MAPTYPE_RGB);
    ASSERT_NE(pTX, nullptr);
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 65; ++x)
        {
            const uint8_t px[3] = {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 2), 90};
            ASSERT_TRUE(pTX->SetPixel(x, y, px));
        }
    const fs::path out = Env->Env.Root() / "out";
    fs::create_directories(out);
    ModalDriver driver;
    driver
        .Then([](wxDialog& chooser) { chooser.EndModal(wxID_CANCEL); })
        .Then([&](wxDialog& dlg) {
            EXPECT_EQ(dlg.GetTitle(), "Export mesh");
            TypeText(&dlg, DF_EXP_FILENAME, (out / "walk.obj").string());
            SetCheck(&dlg, DF_EXP_TEXCOORDS, true);
            SetCheck(&dlg, DF_EXP_NORMALS, true);
            Click(&dlg, platform::IDOK);
        });
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("UI.MeshDecimator.ExportMeshUI");
    ASSERT_NE(pFunc, nullptr);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_void, "rval"));
    EXPECT_TRUE(pFunc->CallFunction(nullptr, &rval)) << Log();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(Log().find("invalid item count"), std::string::npos) << Log();

    // The material is opaque, and names an image file of a common format.
    const auto mtl = MtlStatements(m4tr::test::ReadFile(out / "walk.mtl"));
    ASSERT_FALSE(mtl.empty()) << Log();
    std::map<std::string, std::string> terrain;
    bool inTerrain = false;
    for (const auto& [key, value] : mtl)
    {
        if (key == "newmtl")
            inTerrain = value == "terrain_mtl";
        else if (inTerrain)
            terrain[key] = value;
    }
    EXPECT_EQ(terrain["d"], "1.000000");
    EXPECT_EQ(terrain["map_Kd"], "walk_TX.png");
    EXPECT_FALSE(fs::exists(out / "walk_TX.m4m"));

    // The image is a PNG file, and reads back as the texture.
    const std::string bytes = m4tr::test::ReadFile(out / "walk_TX.png");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    CMapWrap back;
    ASSERT_TRUE(m_Project->Group().LoadMapFile2(&back, (out / "walk_TX.png").c_str(), MAPTYPE_RGB, nullptr, false,
                                                false))
        << Log();
    ASSERT_EQ(back.GetWidth(), 65);
    uint8_t px[3] = {};
    ASSERT_TRUE(back.GetPixel(20, 30, px));
    EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{60, 60, 90}));
}

TEST_F(DecimatorFiles, B3DLimitsAreShownInTheDialogAndAMeshAboveThemIsRefusedBeforeItIsMade)
{
    if (!Started())
        return;
    // 129 x 129 pixels: 32768 grid triangles, more at no error than the
    // limit of the test's own format below.
    MakeHF(129);
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
    const fs::path file = Env->Env.Root() / "isle.b3d";
    Boxes().QueueAnswer(platform::IDYES); // use the decimator
    std::string limitText;
    bool previewShown = true;
    ModalDriver driver;
    driver.Then([&](wxDialog& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Mesh Decimator");
        limitText = TextOf(&dlg, DF_DECI_LIMIT);
        EXPECT_FALSE(SaveSnapshotIn(&dlg, "program-images", "kvMeshDecimator_limit").empty());
        // No viewer loaded: no Preview.
        previewShown = platform::gui::GetDlgItem(&dlg, DF_DECI_PREVIEW)->IsShown();
        Click(&dlg, platform::IDCANCEL);
    });
    EXPECT_FALSE(m_Project->Group().SaveMapFile3(pHF, file.c_str(), nullptr, false, false));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(limitText, "Limit: 65536 triangles, 65536 vertices");
    EXPECT_FALSE(previewShown);
    EXPECT_FALSE(fs::exists(file));

    // The decimation itself with a small limit: OK at no error is refused in
    // the dialog, which stays open; a coarse error is taken.
    CVar* hfVar = nullptr;
    ASSERT_TRUE(GetMapVar("HF", &hfVar));
    CVar mesh, options;
    ASSERT_TRUE(mesh.Create(VarID_varlist, "mesh"));
    ASSERT_TRUE(options.Create(VarID_varlist, "options"));
    const int32_t triangles = 200, vertices = 150;
    ASSERT_TRUE(options.GetList()->SetItemValueA("MaxTriangles", VarID_int, &triangles));
    ASSERT_TRUE(options.GetList()->SetItemValueA("MaxVertices", VarID_int, &vertices));
    Boxes().Clear();
    bool stayedOpen = false;
    ModalDriver small;
    small.Then([&](wxDialog& dlg) {
        EXPECT_EQ(TextOf(&dlg, DF_DECI_LIMIT), "Limit: 200 triangles, 150 vertices");
        TypeText(&dlg, DF_DECI_MAXERROR, "0");
        // OK right after typing: counted then, not a second later.
        Click(&dlg, platform::IDOK);
        stayedOpen = dlg.IsModal();
        TypeText(&dlg, DF_DECI_MAXERROR, "1000");
        Click(&dlg, platform::IDOK);
    });
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("UI.MeshDecimator.DecimateUI");
    ASSERT_NE(pFunc, nullptr);
    CVar args;
    ASSERT_TRUE(args.Create(VarID_varlist, "args"));
    CVar* p = nullptr;
    ASSERT_TRUE(args.GetList()->Create(VarID_hvar, "pHF", &p) && p->SetValue(&hfVar));
    CVar* meshVar = &mesh;
    ASSERT_TRUE(args.GetList()->Create(VarID_hvar, "hMesh", &p) && p->SetValue(&meshVar));
    const uint32_t flags = 0;
    ASSERT_TRUE(args.GetList()->Create(VarID_uint, "Flags", &p) && p->SetValue(&flags));
    CVar* optionsVar = &options;
    ASSERT_TRUE(args.GetList()->Create(VarID_hvar, "hOptions", &p) && p->SetValue(&optionsVar));
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    ASSERT_TRUE(pFunc->CallFunction(&args, &rval)) << Log();
    EXPECT_TRUE(small.Done());
    EXPECT_TRUE(stayedOpen);
    bool result = false;
    ASSERT_TRUE(rval.GetValue(&result));
    EXPECT_TRUE(result);
    const auto boxes = Boxes().Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Log();
    EXPECT_EQ(boxes[0].Text.rfind("The decimated mesh has ", 0), 0u) << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("this file format allows at most 200."), std::string::npos) << boxes[0].Text;
    // The mesh made is within the limits.
    CVar* groups = nullptr;
    ASSERT_TRUE(mesh.GetList()->GetItemA("FaceGroupList", &groups));
    CVar* group = nullptr;
    ASSERT_TRUE(groups->GetList()->GetItemI(0, &group));
    CVar* idx = nullptr;
    ASSERT_TRUE(group->GetList()->GetItemA("VertIndexBuf", &idx));
    const int nIdx = static_cast<CBufferWrap*>(idx->GetDataPtr())->nItems();
    EXPECT_GT(nIdx, 0);
    EXPECT_LE(nIdx / 3, 200);
}
