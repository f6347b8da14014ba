// The OBJ plug-in's writer, reached as other plug-ins reach it through the
// SDK: qmesh_Save picks "file.OBJ.SaveMesh" by the extension, qmesh_SaveOBJ
// calls it whatever the name (qmesh_Save takes everything after a file
// name's first dot as its extension). The written files are read back with
// a small parser of the lines the writer makes.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "MeshCheck.h"
#include "SdkTestSupport.h"
#include "project/HostFn_Common.h"

using namespace sdk_test;
using namespace deci_test;

namespace
{
// Binary mode keeps the CR LF pairs that OwLines checks. A file that cannot be opened reads as an
// empty string, which yields no lines and no line-ending fault, so callers must also check the
// line count.
std::string OwReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines without their CR LF; false in ok when a line ends otherwise.
std::vector<std::string> OwLines(const std::string& text, bool* ok)
{
    std::vector<std::string> lines;
    *ok = true;
    size_t from = 0;
    while (from < text.size())
    {
        const size_t lf = text.find('\n', from);
        // The lf == from test comes before text[lf - 1]: it catches a bare LF, and at the start of
        // the text it prevents reading index -1. A blank line "\r\n" passes and gives "". Text
        // after the last LF counts as a fault too.
        if (lf == std::string::npos || lf == from || text[lf - 1] != '\r')
        {
            *ok = false;
            return lines;
        }
        // Leaves out the CR: for "ab\r\n", from is 0 and lf is 3, so the length is 2.
        lines.push_back(text.substr(from, lf - 1 - from));
        from = lf + 1;
    }
    return lines;
}

// Compares whole lines, so number formatting and spacing must match exactly.
bool OwHas(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// rfind with position 0 matches at the line's start alone. Callers include the trailing space
// where it matters: "v " does not count "vn" or "vt" lines.
size_t OwCount(const std::vector<std::string>& lines, const std::string& prefix)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class ObjWriterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The host's path functions that the writer names its files with.
        ASSERT_TRUE(PROJECT_RegisterHostFunctions(Env.Functions));
        ASSERT_TRUE(Env.BindInProcess());
        ASSERT_TRUE(Env.Load(m4tr::test::ExtensionsBuildDir() / "M4TRio_OBJ_x64.qel", "M4TRio_OBJ"))
            << Env.LogText();
        Env.ClearReports();
        // Output goes to a folder below the environment's root, away from the source tree.
        Dir = Env.Root() / "meshes";
        fs::create_directories(Dir);
    }

    static void Vec3(CqBuffer& buf, const std::vector<qel::vector3f>& items)
    {
        ASSERT_TRUE(buf.InitByType(int32_t(items.size()), qVarID_vector3f));
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_TRUE(buf.SetValue(int(i), &items[i]));
    }

    static void Int(CqBuffer& buf, const std::vector<int32_t>& items)
    {
        ASSERT_TRUE(buf.InitByType(int32_t(items.size()), qVarID_int));
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_TRUE(buf.SetValue(int(i), &items[i]));
    }

    // Four vertices, two triangles in group 0 (material "Rock") and one in
    // group 1; normals and texture coordinates as asked.
    void MakeMesh(CqMesh& mesh, bool normals, bool tex, const char* mtl = "Rock",
                  int mode = MESHMODE_TRIANGLES)
    {
        ASSERT_TRUE(mesh.Create());
        CqBuffer v, n, t;
        // Whole and fractional z values are mixed on purpose, because the writer prints them
        // differently.
        Vec3(v, {{1.5f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.25f}, {4.0f, 0.0f, -2.0f}, {4.0f, 4.0f, 1.0f}});
        Vec3(n, {{0, 0, 1}, {0, 0.6f, 0.8f}, {0, 0, 1}, {0, 0, 1}});
        Vec3(t, {{0, 0, 0}, {0.25f, 0.5f, 0}, {1, 0, 0}, {1, 1, 0}});
        // Normals and coordinates are stored on the mesh in every variant. The normals and tex
        // arguments decide just whether group 0 gets index buffers for them, and that is what the
        // writer goes by.
        ASSERT_TRUE(mesh.SetCoords(v.GetHandle(), n.GetHandle(), t.GetHandle()));
        CqMeshFaceGroup g0, g1;
        ASSERT_EQ(mesh.NewFaceGroup(g0, "first"), 0);
        CqBuffer idx;
        // The first corner is not vertex 0, so the one-based numbering of OBJ shows clearly: 1, 2,
        // 0 is written as 2, 3, 1.
        Int(idx, {1, 2, 0, 2, 3, 0});
        ASSERT_TRUE(g0.Init(mode, mtl, idx.GetHandle(), normals ? idx.GetHandle() : nullptr,
                            tex ? idx.GetHandle() : nullptr));
        ASSERT_EQ(mesh.NewFaceGroup(g1, "second"), 1);
        CqBuffer other;
        Int(other, {0, 1, 3});
        // A second group with its own material, to show that neither its face nor its name reaches
        // the file.
        ASSERT_TRUE(g1.Init(MESHMODE_TRIANGLES, "Sand", other.GetHandle(), nullptr, nullptr));
    }

    // Rock gets just a diffuse colour and Sand just a specular one, so the expected file also
    // shows that unset colours are written as zeros.
    static void AddMaterials(CqMesh& mesh)
    {
        CqMeshMtl rock, sand;
        ASSERT_EQ(mesh.NewMaterial(rock, "Rock"), 0);
        ASSERT_TRUE(rock.SetDiffuse({0.5f, 0.25f, 0.125f, 1.0f}, nullptr));
        ASSERT_EQ(mesh.NewMaterial(sand, "Sand"), 1);
        ASSERT_TRUE(sand.SetSpecular({1.0f, 1.0f, 1.0f, 0.25f}, nullptr, 8.0f));
        CqList info;
        ASSERT_TRUE(info.Attach(sand.hInfoEx));
        const int32_t illum = 2;
        // An extra entry in the material's info list; it comes out as the "illum 2" line, which
        // Rock lacks.
        ASSERT_TRUE(info.SetItemValueA("MTL_illum", qVarID_int, &illum));
    }

    SdkEnv Env;
    fs::path Dir;
};
} // namespace

TEST_F(ObjWriterTest, WritesTheFirstGroupWithItsIndexFormsAndEveryMaterial)
{
    struct Case
    {
        bool normals, tex, materials;
        const char* mtl;
        const char* face; // the first face line
    };
    // The four index forms: vertex alone, vertex//normal, vertex/texture and
    // vertex/texture/normal. Materials and the group's material name vary as well, since mtllib
    // and usemtl appear independently of each other.
    const Case cases[] = {
        {false, false, true, "Rock", "f 2 3 1"},
        {true, false, true, "Rock", "f 2//2 3//3 1//1"},
        {false, true, false, "Rock", "f 2/2 3/3 1/1"},
        {true, true, false, "", "f 2/2/2 3/3/3 1/1/1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.face);
        CqMesh mesh;
        MakeMesh(mesh, c.normals, c.tex, c.mtl);
        if (c.materials)
            AddMaterials(mesh);
        // The name has a space and two dots. The material file's name is cut at the first dot and
        // its space becomes an underscore, giving "my_file.mtl".
        const fs::path obj = Dir / "my file.v2.obj";
        const fs::path mtl = Dir / "my_file.mtl";
        // Earlier cases write the same name; without the removal, the existence check could pass
        // or fail on an old file.
        fs::remove(mtl);
        // Saved through the direct function because qmesh_Save would take "v2.obj" as the
        // extension of this name.
        ASSERT_TRUE(qmesh_SaveOBJ(&mesh, obj.c_str(), 0, nullptr)) << Env.LogText();
        bool crlf = false;
        const auto lines = OwLines(OwReadFile(obj), &crlf);
        EXPECT_TRUE(crlf);
        // Guards the indexing below, and catches a missing or empty file, which OwLines accepts
        // without complaint.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "# M4TR terrain export, using kvMeshDecimator");
        // Two polygons, not three: the second group's triangle is not counted.
        EXPECT_EQ(lines[1], "# 4 vertices, 2 polygons");
        EXPECT_TRUE(OwHas(lines, "o terrain_o"));
        EXPECT_TRUE(OwHas(lines, "g terrain_g"));
        // x and y carry six decimals, while a whole z is written without any: 3 and -2, but
        // 0.250000.
        EXPECT_TRUE(OwHas(lines, "v 1.500000 2.000000 3"));
        EXPECT_TRUE(OwHas(lines, "v 0.000000 0.000000 0.250000"));
        EXPECT_TRUE(OwHas(lines, "v 4.000000 0.000000 -2"));
        EXPECT_EQ(OwCount(lines, "vn "), c.normals ? 4u : 0u);
        EXPECT_EQ(OwHas(lines, "vn 0.000 0.600 0.800"), c.normals);
        EXPECT_EQ(OwCount(lines, "vt "), c.tex ? 4u : 0u);
        EXPECT_EQ(OwHas(lines, "vt 0.250000 0.500000"), c.tex);
        EXPECT_EQ(OwCount(lines, "f "), 2u);
        EXPECT_TRUE(OwHas(lines, c.face));
        // An empty material name suppresses the usemtl line entirely; no line with an empty name
        // may be written.
        EXPECT_EQ(OwHas(lines, "usemtl Rock"), *c.mtl != 0);
        EXPECT_EQ(OwCount(lines, "usemtl"), *c.mtl ? 1u : 0u);
        EXPECT_EQ(OwHas(lines, "mtllib my_file.mtl"), c.materials);
        EXPECT_EQ(OwCount(lines, "mtllib"), c.materials ? 1u : 0u);
        ASSERT_EQ(fs::exists(mtl), c.materials);
        if (!c.materials)
            continue;
        const auto m = OwLines(OwReadFile(mtl), &crlf);
        EXPECT_TRUE(crlf);
        // The full file in order, as lines without CR LF. The empty strings are the blank lines
        // that close each material block.
        const std::vector<std::string> expected = {
            "# M4TRio_OBJ MTL File", "# Material Count: 2", "newmtl Rock", "Ka 0.000000 0.000000 0.000000",
            "Kd 0.500000 0.250000 0.125000", "Ks 0.000000 0.000000 0.000000", "Ns 0.000000", "d 0.000000", "",
            "newmtl Sand", "Ka 0.000000 0.000000 0.000000", "Kd 0.000000 0.000000 0.000000",
            "Ks 1.000000 1.000000 1.000000", "Ns 8.000000",
            // The dissolve is the stored fourth component, as read back.
            "d 0.250000", "illum 2", ""};
        EXPECT_EQ(m, expected);
    }
}

TEST_F(ObjWriterTest, WrittenFileReadsBackToTheSameVerticesAndFaces)
{
    CqMesh mesh;
    MakeMesh(mesh, true, true);
    const fs::path obj = Dir / "round.obj";
    // The name has a single dot, so the extension lookup finds the OBJ writer.
    ASSERT_TRUE(qmesh_Save(&mesh, obj.c_str(), 0, nullptr)) << Env.LogText();
    bool crlf = false;
    std::vector<qel::vector3f> v;
    std::vector<int32_t> f;
    for (const std::string& line : OwLines(OwReadFile(obj), &crlf))
    {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "v")
        {
            qel::vector3f p;
            in >> p.x >> p.y >> p.z;
            v.push_back(p);
        }
        else if (key == "f")
        {
            std::string corner;
            // Keeps the digits before the first slash and returns to zero-based numbering: "2/2/2"
            // gives 2 and then 1. A corner without a slash works too, because find then returns
            // npos and substr takes the whole text.
            while (in >> corner)
                f.push_back(std::stoi(corner.substr(0, corner.find('/'))) - 1);
        }
    }
    EXPECT_EQ(v.size(), 4u);
    for (size_t i = 0; i < v.size(); ++i)
    {
        qel::vector3f p;
        ASSERT_TRUE(qbuffer_GetValue(mesh.hVertBuf, int(i), &p));
        // The test coordinates have few decimals, so the six written digits lose nothing and can
        // be compared as floats.
        EXPECT_FLOAT_EQ(v[i].x, p.x);
        EXPECT_FLOAT_EQ(v[i].y, p.y);
        EXPECT_FLOAT_EQ(v[i].z, p.z);
    }
    CqMeshFaceGroup g0;
    ASSERT_TRUE(mesh.GetFaceGroup(0, g0));
    // Equality with group 0 alone also shows that the second group's face was not written.
    EXPECT_EQ(f, Ints(g0.hVertIndexBuf));
}

TEST_F(ObjWriterTest, RefusedMeshesLeaveNoFiles)
{
    struct Case
    {
        const char* name;
        std::function<void(CqMesh&)> make;
        const char* reason;
    };
    // The first mesh has a material but no group, so a material file written before the group
    // check would be left behind and found. The second is complete apart from its mode, 7 in place
    // of triangles. That lambda captures this because MakeMesh is a member that is not static.
    const Case cases[] = {
        {"no face group",
         [](CqMesh& m)
         {
             ASSERT_TRUE(m.Create());
             CqMeshMtl mtl;
             ASSERT_EQ(m.NewMaterial(mtl, "Rock"), 0);
         },
         "cannot get mesh face group"},
        {"quadrilaterals", [this](CqMesh& m) { MakeMesh(m, false, false, "Rock", 7); },
         "invalid mesh mode (MESHMODE_TRIANGLES expected)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Env.ClearReports();
        CqMesh mesh;
        c.make(mesh);
        // Both cases use this one name, so a file left by either would be noticed.
        const fs::path obj = Dir / "refused.obj";
        EXPECT_FALSE(qmesh_SaveOBJ(&mesh, obj.c_str(), 0, nullptr));
        // This plug-in's heading has no colon after "error", unlike the decimator's messages.
        EXPECT_TRUE(Env.HasError(std::string("CM4TRio_OBJ::SaveMesh error\r\n - ") + c.reason))
            << Env.LogText();
        EXPECT_FALSE(fs::exists(obj));
        EXPECT_FALSE(fs::exists(Dir / "refused.mtl"));
    }
}

TEST_F(ObjWriterTest, NameWithoutFolderPutsTheMaterialsInTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is remembered here and restored for
    // the tests that follow.
    const fs::path before = fs::current_path();
    fs::current_path(Dir);
    CqMesh mesh;
    MakeMesh(mesh, false, false);
    AddMaterials(mesh);
    // The result is kept and asserted after the folder is restored: a failing ASSERT returns at
    // once and would leave the process in Dir.
    const bool saved = qmesh_Save(&mesh, "plain.obj", 0, nullptr);
    fs::current_path(before);
    ASSERT_TRUE(saved) << Env.LogText();
    EXPECT_TRUE(fs::exists(Dir / "plain.obj"));
    EXPECT_TRUE(fs::exists(Dir / "plain.mtl"));
}

TEST_F(ObjWriterTest, HeightFieldFormatsOfferSavingWithTheirThreeOptions)
{
    EXPECT_NE(qfunc_GetFunc("file.OBJ.LoadMesh"), nullptr);
    EXPECT_NE(qfunc_GetFunc("file.OBJ.SaveMesh"), nullptr);
    // The same format is looked up under the map name "Heightfield" and without a name; both must
    // offer saving with equal options.
    for (const char* mapName : {"Heightfield", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(mapName ? mapName : "generic");
        const qelVar hFormat = qformat_GetFormatByExt(mapName, qMapType_HF, "obj");
        ASSERT_NE(hFormat, nullptr);
        // Compares the entire flag value, so an additional flag would fail as well.
        EXPECT_EQ(qformat_GetFlags(hFormat), 8);
        CqList options;
        ASSERT_TRUE(options.Attach(qformat_GetOptionList(hFormat)));
        ASSERT_EQ(options.nItems(), 3);
        EXPECT_STREQ(options.GetItemName(0), "Axes");
        EXPECT_STREQ(options.GetItemName(1), "FaceWinding");
        EXPECT_STREQ(options.GetItemName(2), "DecimatorPrompt");
        CqStr choice;
        // No choice has been made yet, so the current selections are the defaults a user would
        // first see.
        ASSERT_TRUE(qcombosel_GetCurSelA(options.GetItemI(0), choice.GetHandle()));
        EXPECT_STREQ(choice.GetText(), "XY plane, Z up");
        ASSERT_TRUE(qcombosel_GetCurSelA(options.GetItemI(1), choice.GetHandle()));
        EXPECT_STREQ(choice.GetText(), "Counter-clockwise");
        EXPECT_EQ(qcombosel_nOptions(options.GetItemI(1)), 2);
        bool prompt = false;
        ASSERT_TRUE(options.GetItemValueI(2, qVarID_bool, &prompt));
        EXPECT_TRUE(prompt);
    }
}
