// Mesh files through the mesh plug-ins' registered functions, the material
// image paths kept usable across folders (and inside them), and the
// geometry edits done in place.
#include <fstream>
#include <map>

#include "SdkTestSupport.h"
#include "base/PathUtils.h"
#include "host/CExtDLL.h"
#include "sdk/qelSDK.h"

using namespace sdk_test;

namespace
{
// Which registered mesh function ran, with the file name it was given.
std::vector<std::string> g_MfCalls;
// Destination paths handed to file.Copy. The entry is made before the copy is tried, so failed
// copies are listed too. Both lists are globals because the registered functions are plain
// function pointers with no object behind them; SetUp empties them for each test.
std::vector<std::string> g_MfCopies;

std::string MfText(CVar* pArgs, const char* name)
{
    std::string text;
    pArgs->GetList()->GetItemValueA(name, VarID_string, &text);
    return text;
}

// Hands over only an address, so T has to be the type that the result variable holds: std::string
// for the path functions, bool for the yes/no ones.
template <typename T> bool MfSet(CVar* pRval, const T& value)
{
    return pRval->SetValue(&value);
}

bool MfGetExt(CVar* r, CVar* a)
{
    return MfSet(r, GetFileExt(MfText(a, "PathName")));
}
bool MfGetDir(CVar* r, CVar* a)
{
    return MfSet(r, GetFileDir(MfText(a, "PathName")));
}
bool MfTrimDir(CVar* r, CVar* a)
{
    return MfSet(r, GetFileName(MfText(a, "PathName")));
}
// The answer goes into r, while the return value only says whether it could be stored. A path that
// is not absolute is therefore still a successful call.
bool MfIsAbsolute(CVar* r, CVar* a)
{
    return MfSet(r, IsAbsolutePath(MfText(a, "FileName")));
}
bool MfExists(CVar* r, CVar* a)
{
    return MfSet(r, std::filesystem::is_regular_file(MfText(a, "FileName")));
}
bool MfTrimPath(CVar* r, CVar* a)
{
    return MfSet(r, StripDirPrefix(MfText(a, "FileName"), MfText(a, "DefaultPath")));
}
bool MfCopy(CVar* r, CVar* a)
{
    const std::string from = MfText(a, "SrcFiles");
    const std::string to = MfText(a, "DestFiles");
    g_MfCopies.push_back(to);
    std::error_code ec;
    // The error_code overload keeps a failed copy from throwing through the host; the failure is
    // answered as false in r instead. The destination folder must already exist, since copy_file
    // makes none.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return MfSet(r, !ec);
}

// A mesh function that records its name and the file and answers true; the
// loaders put one material with a relative image path into the record.
template <const char* Name, bool Loads> bool MfMeshFunction(CVar* pRval, CVar* pArgs)
{
    // Built in steps: the one-expression form trips a false -Warray-bounds in GCC 12.
    std::string call = Name;
    call += ':';
    call += MfText(pArgs, "FileName");
    g_MfCalls.push_back(call);
    if (Loads)
    {
        CVar* pMesh = nullptr;
        // The record belongs to the caller. Attaching a local proxy to it puts the material into
        // the caller's mesh, where it remains after this function returns.
        pArgs->GetList()->GetItemValueA("hMesh", VarID_hvar, &pMesh);
        CqMesh mesh;
        CqMeshMtl mtl;
        if (!pMesh || !mesh.Attach(ToHandle(pMesh)) || mesh.NewMaterial(mtl, "Stone") < 0 ||
            !mtl.SetDiffuse({1, 1, 1, 1}, "tex/stone.png"))
            return false;
    }
    return MfSet(pRval, true);
}

// The names are arrays at namespace scope because a string literal cannot be a template argument.
// Each name gives its own instantiation, which is how one template can tell which registered
// function ran.
constexpr char kMfObjLoad[] = "file.OBJ.LoadMesh";
constexpr char kMfQmeshLoad[] = "file.QMESH.LoadMesh";
constexpr char kMfDaeSave[] = "file.DAE.SaveMesh";

class MeshFilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_MfCalls.clear();
        g_MfCopies.clear();
        const std::pair<const char*, HostFuncProc> provided[] = {
            {"file.GetExt", &MfGetExt},     {"file.GetDir", &MfGetDir},
            {"file.TrimDir", &MfTrimDir},   {"file.IsAbsolutePath", &MfIsAbsolute},
            {"file.FileExists", &MfExists}, {"file.TrimPath", &MfTrimPath},
            {"file.Copy", &MfCopy},
        };
        for (const auto& p : provided)
            ASSERT_TRUE(Env.Functions.Provide(p.first, p.second)) << p.first;
        ASSERT_TRUE(Env.BindInProcess());
        // One argument prototype serves all three functions. MfMeshFunction reads "FileName" and
        // "hMesh" by name, so these item names and its lookups must change together.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "FileName"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hMesh"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_uint, "Flags"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        // No S3O loader is registered here; the load test relies on that gap for its missing
        // plug-in case.
        ASSERT_NE(
            Env.Manager.LoadQelFuncLocal(&MfMeshFunction<kMfObjLoad, true>, kMfObjLoad, VarID_bool, &proto),
            nullptr);
        ASSERT_NE(Env.Manager.LoadQelFuncLocal(&MfMeshFunction<kMfQmeshLoad, true>, kMfQmeshLoad, VarID_bool,
                                               &proto),
                  nullptr);
        ASSERT_NE(
            Env.Manager.LoadQelFuncLocal(&MfMeshFunction<kMfDaeSave, false>, kMfDaeSave, VarID_bool, &proto),
            nullptr);
        Dir = Env.Root() / "meshes";
        std::filesystem::create_directories(Dir / "tex");
        // The image has to exist on disk, because resolving a material path fails for a missing
        // file.
        Touch(Dir / "tex" / "stone.png");
        // Comes last so that reports from the setup cannot satisfy a test's HasError check.
        Env.ClearReports();
    }

    // The content is a dummy text: the tests look at paths and at whether the file exists, not at
    // the image data.
    static void Touch(const std::filesystem::path& p)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "image";
    }

    SdkEnv Env;
    // The mesh folder, one level below Env.Root(). A file put directly into the root therefore
    // counts as outside it.
    std::filesystem::path Dir;
};

// A string variable holding the text.
struct MfPath
{
    // EXPECT_TRUE is used because the ASSERT macros return from the function and do not compile in
    // a constructor.
    explicit MfPath(const std::string& text) { EXPECT_TRUE(Str.SetText(text.c_str())); }
    std::string Text() const { return Str.GetText(); }
    CqStr Str;
};
} // namespace

TEST_F(MeshFilesTest, LoadPicksTheLoaderByExtensionAndResolvesImagePaths)
{
    CqMesh mesh; // no record yet: the load makes one
    // The upper-case extension must reach the OBJ loader. The file is never created, since the
    // registered function only records the name.
    const std::string path = (Dir / "ROCK.OBJ").string();
    ASSERT_TRUE(qmesh_Load(&mesh, path.c_str(), 0, nullptr)) << ::testing::PrintToString(Env.Errors());
    EXPECT_EQ(g_MfCalls, std::vector<std::string>{"file.OBJ.LoadMesh:" + path});
    CqMeshMtl mtl;
    ASSERT_TRUE(mesh.GetMaterial(0, mtl));
    // The loader stored "tex/stone.png"; qmesh_Load has joined it to the folder of ROCK.OBJ.
    EXPECT_EQ(std::string(qstr_GetText(mtl.hDiffImageFile)), (Dir / "tex" / "stone.png").string());

    // The extension is all after the first dot of the file name.
    g_MfCalls.clear();
    CqMesh other;
    // Here the extension is "old.obj", which matches no known type, so no loader may run.
    EXPECT_FALSE(qmesh_Load(&other, (Dir / "terrain.old.obj").string().c_str(), 0, nullptr));
    EXPECT_TRUE(Env.HasError("qmesh_Load error:\r\n - unrecognised file type"));
    EXPECT_TRUE(g_MfCalls.empty());

    // A format whose plug-in is missing fails at the lookup.
    EXPECT_FALSE(qmesh_Load(&other, (Dir / "a.s3o").string().c_str(), 0, nullptr));
    // Both levels report: first the S3O loader that lacks its function, then qmesh_Load, which
    // called it.
    EXPECT_TRUE(Env.HasError("qmesh_LoadS3O error:\r\n - cannot get 'file.S3O.LoadMesh' function"));
    EXPECT_TRUE(Env.HasError("qmesh_Load error:\r\n - call to qmesh_LoadS3O failed"));
}

TEST_F(MeshFilesTest, SaveByExtensionAndItsRefusals)
{
    CqMesh mesh;
    EXPECT_FALSE(qmesh_SaveOBJ(&mesh, "a.obj", 0, nullptr));
    EXPECT_TRUE(Env.HasError("qmesh_SaveOBJ error:\r\n - mesh is not initialised"));
    // A refused save must not make a record as a side effect, unlike a load, which creates one for
    // an empty proxy.
    EXPECT_EQ(mesh.GetHandle(), nullptr);
    ASSERT_TRUE(mesh.Create());
    // The extension is matched without regard to case, but the path is passed on exactly as
    // written. The "out" folder need not exist because the recorder writes nothing.
    EXPECT_TRUE(qmesh_Save(&mesh, "out/a.Dae", 0, nullptr));
    EXPECT_EQ(g_MfCalls, std::vector<std::string>{"file.DAE.SaveMesh:out/a.Dae"});
    EXPECT_FALSE(qmesh_Save(&mesh, "out/a.stl", 0, nullptr));
    EXPECT_TRUE(Env.HasError("qmesh_Save error:\r\n - urecognised file type"));
    // The extension is a known one, so only the null mesh can be the cause of the refusal.
    EXPECT_FALSE(qmesh_Save(nullptr, "a.obj", 0, nullptr));
    EXPECT_TRUE(Env.HasError("qmesh_Save error:\r\n - invalid mesh handle"));
}

TEST_F(MeshFilesTest, LoadedImagePathsStayInsideTheMeshFolder)
{
    // The file really exists just above the mesh folder, so its refusal comes from the folder rule
    // and not from a missing file.
    Touch(Env.Root() / "secret.png");
    const std::string dir = Dir.string();
    struct Case
    {
        std::string stored;
        bool ok;
        // Text left in the variable after the call. A path that leaves the folder stays as stored,
        // while a missing file inside it has already been made absolute.
        std::string after;
    };
    // "tex/../../secret.png" goes one folder down and two up, so it ends at the root's secret.png
    // although it starts inside. The backslash case folds to tex/stone.png and stays inside. An
    // empty path means no image and succeeds.
    const Case cases[] = {
        {"", true, ""},
        {"tex/stone.png", true, (Dir / "tex/stone.png").string()},
        {"tex\\..\\tex\\stone.png", true, (Dir / "tex/stone.png").string()},
        {"../secret.png", false, "../secret.png"},
        {"tex/../../secret.png", false, "tex/../../secret.png"},
        {"missing.png", false, (Dir / "missing.png").string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        MfPath path(c.stored);
        EXPECT_EQ(qmesh_LoadMaterialPathFile(path.Str.GetHandle(), dir.c_str()), c.ok);
        EXPECT_EQ(path.Text(), c.after);
    }
    // Reports are not cleared between the cases, so this shows that the message was written, not
    // which of the two leaving paths wrote it.
    EXPECT_TRUE(Env.HasError("qmesh_LoadMaterialPathFile error:\r\n - image path leaves the mesh folder"));
}

TEST_F(MeshFilesTest, SavedImagePathsBecomeRelativeAndOutsideImagesAreCopiedByName)
{
    const std::filesystem::path outside = Env.Root() / "elsewhere" / "grass.png";
    Touch(outside);
    const std::string dir = Dir.string();
    MfPath inside((Dir / "tex" / "stone.png").string());
    ASSERT_TRUE(qmesh_SaveMaterialPathFile(inside.Str.GetHandle(), dir.c_str(), true));
    EXPECT_EQ(inside.Text(), "tex/stone.png");
    EXPECT_TRUE(g_MfCopies.empty()); // already in place

    MfPath kept(outside.string());
    // With the last argument false, an outside image is neither copied nor refused: its full path
    // is kept.
    ASSERT_TRUE(qmesh_SaveMaterialPathFile(kept.Str.GetHandle(), dir.c_str(), false));
    EXPECT_EQ(kept.Text(), outside.string());

    MfPath copied(outside.string());
    ASSERT_TRUE(qmesh_SaveMaterialPathFile(copied.Str.GetHandle(), dir.c_str(), true));
    EXPECT_EQ(copied.Text(), "grass.png");
    // The list holds one entry for the whole test so far, which also proves that the call for
    // "kept" copied nothing.
    EXPECT_EQ(g_MfCopies, std::vector<std::string>{(Dir / "grass.png").string()});
    EXPECT_TRUE(std::filesystem::exists(Dir / "grass.png"));

    MfPath empty("");
    EXPECT_TRUE(qmesh_SaveMaterialPathFile(empty.Str.GetHandle(), dir.c_str(), true));
    EXPECT_EQ(empty.Text(), "");
    MfPath gone((Env.Root() / "gone.png").string());
    EXPECT_FALSE(qmesh_SaveMaterialPathFile(gone.Str.GetHandle(), dir.c_str(), true));
    EXPECT_TRUE(Env.HasError("qmesh_SaveMaterialPathFile error:\r\n - image file does not exist"));
}

TEST_F(MeshFilesTest, GeometryEditsWorkInPlace)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    CqBuffer verts;
    ASSERT_TRUE(verts.InitByType(2, qVarID_vector3f));
    const qel::vector3f v0(1.0f, 2.0f, 3.0f);
    const qel::vector3f v1(-1.0f, 0.5f, 0.0f);
    ASSERT_TRUE(verts.SetValue(0, &v0));
    ASSERT_TRUE(verts.SetValue(1, &v1));
    // One buffer serves as vertices and normals, yet the mesh must hold two separate ones: the
    // checks below expect the offset to move the vertices alone.
    ASSERT_TRUE(mesh.SetCoords(verts.GetHandle(), verts.GetHandle(), nullptr));

    // Whole triples are turned round; items after the last one stay.
    const std::vector<std::vector<int32_t>> before = {
        {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7}};
    // The lengths 6, 7 and 8 leave 0, 1 and 2 items over after whole triples. In each triple the
    // last two indices change places, so 3, 4, 5 becomes 3, 5, 4.
    const std::vector<std::vector<int32_t>> after = {
        {0, 2, 1, 3, 5, 4}, {0, 2, 1, 3, 5, 4, 6}, {0, 2, 1, 3, 5, 4, 6, 7}};
    for (const auto& idx : before)
    {
        CqMeshFaceGroup group;
        ASSERT_GE(mesh.NewFaceGroup(group, nullptr), 0);
        CqBuffer buf;
        ASSERT_TRUE(buf.InitByType(static_cast<int32_t>(idx.size()), qVarID_int));
        for (size_t i = 0; i < idx.size(); ++i)
            ASSERT_TRUE(buf.SetValue(static_cast<int>(i), &idx[i]));
        ASSERT_TRUE(group.SetVertIndexBuf(buf.GetHandle()));
        // The same source buffer is set twice. If the group shared it, reversing both index
        // buffers would turn it twice and cancel out. The indices exceed the two vertices, which
        // does not matter here because Validate is not called.
        ASSERT_TRUE(group.SetTexIndexBuf(buf.GetHandle()));
    }
    // Fetches the group again on each call, so the indices come from the mesh record and not from
    // an older proxy.
    auto indices = [&](int g, bool tex)
    {
        CqMeshFaceGroup group;
        EXPECT_TRUE(mesh.GetFaceGroup(g, group));
        qelVar h = tex ? group.hTexIndexBuf : group.hVertIndexBuf;
        const auto* p = static_cast<const int32_t*>(qbuffer_GetPtr(h));
        return std::vector<int32_t>(p, p + qbuffer_nItems(h));
    };
    ASSERT_TRUE(qmesh_ReverseWindFaces(&mesh));
    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ(indices(g, false), after[g]);
        EXPECT_EQ(indices(g, true), after[g]);
    }

    // Z-up to Y-up: (x, y, z) -> (x, z, -y) for vertices and normals, and
    // the winding turns back.
    ASSERT_TRUE(qmesh_SwapAxesToXrightZforwardYup(&mesh));
    qel::vector3f v{};
    // v0 (1, 2, 3) becomes (1, 3, -2). Normal 1, from (-1, 0.5, 0), becomes (-1, 0, -0.5).
    ASSERT_TRUE(qbuffer_GetValue(mesh.hVertBuf, 0, &v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, -2.0f);
    ASSERT_TRUE(qbuffer_GetValue(mesh.hNormBuf, 1, &v));
    EXPECT_EQ(v.z, -0.5f);
    // The second reversal undoes the first: 0, 2, 1 is 0, 1, 2 again.
    EXPECT_EQ(indices(0, false), before[0]);

    // Works on the swapped vertex: x is 1 + 10 = 11 and z is -2 - 1 = -3.
    ASSERT_TRUE(qmesh_Offset(&mesh, 10.0f, 0.0f, -1.0f));
    ASSERT_TRUE(qbuffer_GetValue(mesh.hVertBuf, 0, &v));
    EXPECT_EQ(v.x, 11.0f);
    EXPECT_EQ(v.z, -3.0f);
    ASSERT_TRUE(qbuffer_GetValue(mesh.hNormBuf, 0, &v));
    EXPECT_EQ(v.x, 1.0f); // normals do not move

    EXPECT_FALSE(qmesh_Offset(nullptr, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(Env.HasError("qmesh_Offset error:\r\n - invalid mesh handle"));
}
