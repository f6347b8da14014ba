// "file.OBJ.LoadMesh" reached through the SDK as the viewer and the
// renderer reach it, on small OBJ and MTL files; the reader's path rule is
// also checked without the host.
#include "MeshCheck.h"
#include "MeshFilesSupport.h"
#include "ObjReader.h"

using namespace mesh_files_test;
using deci_test::Ints;
using deci_test::Vec3s;

namespace
{
// Tests write OBJ text to the test folder, load it through the SDK and look at the mesh. After a
// load, LoadHandles comes before any use of the mesh's buffer and list handles.
class ObjReaderTest : public MeshFilesTest
{
  protected:
    // Loads the text as "<Dir>/<name>" into a new mesh.
    bool LoadText(const std::string& text, uint32_t flags, CqMesh& mesh, const std::string& name = "in.obj")
    {
        // The file lies in Dir, so library names in the text are resolved from there. The result
        // is passed on without a check, because some tests expect the load to fail.
        MfWrite(Dir / name, text);
        return qmesh_LoadOBJ(&mesh, (Dir / name).string().c_str(), flags, nullptr);
    }

    // A null name becomes "", and a list that cannot be attached gives the same empty result as a
    // mesh without groups.
    static std::vector<std::string> GroupNames(CqMesh& mesh)
    {
        std::vector<std::string> names;
        CqList groups;
        if (groups.Attach(mesh.hFaceGroupList))
            for (int i = 0; i < groups.nItems(); ++i)
                names.push_back(groups.GetItemName(i) ? groups.GetItemName(i) : "");
        return names;
    }
};

struct OrCase
{
    const char* what;
    std::string text;
    uint32_t flags;
    bool result;
    // An empty text is a check too: the load must then make no report at all.
    const char* error; // a report that must be made, or ""
    // Compared only if the load is expected to succeed.
    std::vector<std::string> groups;
    size_t vertices;
};

// Four corners of a unit square, so valid face indices in the snippets run from 1 to 4.
const char* const kOrQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
} // namespace

TEST_F(ObjReaderTest, SnippetsGiveTheirGroupsVerticesAndReports)
{
    const std::string quad = kOrQuad;
    // A bad item count is reported but the load still returns true: after the four-number "v" the
    // next good one is not kept, leaving 1 vertex. An index out of range makes the load fail, and
    // negative indices count as out of range. A change from triangles to quads or back starts a
    // new group, and a "g" that is followed by another before any face leaves no empty group.
    const std::vector<OrCase> cases = {
        {"empty file", "", 0, true, "", {}, 0},
        {"comments only", "# nothing\r\n   # here\r\n", 0, true, "", {}, 0},
        {"four numbers in v",
         "v 1 2 3\nv 1 2 3 4\nv 5 6 7\n",
         0,
         true,
         "M4TRio_OBJ::LoadMesh error:\r\n - invalid item count in 'v' (3 expected, 4 found)",
         {},
         1},
        {"five corners",
         (quad + "f 1 2 3\nf 1 2 3 4 1\nf 2 3 4\n"),
         0,
         true,
         "invalid item count in 'f' (3 or 4 expected, 5 found)",
         {"fg_default"},
         4},
        {"triangles then quads",
         (quad + "f 1 2 3\nf 1 2 3 4\nf 2 3 4\n"),
         0,
         true,
         "",
         {"fg_default", "fg_f 2", "fg_f 3"},
         4},
        {"two g lines before faces", (quad + "g a\ng b\nf 1 2 3\n"), 0, true, "", {"b"}, 4},
        {"g without a name", (quad + "f 1 2 3\ng\nf 2 3 4\n"), 0, true, "", {"fg_default", "fg_g 2"}, 4},
        {"index 0",
         (quad + "f 0 1 2\n"),
         0,
         false,
         "M4TRio_OBJ::LoadMesh error:\r\n - vertex ID is out of range",
         {"fg_default"},
         4},
        {"relative index", (quad + "f -1 -2 -3\n"), 0, false, "vertex ID is out of range", {"fg_default"}, 4},
        {"index past the end",
         (quad + "f 1 2 5\n"),
         0,
         false,
         "vertex ID is out of range",
         {"fg_default"},
         4},
        {"upper-case keywords ignored", (quad + "V 1 2 3\nF 1 2 3\nUSEMTL x\n"), 0, true, "", {}, 4},
        {"unknown material without extension",
         (quad + "usemtl rock\nf 1 2 3\n"),
         0,
         true,
         "cannot find material 'rock' in material lib",
         {},
         4},
        {"missing library",
         (quad + "mtllib none.mtl\nf 1 2 3\n"),
         0,
         true,
         "M4TRio_OBJ::LoadMesh error:\r\n - call to LoadMTL failed",
         {},
         4},
    };
    for (const OrCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Reports from the case before would spoil the check for zero errors.
        Env.ClearReports();
        CqMesh mesh;
        EXPECT_EQ(LoadText(c.text, c.flags, mesh), c.result) << Env.LogText();
        // Asserted for failed loads as well, since the vertices read before the failure are
        // counted below.
        ASSERT_TRUE(mesh.LoadHandles());
        if (*c.error)
            EXPECT_TRUE(Env.ErrorContains(c.error)) << Env.LogText();
        else
            EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
        EXPECT_EQ(Vec3s(mesh.hVertBuf).size(), c.vertices);
        if (c.result)
        {
            EXPECT_EQ(GroupNames(mesh), c.groups);
        }
    }
}

TEST_F(ObjReaderTest, CornerFormsIndexVerticesTexturesAndNormals)
{
    CqMesh mesh;
    // The first face uses the vertex/texture/normal form and the second leaves the texture out.
    // The "vt" lines have one and three numbers, and both are accepted.
    ASSERT_TRUE(
        LoadText(std::string(kOrQuad) + "vt 0.5\nvt 0 1 2\nvn 0 0 1\nf 1/1/1 2/2/1 3/1/1\nf 1//1 3//1 4//1\n",
                 0, mesh))
        << Env.LogText();
    ASSERT_TRUE(mesh.LoadHandles());
    ASSERT_EQ(mesh.nFaceGroups(), 1);
    CqMeshFaceGroup first;
    ASSERT_TRUE(mesh.GetFaceGroup(0, first));
    // Indices in the file count from 1 and those in the buffers from 0, so "1 3 4" becomes 0, 2,
    // 3. Both faces share one group despite their different forms.
    EXPECT_EQ(Ints(first.hVertIndexBuf), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(Ints(first.hNormIndexBuf), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    // Only the first face has texture indices: the group's are dropped.
    EXPECT_TRUE(Ints(first.hTexIndexBuf).empty());
    // The group has three texture indices against six vertex indices. That is reported, but the
    // load succeeds.
    EXPECT_TRUE(Env.ErrorContains(
        "size of texture face list does not match vertex face list; discarding texture coords"));
    const auto tex = Vec3s(mesh.hTexBuf);
    ASSERT_EQ(tex.size(), 2u);
    EXPECT_FLOAT_EQ(tex[0].x, 0.5f);
    EXPECT_FLOAT_EQ(tex[1].z, 2.0f);

    // A triangle whose last corners give no texture index fails.
    Env.ClearReports();
    CqMesh partial;
    // Here the texture index is missing within a single triangle, which is an error and not a
    // reason to drop the coordinates.
    EXPECT_FALSE(LoadText(std::string(kOrQuad) + "vt 0 0\nf 1/1 2/1 3\n", 0, partial));
    EXPECT_TRUE(Env.ErrorContains("M4TRio_OBJ::LoadMesh error:\r\n - cannot get tex face item"))
        << Env.LogText();
}

TEST_F(ObjReaderTest, YUpFlagTurnsVerticesAndNormalsButNotTextureCoordinates)
{
    CqMesh mesh;
    // Flag 1 maps (x, y, z) to (x, -z, y), so 1 2 3 becomes 1, -3, 2. The file has no faces, and
    // the load succeeds without them.
    ASSERT_TRUE(LoadText("v 1 2 3\nvn 4 5 6\nvt 0.1 0.2 0.3\n", 1, mesh));
    ASSERT_TRUE(mesh.LoadHandles());
    const qel::vector3f v = Vec3s(mesh.hVertBuf).at(0);
    const qel::vector3f n = Vec3s(mesh.hNormBuf).at(0);
    const qel::vector3f t = Vec3s(mesh.hTexBuf).at(0);
    EXPECT_EQ((std::vector<float>{v.x, v.y, v.z}), (std::vector<float>{1, -3, 2}));
    EXPECT_EQ((std::vector<float>{n.x, n.y, n.z}), (std::vector<float>{4, -6, 5}));
    EXPECT_EQ((std::vector<float>{t.x, t.y, t.z}), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST_F(ObjReaderTest, MaterialsGetColoursOpacityImagesAndGroups)
{
    const fs::path abs = Dir / "elsewhere" / "abs.png";
    // The library sits in a subfolder so that paths relative to it differ from paths relative to
    // the OBJ file. None of the image files is created here; the checks concern the resolved
    // names.
    MfWrite(Dir / "lib" / "mats.mtl",
            "newmtl rock.dark\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 1 1 1\nNs 12\nd 0.25\nillum 2\n"
            "map_Kd tex/rock.png\n\nnewmtl glass\nKd 1 1 1\nTr 0.25\nmap_Ka " +
                abs.string() + "\nmap_Ks ../../../outside.png\n\nnewmtl plain\nKd 1 0 0\n");
    CqMesh mesh;
    ASSERT_TRUE(LoadText(std::string(kOrQuad) +
                             "mtllib lib/mats.mtl\ng top\nusemtl rock.dark\nf 1 2 3\nusemtl glass\nf 1 3 4\n",
                         0, mesh))
        << Env.LogText();
    ASSERT_TRUE(mesh.LoadHandles());
    ASSERT_EQ(mesh.nMaterials(), 3);
    // The dot in "rock.dark" becomes an underscore, and the same change must apply to "usemtl", or
    // the group would not find its material.
    EXPECT_EQ(mesh.FindMaterial("rock_dark", 0), 0);

    CqMeshMtl rock, glass, plain;
    ASSERT_TRUE(mesh.GetMaterial(0, rock));
    ASSERT_TRUE(mesh.GetMaterial(1, glass));
    ASSERT_TRUE(mesh.GetMaterial(2, plain));
    qel::vector4f* c = nullptr;
    ASSERT_TRUE(rock.GetAmbColPtr(&c));
    // The value of "d" ends up as the fourth component of the colour.
    EXPECT_EQ((std::vector<float>{c->x, c->y, c->z, c->w}), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.25f}));
    ASSERT_TRUE(glass.GetDiffColPtr(&c));
    // Opacity is 1 - Tr, so 0.25 gives 0.75.
    EXPECT_FLOAT_EQ(c->w, 0.75f); // Tr is the transparency
    ASSERT_TRUE(plain.GetDiffColPtr(&c));
    EXPECT_FLOAT_EQ(c->w, 1.0f); // no "d": opaque
    float* power = nullptr;
    ASSERT_TRUE(rock.GetSpecPowerPtr(&power));
    EXPECT_FLOAT_EQ(*power, 12.0f);
    CqList info;
    int32_t illum = 0;
    ASSERT_TRUE(info.Attach(rock.hInfoEx));
    // "illum" has no field of its own among those read here; it is kept as a named item in the
    // extra info list.
    EXPECT_TRUE(info.GetItemValueA("MTL_illum", qVarID_int, &illum));
    EXPECT_EQ(illum, 2);

    // The name is joined to the folder of the MTL file, not to that of the OBJ file.
    EXPECT_EQ(std::string(qstr_GetText(rock.hDiffImageFile)), (Dir / "lib" / "tex" / "rock.png").string());
    EXPECT_EQ(std::string(qstr_GetText(glass.hAmbImageFile)), abs.string());
    // An image path that climbs out of the OBJ file's folder is not taken.
    EXPECT_STREQ(qstr_GetText(glass.hSpecImageFile), "");
    // The refused image is reported, yet the load as a whole has succeeded.
    EXPECT_TRUE(Env.ErrorContains("'../../../outside.png' lies outside the folder of the OBJ file"));

    // The second material after faces starts a group of its own.
    EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"top", "fg_mtl 2"}));
    CqMeshFaceGroup g0, g1;
    ASSERT_TRUE(mesh.GetFaceGroup(0, g0));
    ASSERT_TRUE(mesh.GetFaceGroup(1, g1));
    EXPECT_STREQ(g0.GetMtlName(), "rock_dark");
    EXPECT_STREQ(g1.GetMtlName(), "glass");
}

TEST_F(ObjReaderTest, LibrariesOutsideTheObjFolderAreNotRead)
{
    MfWrite(Env.Root() / "secret.mtl", "newmtl secret\nKd 1 1 1\n");
    CqMesh mesh;
    // The refused library does not stop the reading: the load returns true and the face after it
    // still gets its group. A library that is inside the folder but missing leaves no groups, as
    // the table of snippets shows.
    ASSERT_TRUE(LoadText(std::string(kOrQuad) + "mtllib ../secret.mtl\nf 1 2 3\n", 0, mesh)) << Env.LogText();
    ASSERT_TRUE(mesh.LoadHandles());
    EXPECT_EQ(mesh.nMaterials(), 0);
    EXPECT_TRUE(
        Env.ErrorContains("material library '../secret.mtl' lies outside the folder of the OBJ file"));
    EXPECT_EQ(mesh.nFaceGroups(), 1);
}

TEST_F(ObjReaderTest, PathsJoinTheFolderAndStayInside)
{
    using objread::ResolveFilePath;
    // The arguments are the folder to start from, the folder that must not be left, the name, and
    // whether an absolute name is accepted.
    EXPECT_EQ(ResolveFilePath("/m/lib", "/m", "tex/a.png", false),
              std::optional<std::string>("/m/lib/tex/a.png"));
    // A backslash counts as a separator. Going up from /m/lib stays within /m, so the step is
    // allowed; the next case goes one higher and gives no path.
    EXPECT_EQ(ResolveFilePath("/m/lib", "/m", "..\\b.png", false), std::optional<std::string>("/m/b.png"));
    EXPECT_EQ(ResolveFilePath("/m/lib", "/m", "../../c.png", false), std::nullopt);
    EXPECT_EQ(ResolveFilePath("/m", "/m", "/etc/x.png", false), std::nullopt);
    // With absolute names accepted, the result may lie outside the folder: /img/x.png is returned
    // although the folder is /m.
    EXPECT_EQ(ResolveFilePath("/m", "/m", "/img/x.png", true), std::optional<std::string>("/img/x.png"));
    // An OBJ file named without a folder lies in the current folder.
    EXPECT_EQ(ResolveFilePath("", "", "lib.mtl", false), std::optional<std::string>("lib.mtl"));
    // Even with no folder name to compare against, a name that climbs is refused.
    EXPECT_EQ(ResolveFilePath("", "", "../lib.mtl", false), std::nullopt);
}

TEST_F(ObjReaderTest, WrittenMeshReadsBackWithItsFacesAndColours)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    // Whole, fractional and negative heights are mixed, because the OBJ text has to bring all of
    // them back. The last argument adds the normals that are checked after reading.
    ASSERT_TRUE(
        MfFillMesh(mesh, {{0, 0, 1.5f}, {2, 0, 3}, {2, 2, -1}, {0, 2, 0.25f}}, {0, 1, 2, 0, 2, 3}, true));
    CqMeshMtl mtl;
    ASSERT_GE(mesh.NewMaterial(mtl, "grass"), 0);
    // The writer keeps one opacity per material.
    ASSERT_TRUE(mtl.SetAmbient(qel::vector4f{0, 0, 0, 0.5f}, nullptr));
    ASSERT_TRUE(mtl.SetDiffuse(qel::vector4f{0.25f, 0.5f, 0.75f, 0.5f}, nullptr));
    ASSERT_TRUE(mtl.SetSpecular(qel::vector4f{1, 1, 1, 0.5f}, nullptr, 8.0f));
    CqMeshFaceGroup group;
    ASSERT_TRUE(mesh.GetFaceGroup(0, group));
    // The group refers to its material by name, so this must match the name given to NewMaterial.
    ASSERT_TRUE(group.SetMtlName("grass"));
    const std::string path = (Dir / "round.obj").string();
    ASSERT_TRUE(qmesh_Save(&mesh, path.c_str(), 0, nullptr)) << Env.LogText();

    CqMesh back;
    // The colours can come back only through the material library that the save wrote along with
    // the OBJ file.
    ASSERT_TRUE(qmesh_LoadOBJ(&back, path.c_str(), 0, nullptr)) << Env.LogText();
    ASSERT_TRUE(back.LoadHandles());
    const auto v = Vec3s(back.hVertBuf);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].z, 1.5f);
    EXPECT_FLOAT_EQ(v[2].z, -1.0f);
    EXPECT_FLOAT_EQ(v[3].z, 0.25f);
    CqMeshFaceGroup g;
    ASSERT_TRUE(back.GetFaceGroup(0, g));
    EXPECT_EQ(Ints(g.hVertIndexBuf), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    // Normals are indexed like the vertices, so writing and reading must keep both index lists
    // equal.
    EXPECT_EQ(Ints(g.hNormIndexBuf), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_STREQ(g.GetMtlName(), "grass");
    CqMeshMtl m;
    // The position in the library is looked up by name and not assumed.
    ASSERT_TRUE(back.GetMaterial(back.FindMaterial("grass", 0), m));
    qel::vector4f* c = nullptr;
    ASSERT_TRUE(m.GetDiffColPtr(&c));
    // These fractions are exact in binary, so the text form can bring them back without rounding
    // and an exact comparison is possible.
    EXPECT_EQ((std::vector<float>{c->x, c->y, c->z, c->w}), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_TRUE(back.Validate()) << Env.LogText();
}
