// The decimator's dialogs loaded as the program loads them: the decimation
// dialog (initial error, live count, colours, cancel, preview in the mesh
// viewer) and the mesh export dialog (spins, tile count, extension rules)
// with a tiled OBJ export whose tiles share their edge vertices. Pictures of
// the dialogs and of the preview go under the build folder.
#include <fstream>
#include <set>
#include <sstream>
#include <wx/filedlg.h>
#include <wx/spinbutt.h>

#include "MeshPluginsGuiEnv.h"
#include "platform/gui/widgets/ReadOnlyEdit.h"

using namespace mesh_gui_test;

namespace
{
// The two dialogs number their controls independently, so a value has meaning only together with
// its dialog: 10002 is the count field of the decimation dialog and the tile spin of the export
// dialog.
enum : int
{
    DECI_MAXERROR = 10000,
    DECI_COUNT = 10002,
    DECI_PREVIEW = 10006,
    EXP_TILESPIN = 10002,
    EXP_FILENAME = 10009,
    EXP_NORMALS = 10011,
    EXP_TEXCOORDS = 10012,
    EXP_TILES = 10013,
    EXP_TILESIZE = 10014,
    EXP_MAXERROR = 10015,
    EXP_ORIGIN = 10016,
    EXP_TILECOUNT = 10018,
    EXP_ERRORSPIN = 10019,
};

class DecimatorDialogs : public MeshPluginsTest
{
  protected:
    // "UI.MeshDecimator.DecimateUI" on the project's height field into a new
    // mesh list; the call's success and its bool result.
    bool DecimateUI(uint32_t flags, CVar& meshList, bool& result)
    {
        // The return value tells whether the call itself ran; the user's choice comes back in
        // result. A cancelled dialog therefore returns true with result false. When the function
        // or the height field is missing, result keeps the caller's value.
        CVar* hfVar = nullptr;
        EXPECT_TRUE(GetMapVar("HF", &hfVar));
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("UI.MeshDecimator.DecimateUI");
        EXPECT_NE(pFunc, nullptr);
        if (!pFunc || !hfVar)
            return false;
        CVar args;
        EXPECT_TRUE(args.Create(VarID_varlist, "args"));
        CVar* p = nullptr;
        // SetValue takes the address of the value to store. The value of an hvar is itself a CVar
        // pointer, hence the address of a pointer here and for hMesh and hOptions.
        EXPECT_TRUE(args.GetList()->Create(VarID_hvar, "pHF", &p) && p->SetValue(&hfVar));
        CVar* meshVar = &meshList;
        EXPECT_TRUE(args.GetList()->Create(VarID_hvar, "hMesh", &p) && p->SetValue(&meshVar));
        EXPECT_TRUE(args.GetList()->Create(VarID_uint, "Flags", &p) && p->SetValue(&flags));
        // A null options handle means no size limits are passed to the dialog.
        CVar* none = nullptr;
        EXPECT_TRUE(args.GetList()->Create(VarID_hvar, "hOptions", &p) && p->SetValue(&none));
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        const bool ok = pFunc->CallFunction(&args, &rval);
        EXPECT_TRUE(rval.GetValue(&result));
        return ok;
    }
    // Sends the dialog the event of one arrow press without touching the real control. The ASSERT
    // leaves only this helper, so the calling step goes on after a failure.
    static void Spin(wxDialog& dlg, int id, bool up)
    {
        wxWindow* spin = platform::gui::GetDlgItem(&dlg, id);
        ASSERT_NE(spin, nullptr);
        // Spin events are command events, which travel from the control up to its parents. The id
        // and the event object let a handler in the dialog tell which spin was pressed.
        wxSpinEvent e(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
        e.SetEventObject(spin);
        spin->ProcessWindowEvent(e);
    }
    // The function takes no arguments and has a void result, so the success of the call is the
    // only outcome a test can read, next to the log.
    bool ExportMeshUI()
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("UI.MeshDecimator.ExportMeshUI");
        EXPECT_NE(pFunc, nullptr);
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_void, "rval"));
        return pFunc && pFunc->CallFunction(nullptr, &rval);
    }
    // The export refuses to start without a TX map, so export tests call this first. The pixels
    // are not set here, as these tests look only at the geometry.
    void MakeTX(int nx, int ny)
    {
        CMapWrap* pMap = nullptr;
        ASSERT_TRUE(GetOrCreateMap("TX", &pMap));
        ASSERT_TRUE(pMap->InitMap(nx, ny, MAPTYPE_RGB, 10.0f, false));
    }
    // The "v" lines of an OBJ file.
    static std::vector<std::array<double, 3>> ObjVertices(const fs::path& file)
    {
        // A file that cannot be opened gives an empty list rather than a failure, so callers must
        // check that they got vertices.
        std::ifstream in(file);
        std::vector<std::array<double, 3>> out;
        std::string line;
        // The space in the prefix keeps "vt" and "vn" lines out, and rfind with position 0 matches
        // only at the start of the line.
        while (std::getline(in, line))
            if (line.rfind("v ", 0) == 0)
            {
                std::istringstream s(line.substr(2));
                std::array<double, 3> v{};
                s >> v[0] >> v[1] >> v[2];
                out.push_back(v);
            }
        return out;
    }
};
} // namespace

TEST_F(DecimatorDialogs, CancelLeavesTheMeshAloneAndTheCountFollowsTheTypingOnce)
{
    MakeHF(129, 129);
    CVar mesh;
    ASSERT_TRUE(mesh.Create(VarID_varlist, "mesh"));
    ModalDriver driver;
    // Steps are queued before DecimateUI is called, because that call blocks while its modal
    // dialog is open. Each step handles the next dialog in turn, and Done() afterwards tells
    // whether the steps were used up.
    driver.Then([&](wxDialog& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Mesh Decimator");
        // A quarter of the horizontal scale, counted at once.
        EXPECT_EQ(TextOf(&dlg, DECI_MAXERROR), "2.5");
        const std::string first = TextOf(&dlg, DECI_COUNT);
        EXPECT_NE(first, "Click->");
        EXPECT_FALSE(first.empty());
        // The viewer is loaded and the flags allow it: Preview shows.
        EXPECT_TRUE(platform::gui::GetDlgItem(&dlg, DECI_PREVIEW)->IsShown());
        EXPECT_FALSE(SaveSnapshotIn(&dlg, "program-images", "kvMeshDecimator_decimate").empty());

        // Typing without a pause of a second recounts once, at the end.
        auto* count = dynamic_cast<wxTextCtrl*>(platform::gui::GetDlgItem(&dlg, DECI_COUNT));
        ASSERT_NE(count, nullptr);
        // ChangeValue sends no text event, so the dialog does not react to it. The "-" is a marker
        // that the next recount overwrites.
        count->ChangeValue("-");
        TypeText(&dlg, DECI_MAXERROR, "x");
        RunEventLoopFor(600);
        TypeText(&dlg, DECI_MAXERROR, "xy");
        RunEventLoopFor(600);
        // 1200 ms have passed since the first typing but only 600 ms since the second. The marker
        // would be gone if the second typing had not restarted the one-second wait.
        EXPECT_EQ(TextOf(&dlg, DECI_COUNT), "-");
        // No number: an error of 0, red on pink; every triangle with any
        // variance is refined, so the count grows.
        auto* edit = dynamic_cast<CReadOnlyEdit*>(platform::gui::GetDlgItem(&dlg, DECI_MAXERROR));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetOwnTextColour(), wxColour(150, 0, 0));
        ASSERT_TRUE(edit->GetOwnBkColour().has_value());
        EXPECT_EQ(*edit->GetOwnBkColour(), wxColour(255, 210, 210));
        EXPECT_TRUE(WaitUntil([&] { return TextOf(&dlg, DECI_COUNT) != "-"; }, 5000));
        const std::string fine = TextOf(&dlg, DECI_COUNT);
        // Large counts are shown in thousands, so the texts cannot be compared as they are: "8.2k"
        // becomes 8200. stod stops at the "k" by itself.
        auto value = [](const std::string& t) {
            return t.back() == 'k' ? std::stod(t) * 1000 : std::stod(t);
        };
        EXPECT_GT(value(fine), value(first));
        Click(&dlg, platform::IDCANCEL);
    });
    // Starts as true so that the false expected below can only come from the call.
    bool result = true;
    EXPECT_TRUE(DecimateUI(0, mesh, result));
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(result);
    EXPECT_EQ(mesh.GetList()->nItems(), 0);
    EXPECT_NE(Log().find("kvMeshDecimator::DecimateUI report:\r\n - operation cancelled by user"), std::string::npos);
}

TEST_F(DecimatorDialogs, OkGivesTheTerrainGroupAndPreviewShowsTheMeshInTheViewer)
{
    MakeHF(129, 65);
    CVar mesh;
    ASSERT_TRUE(mesh.Create(VarID_varlist, "mesh"));
    bool sawViewer = false;
    ModalDriver driver;
    // Dialogs appear in the order decimator, viewer, decimator: Preview opens the viewer on top,
    // and the third step gets the first dialog back once the viewer is closed.
    driver
        .Then([&](wxDialog& dlg) {
            TypeText(&dlg, DECI_MAXERROR, "1");
            Click(&dlg, DECI_PREVIEW);
        })
        .Then([&](wxDialog& viewer) {
            sawViewer = viewer.GetTitle() == "Morvane mesh viewer";
            // The viewer's window may not exist yet when its dialog appears, and the frame can
            // only be read once it does.
            ASSERT_TRUE(WaitUntil([] { return ViewerWindow() != nullptr; }));
            int w = 0, h = 0;
            const std::vector<uint8_t> frame = Frame(&viewer, w, h);
            ASSERT_GT(w, 32);
            EXPECT_TRUE(Lit(frame, w, w / 2, h / 2));
            SavePicture(frame, w, h, "morvane_decimator_preview.png");
            viewer.Close();
        })
        .Then([&](wxDialog& dlg) {
            EXPECT_EQ(dlg.GetTitle(), "Mesh Decimator");
            Click(&dlg, platform::IDOK);
        });
    bool result = false;
    EXPECT_TRUE(DecimateUI(0, mesh, result)) << Log();
    EXPECT_TRUE(driver.Done());
    // No box is expected; printing the text of each one shows why a run failed.
    for (const auto& box : Boxes().Boxes())
        ADD_FAILURE() << "message box: " << box.Text << "\n" << Log();
    EXPECT_TRUE(sawViewer);
    EXPECT_TRUE(result);
    CVar* groups = nullptr;
    ASSERT_TRUE(mesh.GetList()->GetItemA("FaceGroupList", &groups));
    ASSERT_EQ(groups->GetList()->nItems(), 1);
    CVar* group = nullptr;
    ASSERT_TRUE(groups->GetList()->GetItemI(0, &group));
    EXPECT_EQ(std::string(group->GetName()), "Terrain");

    // Flag 0x100 hides Preview.
    CVar second;
    ASSERT_TRUE(second.Create(VarID_varlist, "second"));
    ModalDriver hidden;
    hidden.Then([&](wxDialog& dlg) {
        EXPECT_FALSE(platform::gui::GetDlgItem(&dlg, DECI_PREVIEW)->IsShown());
        Click(&dlg, platform::IDCANCEL);
    });
    EXPECT_TRUE(DecimateUI(0x100, second, result));
    EXPECT_TRUE(hidden.Done());
}

// A second decimation asked for while one runs (here from inside the first
// one's progress box) is refused with a box, and the first one finishes.
TEST_F(DecimatorDialogs, DecimationAskedForWhileOneRunsIsRefused)
{
    MakeHF(129, 129);
    CVar mesh;
    ASSERT_TRUE(mesh.Create(VarID_varlist, "mesh"));
    wxDialog* decimator = nullptr;
    bool asked = false;
    // Runs when a progress box is shown, which is the moment a decimation is under way. The asked
    // flag is set before the click, so a further progress box cannot press Preview again.
    Host().OnProgressShown = [&] {
        if (decimator && !asked)
        {
            asked = true;
            Click(decimator, DECI_PREVIEW);
        }
    };
    bool sawViewer = false;
    ModalDriver driver;
    driver
        .Then([&](wxDialog& dlg) {
            decimator = &dlg;
            Click(&dlg, DECI_PREVIEW);
        })
        .Then([&](wxDialog& viewer) {
            sawViewer = viewer.GetTitle() == "Morvane mesh viewer";
            viewer.Close();
        })
        .Then([&](wxDialog& dlg) { Click(&dlg, platform::IDCANCEL); });
    bool result = true;
    EXPECT_TRUE(DecimateUI(0, mesh, result)) << Log();
    // The callback refers to local variables of this test, so it must be removed before they go
    // out of scope.
    Host().OnProgressShown = nullptr;
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(asked) << "the first decimation showed no progress";
    // Comparing the whole list also proves that the refusal is shown once and that no other box
    // appears.
    EXPECT_EQ(Boxes().Texts(), std::vector<std::string>{"Error: decimator is busy"});
    EXPECT_TRUE(sawViewer) << "the first decimation went on to its preview";
}

TEST_F(DecimatorDialogs, ExportWithoutTextureMapIsReportedBeforeAnyDialog)
{
    MakeHF(65, 65);
    // Removes the map from the settings tree, and the lookup below confirms that it is gone. No
    // ModalDriver is set up, since no dialog should open.
    SettingsTree().DeleteItemA("Qelmite.mem.shared.project.maps.TX");
    CVar* tx = nullptr;
    ASSERT_FALSE(GetMapVar("TX", &tx));
    EXPECT_FALSE(ExportMeshUI());
    EXPECT_NE(Log().find("kvMeshDecimator::ExportMeshUI error:\r\n - cannot get texture map"), std::string::npos);
}

TEST_F(DecimatorDialogs, ExportDialogStepsAndWritesTilesThatShareTheirEdges)
{
    MakeHF(129, 129);
    MakeTX(129, 129);
    const fs::path out = Env->Env.Root() / "out";
    fs::create_directories(out);
    ModalDriver driver;
    driver
        .Then([](wxDialog& chooser) {
            EXPECT_NE(dynamic_cast<wxFileDialog*>(&chooser), nullptr);
            // Cancelling the file chooser does not end the export: the dialog still opens, with an
            // empty file name.
            chooser.EndModal(wxID_CANCEL);
        })
        .Then([&](wxDialog& dlg) {
            EXPECT_EQ(dlg.GetTitle(), "Export mesh");
            EXPECT_EQ(TextOf(&dlg, EXP_FILENAME), "");
            EXPECT_EQ(TextOf(&dlg, EXP_MAXERROR), "10"); // the horizontal scale
            // The tile spin, up and down from 513.
            SetCheck(&dlg, EXP_TILES, true);
            std::vector<std::string> seen;
            for (int i = 0; i < 5; ++i)
            {
                Spin(dlg, EXP_TILESPIN, true);
                seen.push_back(TextOf(&dlg, EXP_TILESIZE));
            }
            // Sizes are a power of two plus one, so a step up doubles the spacings: (513 - 1) * 2
            // + 1 = 1025. At 8193 the spin stops, hence the repeated last entry.
            EXPECT_EQ(seen, (std::vector<std::string>{"1025", "2049", "4097", "8193", "8193"}));
            TypeText(&dlg, EXP_TILESIZE, "1000");
            Spin(dlg, EXP_TILESPIN, false);
            // A typed size off the series goes to the next member below it: 1000 gives 513.
            EXPECT_EQ(TextOf(&dlg, EXP_TILESIZE), "513");
            TypeText(&dlg, EXP_TILESIZE, "65");
            // Neighbouring tiles share a row or column, so 65 pixels cover 64 spacings, and the
            // map's 128 spacings need two tiles each way. A size of 129 covers the map at once,
            // and a size of 1 covers no spacing at all.
            EXPECT_EQ(TextOf(&dlg, EXP_TILECOUNT), "2 x 2 tiles");
            TypeText(&dlg, EXP_TILESIZE, "129");
            EXPECT_EQ(TextOf(&dlg, EXP_TILECOUNT), "One tile?");
            TypeText(&dlg, EXP_TILESIZE, "1");
            EXPECT_EQ(TextOf(&dlg, EXP_TILECOUNT), "Invalid tile size");
            // The maximum error: 0 halved stays 0, doubled gives 1.
            TypeText(&dlg, EXP_MAXERROR, "0");
            Spin(dlg, EXP_ERRORSPIN, false);
            EXPECT_EQ(TextOf(&dlg, EXP_MAXERROR), "0");
            Spin(dlg, EXP_ERRORSPIN, true);
            EXPECT_EQ(TextOf(&dlg, EXP_MAXERROR), "1");
            // A 3DS file has no normals; an OBJ file enables them again
            // without checking them.
            TypeText(&dlg, EXP_FILENAME, (out / "terrain.3ds").string());
            EXPECT_FALSE(IsEnabled(&dlg, EXP_NORMALS));
            EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, EXP_NORMALS));
            TypeText(&dlg, EXP_FILENAME, (out / "terrain.obj").string());
            EXPECT_TRUE(IsEnabled(&dlg, EXP_NORMALS));
            EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, EXP_NORMALS));
            EXPECT_FALSE(SaveSnapshotIn(&dlg, "program-images", "kvMeshDecimator_export").empty());

            // 49 with overlap: 3 x 3 tiles with brute-force edges, the last
            // ones cut at the map's edge.
            TypeText(&dlg, EXP_TILESIZE, "49");
            // The edge comparison below needs the vertices of both tiles in the coordinates of the
            // whole map, where the shared column lies at x = 480 in each.
            SetCheck(&dlg, EXP_ORIGIN, false);
            SetCheck(&dlg, EXP_TEXCOORDS, false);
            // B3D meshes have no writer of this kind: the save fails, the
            // dialog stays open for another try.
            TypeText(&dlg, EXP_FILENAME, (out / "terrain.b3d").string());
            Click(&dlg, platform::IDOK);
            EXPECT_TRUE(dlg.IsShown());
            EXPECT_NE(Log().find("qmesh_Save error:\r\n - urecognised file type"), std::string::npos);
            EXPECT_NE(Log().find("CExportDlg::OnBnClickedOk error:\r\n - cannot export mesh file"), std::string::npos);
            // The same dialog is used again after the failed save; only the extension changes, and
            // this time OK closes it.
            TypeText(&dlg, EXP_FILENAME, (out / "terrain.obj").string());
            Click(&dlg, platform::IDOK);
        });
    EXPECT_TRUE(ExportMeshUI()) << Log();
    EXPECT_TRUE(driver.Done());
    // The first tile keeps the plain file name, and the others add their column and row. Only some
    // of the nine files are checked, among them the far corner.
    for (const char* name : {"terrain.obj", "terrain_x1y0.obj", "terrain_x2y0.obj", "terrain_x0y1.obj",
                             "terrain_x2y2.obj"})
        EXPECT_TRUE(fs::exists(out / name)) << name << "\n" << Log();
    // Tiles (0, 0) and (1, 0) share column 48, at x = 48 * 10.
    std::set<std::pair<double, double>> left, right;
    for (const auto& v : ObjVertices(out / "terrain.obj"))
        if (std::abs(v[0] - 480.0) < 1e-3)
            left.insert({v[1], v[2]});
    for (const auto& v : ObjVertices(out / "terrain_x1y0.obj"))
        if (std::abs(v[0] - 480.0) < 1e-3)
            right.insert({v[1], v[2]});
    // Two empty sets would be equal, so without this check a missing file or a wrong column would
    // pass.
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(left, right);
    // The last tiles start at pixel 96, and 49 pixels would reach 144, past the map's last pixel
    // 128. This message would show that such an area had been asked for uncut.
    EXPECT_EQ(Log().find("cannot copy map area"), std::string::npos);
}
