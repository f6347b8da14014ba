/*
 * Drives the mesh plug-ins through their registered functions and inspects what they draw and
 * store. Call looks a function up by name, packs the arguments into a variable list, and hands
 * back both the call's success and the bool it returned. The fixture owns the host shell and the
 * mesh records passed by handle, so both last until the test object is destroyed, after TearDown.
 * Frame takes the dialog found by ViewerWindow, and its pixels and size go on to Lit and
 * SavePicture, which rely on the same packed, bottom-up RGB layout. The settings helpers work on
 * the viewer's entries under Local.Plugins.Morvane.
 */
#pragma once
// The fixture of the window tests of the mesh plug-ins: the decimator, the
// viewer and the script plug-in loaded as the program loads them into a
// project, registered functions called with their arguments, the viewer's
// frame read back from OpenGL, and pictures saved under the build folder.
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/image.h>

#include "PluginProjectDialogTest.h"
#include "support/PluginHostServices.h"
#include "../project/PluginTestEnv.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "calc/CalcWrapper.h"
#include "host/CExtManager.h"
#include "host/CProgressBox.h"
#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectHostShell.h"
#include "support/TestMapsShell.h"
#include "vars/CBufferWrap.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/VarUI.h"

namespace mesh_gui_test
{
using namespace m4tr::test;
namespace fs = std::filesystem;

// The project as the plug-in host sees it, with the program's own editor
// of host variables (selectors of the export dialog).
class MeshHostShell : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override
    {
        // An empty title is handed on as null, not as an empty text.
        return VarUI_EditVar(&var, title.empty() ? nullptr : title.c_str(), pOptions);
    }
    // Run when a progress box is shown, in the middle of the work it follows;
    // without it the boxes have no window.
    std::function<void()> OnProgressShown;
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override
    {
        if (!OnProgressShown)
            return CProjectHostShell::CreateProgressBoxWindow(box);
        // The window gets its own copy of the hook, so setting OnProgressShown again later does
        // not change a window already created.
        return std::make_unique<HookWindow>(OnProgressShown);
    }

  private:
    struct HookWindow final : IProgressBoxWindow
    {
        explicit HookWindow(std::function<void()> onShow) : OnShow(std::move(onShow)) {}
        // The hook runs inside the Show call itself, so the work being followed waits until it
        // returns.
        void Show(unsigned) override { OnShow(); }
        void Hide() override {}
        void SetText(const std::string&) override {}
        void SetProgress(int64_t, int64_t) override {}
        std::function<void()> OnShow;
    };
};

class MeshPluginsTest : public PluginProjectDialogTest
{
  protected:
    void SetUp() override
    {
        PluginProjectDialogTest::SetUp();
        StartPluginProject({"QelScript", "M4TRio_OBJ", "kvMeshDecimator", "Morvane"}, m_HostShell);
    }
    void TearDown() override
    {
        // A test may end with the viewer still open, so it is hidden before the base fixture tears
        // down. The manager is checked first because Call uses it without a check, and a SetUp
        // that stopped early may have left none.
        if (Plugins.Manager())
            (void)Call("Morvane.HideWnd", {});
        PluginProjectDialogTest::TearDown();
    }

    // One argument for Call. Number is read for the float and uint types; with any other type Call
    // passes Handle, so Handle must be filled in for those.
    struct Arg
    {
        VarID Type;
        double Number = 0;
        CVar* Handle = nullptr;
    };
    static Arg F(double v) { return {VarID_float, v}; }

    // Calls a registered function with float or handle arguments; the call's
    // success, and the bool it returned in *result.
    bool Call(const std::string& name, const std::vector<Arg>& args, bool* result = nullptr)
    {
        // An unknown function name ends the call here, with *result left as the caller had it.
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name.c_str());
        if (!pFunc)
            return false;
        CVar list;
        EXPECT_TRUE(list.Create(VarID_varlist, "args"));
        // The items are named a0, a1 and so on, and stand in the list in the order of the
        // arguments.
        for (size_t i = 0; i < args.size(); ++i)
        {
            CVar* pItem = nullptr;
            EXPECT_TRUE(list.GetList()->Create(args[i].Type, ("a" + std::to_string(i)).c_str(), &pItem));
            if (args[i].Type == VarID_float)
            {
                // SetValue is given only an address, so the number is first converted to the
                // item's own type; the address of the double would offer the wrong bytes.
                const float v = static_cast<float>(args[i].Number);
                EXPECT_TRUE(pItem->SetValue(&v));
            }
            else if (args[i].Type == VarID_uint)
            {
                const uint32_t v = static_cast<uint32_t>(args[i].Number);
                EXPECT_TRUE(pItem->SetValue(&v));
            }
            else
            {
                // The item's value is the handle, so SetValue gets the address of the pointer and
                // not the pointer itself.
                CVar* h = args[i].Handle;
                EXPECT_TRUE(pItem->SetValue(&h));
            }
        }
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        const bool ok = pFunc->CallFunction(&list, &rval);
        bool value = false;
        // If the return variable is no longer a bool after the call, the value stays false.
        if (rval.GetTypeID() == VarID_bool)
        {
            EXPECT_TRUE(rval.GetValue(&value));
        }
        // Written even when the call itself failed, so a true left in the caller's variable by an
        // earlier call cannot pass for this one's answer.
        if (result)
            *result = value;
        return ok;
    }
    bool Shown()
    {
        bool shown = false;
        EXPECT_TRUE(Call("Morvane.IsShown", {}, &shown));
        return shown;
    }

    // A mesh record of one square (two triangles, normals up) from x0 to x1
    // and y0 to y1 at height 0, laid out item by item as mesh records are.
    CVar* SquareMesh(float x0, float x1, float y0, float y1)
    {
        auto mesh = std::make_unique<CVar>();
        EXPECT_TRUE(mesh->Create(VarID_varlist, "Square"));
        CVarList* l = mesh->GetList();
        auto add = [&](VarID type, const char* name) {
            CVar* p = nullptr;
            EXPECT_TRUE(l->Create(type, name, &p));
            return p;
        };
        const int32_t one = 1;
        EXPECT_TRUE(add(VarID_int, "MeshVer")->SetValue(&one));
        add(VarID_string, "Name");
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        EXPECT_TRUE(add(VarID_matrix3f, "Axes")->SetValue(identity));
        const float zero[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
        EXPECT_TRUE(add(VarID_vector3f, "Offset")->SetValue(zero));
        EXPECT_TRUE(add(VarID_vector3f, "Scale")->SetValue(unit));
        CVar* verts = add(VarID_buffer, "VertBuf");
        CVar* norms = add(VarID_buffer, "NormBuf");
        add(VarID_buffer, "TexBuf");
        CVar* groups = add(VarID_varlist, "FaceGroupList");
        add(VarID_varlist, "MtlLib");
        add(VarID_varlist, "SubMeshList");
        add(VarID_varlist, "InfoEx");
        // The corners run counter-clockwise seen from above. SquareMesh(4, 30, -8, 8) gives
        // (4,-8), (30,-8), (30,8) and (4,8), all at height 0.
        const float v[12] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
        const float n[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        FillBuffer(verts, VarID_vector3f, v, 4);
        FillBuffer(norms, VarID_vector3f, n, 4);
        CVar* group = nullptr;
        EXPECT_TRUE(groups->GetList()->Create(VarID_varlist, "Square", &group));
        CVarList* g = group->GetList();
        CVar* p = nullptr;
        EXPECT_TRUE(g->Create(VarID_int, "fgVer", &p) && p->SetValue(&one));
        // This is the value of the mode item, not a count: the square has two triangles.
        const int32_t triangles = 4;
        EXPECT_TRUE(g->Create(VarID_int, "MeshMode", &p) && p->SetValue(&triangles));
        // Both triangles share the diagonal from corner 0 to corner 2 and keep the
        // counter-clockwise order, which agrees with the upward normals.
        const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(g->Create(VarID_buffer, "VertIndexBuf", &p));
        FillBuffer(p, VarID_int, idx, 6);
        EXPECT_TRUE(g->Create(VarID_buffer, "NormIndexBuf", &p));
        // There is one normal for each vertex, in the same order, so the vertex indices serve for
        // the normals too.
        FillBuffer(p, VarID_int, idx, 6);
        EXPECT_TRUE(g->Create(VarID_buffer, "TexIndexBuf", &p));
        EXPECT_TRUE(g->Create(VarID_string, "MtlName", &p));
        EXPECT_TRUE(g->Create(VarID_varlist, "InfoEx", &p));
        // The fixture keeps the record alive while plug-ins hold its handle. Growing the vector
        // moves only the owning pointers, so handles returned earlier stay valid.
        m_Meshes.push_back(std::move(mesh));
        return m_Meshes.back().get();
    }
    static void FillBuffer(CVar* buffer, VarID itemType, const void* data, int count);

    // The viewer's window while it is on screen.
    static wxDialog* ViewerWindow()
    {
        // The list of top-level windows also holds hidden ones, hence the test of IsShown besides
        // the title.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsShown() && dlg->GetTitle() == "Morvane mesh viewer")
                return dlg;
        return nullptr;
    }
    // Draws a frame now and reads it back, bottom row first.
    static std::vector<uint8_t> Frame(wxDialog* viewer, int& w, int& h)
    {
        wxGLCanvas* canvas = nullptr;
        // Only direct children of the dialog are searched. Each failed cast sets canvas back to
        // null, so it is null after the loop when no child is a canvas.
        for (wxWindow* child : viewer->GetChildren())
            if ((canvas = dynamic_cast<wxGLCanvas*>(child)))
                break;
        EXPECT_NE(canvas, nullptr);
        if (!canvas)
            return {};
        // Refresh only marks the canvas as needing paint; Update makes the paint happen now,
        // before the pixels are read.
        canvas->Refresh(false);
        canvas->Update();
        PumpEvents(5);
        GLint viewport[4] = {};
        // The size is taken from the viewport and not from the window, so it counts the pixels
        // OpenGL draws. The viewer's context must still be current here.
        glGetIntegerv(GL_VIEWPORT, viewport);
        w = viewport[2];
        h = viewport[3];
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
        // By default OpenGL pads each row to a multiple of four bytes. At a width of 30 a row
        // would take 92 bytes instead of 90, and the read would run past the end of the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static bool Lit(const std::vector<uint8_t>& f, int w, int x, int y)
    {
        // The point must lie inside the frame, as nothing checks it. With w = 100, the point (10,
        // 2) starts at byte (2 * 100 + 10) * 3 = 630.
        const uint8_t* p = &f[(static_cast<size_t>(y) * w + x) * 3];
        // The three channels are summed, so (10, 10, 10) makes 30 and still counts as dark, while
        // (11, 10, 10) is lit.
        return p[0] + p[1] + p[2] > 30;
    }
    static void SavePicture(const std::vector<uint8_t>& frame, int w, int h, const char* name)
    {
        wxImage image(w, h);
        // OpenGL's first row is the bottom one and wxImage's is the top one, so the rows are
        // turned over: with h = 4, row 0 goes to row 3.
        for (int y = 0; y < h; ++y)
            std::memcpy(image.GetData() + static_cast<size_t>(h - 1 - y) * w * 3,
                        &frame[static_cast<size_t>(y) * w * 3], static_cast<size_t>(w) * 3);
        const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
        fs::create_directories(pictures);
        EXPECT_TRUE(image.SaveFile((pictures / name).string(), wxBITMAP_TYPE_PNG));
    }
    std::string Log() const { return Env->ReadEntries(); }
    void SetLocalSetting(const char* name, VarID type, const void* value)
    {
        // Local must already exist; the levels below it are created when missing. A failed
        // assertion leaves only this helper, and the calling test runs on.
        CVar* pLocal = nullptr;
        ASSERT_TRUE(SettingsTree().GetItemA("Local", &pLocal));
        CVar* pPlugins = nullptr;
        if (!pLocal->GetList()->GetItemA("Plugins", &pPlugins))
        {
            ASSERT_TRUE(pLocal->GetList()->Create(VarID_varlist, "Plugins", &pPlugins));
        }
        CVar* pViewer = nullptr;
        if (!pPlugins->GetList()->GetItemA("Morvane", &pViewer))
        {
            ASSERT_TRUE(pPlugins->GetList()->Create(VarID_varlist, "Morvane", &pViewer));
        }
        CVar* pItem = nullptr;
        // The type is used only to create a missing item. The value must therefore point to data
        // of the type an existing item already has.
        if (!pViewer->GetList()->GetItemA(name, &pItem))
        {
            ASSERT_TRUE(pViewer->GetList()->Create(type, name, &pItem));
        }
        ASSERT_TRUE(pItem->SetValue(value));
    }
    int StoredRenderMode()
    {
        CVar* pItem = nullptr;
        // -1 means that no mode is stored, which keeps a missing item apart from a stored 0.
        int32_t mode = -1;
        if (SettingsTree().GetItemA("Local.Plugins.Morvane.RenderMode", &pItem))
        {
            EXPECT_TRUE(pItem->GetValue(&mode));
        }
        return mode;
    }
    CMapWrap* MakeHF(int nx, int ny)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap("HF", &pMap));
        // With nx = 0 the map is fetched or created but not initialised here, which is what the
        // refusal test asks for.
        if (nx > 0)
        {
            EXPECT_TRUE(pMap->InitMap(nx, ny, MAPTYPE_HF, 10.0f, false));
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                {
                    // Waves of at most 40 either way on a slope of 0.05 per column. Column 0 is 0
                    // in every row, and at column 255 the slope adds 12.75.
                    const float v = 40.0f * std::sin(x * 0.02f) * std::cos(y * 0.03f) + 0.05f * x;
                    EXPECT_TRUE(pMap->SetPixel(x, y, &v));
                }
        }
        return pMap;
    }

    std::vector<std::unique_ptr<CVar>> m_Meshes;

    MeshHostShell& Host() { return m_HostShell; }

  private:
    MeshHostShell m_HostShell;
};

// The ASSERT macros return from the function they stand in, so it has to return void. After a
// failure the buffer is not filled, but the caller continues.
inline void MeshPluginsTest::FillBuffer(CVar* buffer, VarID itemType, const void* data, int count)
{
    auto* buf = static_cast<CBufferWrap*>(buffer->GetDataPtr());
    ASSERT_NE(buf, nullptr);
    ASSERT_TRUE(buf->InitByType(count, itemType));
    // The byte count comes from the buffer's own item size, so data must hold count packed items
    // of that type, as SquareMesh's 12 floats do for 4 vectors.
    std::memcpy(buf->GetPtr(), data, static_cast<size_t>(buf->ItemSize()) * count);
}
} // namespace mesh_gui_test
