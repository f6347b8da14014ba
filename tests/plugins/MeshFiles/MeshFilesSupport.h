/*
 * Provides the fixture and file helpers for tests that save height fields as meshes. SetUp loads
 * the plug-ins; after that a test can make a height field, set options on the record that Format
 * finds by extension, pass both to Save and take the result apart with MfRead and MfLines. A call
 * to the decimator arrives in MfDecimate, which counts it and hands the mesh to the function held
 * by MfDecimator. That function and the count outlive a test, so SetUp resets them. SetUp does not
 * register the decimator; a test that needs it calls RegisterDecimator itself.
 */
#pragma once
// The mesh file plug-ins in a fresh user environment: the host's path
// functions, the four plug-ins loaded by the extension manager, height
// fields made in the settings tree, the format records' options and a
// stand-in for the decimator's interactive function.
#include <fstream>
#include <functional>
#include <sstream>

#include "SdkTestSupport.h"
#include "host/CFileConfigTileFormat.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "platform/MessageBox.h"
#include "project/HostFn_Common.h"
#include "sdk/qelSDK.h"
#include "vars/CFileConfig.h"

namespace mesh_files_test
{
using namespace sdk_test;

// Binary mode keeps CR LF as it is in the file. A file that cannot be opened gives an empty
// string.
inline std::string MfRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void MfWrite(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Lines split at CR LF; a bare LF counts as a fault of the file.
inline std::vector<std::string> MfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from <= text.size())
    {
        const size_t crlf = text.find("\r\n", from);
        const std::string line =
            text.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from);
        // EXPECT notes the fault and goes on, so the caller still gets its lines.
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a line ends without CR";
        lines.push_back(line);
        if (crlf == std::string::npos)
            break;
        from = crlf + 2;
    }
    return lines;
}

// What the stand-in decimator does when it is called.
inline std::function<bool(CqMesh&, uint32_t)>& MfDecimator()
{
    // A static in an inline function is one object for the whole program, so test sources that
    // include this header share it.
    static std::function<bool(CqMesh&, uint32_t)> fn;
    return fn;
}
inline int& MfDecimatorCalls()
{
    static int calls = 0;
    return calls;
}

inline bool MfDecimate(CVar* pRval, CVar* pArgs)
{
    // Counted before the arguments are looked at, so a call without a usable mesh counts as well.
    ++MfDecimatorCalls();
    CVar* pMesh = nullptr;
    uint32_t flags = 0;
    pArgs->GetList()->GetItemValueA("hMesh", VarID_hvar, &pMesh);
    pArgs->GetList()->GetItemValueA("Flags", VarID_uint, &flags);
    CqMesh mesh;
    // An empty std::function throws when called, so it is tested first; with none set the result
    // is false.
    bool result = pMesh && mesh.Attach(ToHandle(pMesh)) && MfDecimator() && MfDecimator()(mesh, flags);
    // The decimator's answer travels in pRval; the return value comes from storing it.
    return pRval->SetValue(&result);
}

// A mesh of the given vertices, one triangle group and optional normals
// (indexed like the vertices).
inline bool MfFillMesh(CqMesh& mesh, const std::vector<qel::vector3f>& verts, const std::vector<int32_t>& idx,
                       bool normals)
{
    CqBuffer v, n, i;
    // Once ok turns false, the loops and the steps after them are skipped, and the function
    // returns false.
    bool ok =
        v.InitByType(int32_t(verts.size()), qVarID_vector3f) && i.InitByType(int32_t(idx.size()), qVarID_int);
    for (size_t k = 0; ok && k < verts.size(); ++k)
        ok = v.SetValue(int(k), &verts[k]);
    for (size_t k = 0; ok && k < idx.size(); ++k)
        ok = i.SetValue(int(k), &idx[k]);
    if (ok && normals)
    {
        ok = n.InitByType(int32_t(verts.size()), qVarID_vector3f);
        const qel::vector3f up{0, 0, 1};
        for (size_t k = 0; ok && k < verts.size(); ++k)
            ok = n.SetValue(int(k), &up);
    }
    CqMeshFaceGroup group;
    // With normals, the one index buffer serves both vertices and normals, which works because
    // there is one normal per vertex in the same order.
    return ok && mesh.SetCoords(v.GetHandle(), normals ? n.GetHandle() : nullptr, nullptr) &&
           mesh.NewFaceGroup(group, "TerrainFaceGroup") >= 0 &&
           group.Init(MESHMODE_TRIANGLES, nullptr, i.GetHandle(), normals ? i.GetHandle() : nullptr, nullptr);
}

class MeshFilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MfDecimator() = nullptr;
        MfDecimatorCalls() = 0;
        ASSERT_TRUE(PROJECT_RegisterHostFunctions(Env.Functions));
        ASSERT_TRUE(Env.BindInProcess());
        for (const char* name : {"M4TRio_OBJ", "M4TRio_B3D", "M4TRio_TIN", "M4TRio_X"})
            ASSERT_TRUE(Env.Load(m4tr::test::ExtensionsBuildDir() / (std::string(name) + "_x64.qel"), name))
                << Env.LogText();
        // Cleared after loading, so that reports left by the plug-ins' start do not mix with those
        // of the test.
        Env.ClearReports();
        Dir = Env.Root() / "meshes";
        fs::create_directories(Dir);
    }

    // The stand-in "UI.MeshDecimator.DecimateUI".
    void RegisterDecimator()
    {
        // MfDecimate looks up hMesh and Flags by these names, so the two places must change
        // together.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "pHF"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hMesh"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_uint, "Flags"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(
            Env.Manager.LoadQelFuncLocal(&MfDecimate, "UI.MeshDecimator.DecimateUI", VarID_bool, &proto),
            nullptr);
    }

    // A height field of w x h pixels, altitude of pixel i = heights[i] (0
    // past the end).
    CVar* HeightField(int w, int h, float scale, const std::vector<float>& heights = {})
    {
        CVar* pVar = SdkEnv::NewVar(VarID_map, "HF" + std::to_string(++m_Maps));
        EXPECT_NE(pVar, nullptr);
        auto* pMap = static_cast<CMapWrap*>(pVar->GetDataPtr());
        EXPECT_TRUE(pMap->InitMap(w, h, qMapType_HF, scale, false));
        // Row by row: with w = 3, i = 4 is the pixel (1, 1).
        for (int i = 0; i < w * h; ++i)
        {
            const float a = size_t(i) < heights.size() ? heights[size_t(i)] : 0.0f;
            EXPECT_TRUE(pMap->SetPixel(i % w, i / w, &a));
        }
        return pVar;
    }

    static CVar* Format(const char* ext)
    {
        return FromHandle(qformat_GetFormatByExt(nullptr, qMapType_HF, ext));
    }

    // A failed ASSERT leaves this helper but not the test that called it, which runs on with the
    // option unset.
    static void SetCombo(CVar* pFormat, const char* name, const char* text)
    {
        CqList options;
        ASSERT_TRUE(options.Attach(qformat_GetOptionList(ToHandle(pFormat))));
        ASSERT_TRUE(qcombosel_SetCurSelA(options.GetItemA(name), text)) << name << " " << text;
    }
    static void SetBool(CVar* pFormat, const char* name, bool value)
    {
        CqList options;
        ASSERT_TRUE(options.Attach(qformat_GetOptionList(ToHandle(pFormat))));
        ASSERT_TRUE(qvar_SetValueEx(options.GetItemA(name), qVarID_bool, &value));
    }

    bool Save(CVar* pMap, const fs::path& path, CVar* pFormat)
    {
        // The cast is unchecked, so pFormat must be a format record such as Format looks up.
        auto* pConfig = static_cast<CFileConfig*>(pFormat->GetDataPtr());
        return FORMAT_SaveMapFile(*pConfig, pMap, path.string().c_str(), pFormat, false, false);
    }

    SdkEnv Env;
    fs::path Dir;

  private:
    int m_Maps = 0;
};
} // namespace mesh_files_test
