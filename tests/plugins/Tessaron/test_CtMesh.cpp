// Meshes and materials without a window: the generated cylinder, the checks
// of face groups against their mesh, normals made unit length, materials
// from mesh records, a mesh read from an OBJ file through the mesh reader
// plug-in, and a texture loaded while the window is hidden.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CtMesh.h"
#include "TessaronTestEnv.h"
#include "sdk/CqBuffer.h"
#include "sdk/CqList.h"
#include "sdk/CqMap.h"
#include "sdk/CqMesh.h"
#include "sdk/qelSDK.h"

using tessaron_test::TessaronTest;
namespace fs = std::filesystem;

namespace
{
// Fixture for the mesh and material tests. Vectors and Indices fill a CqBuffer that belongs to the
// caller and return its handle, so the caller keeps the buffer in scope for as long as the handle
// is in use.
class MeshTest : public TessaronTest
{
  protected:
    // Loads one more built plug-in into the running manager; false when it
    // is not built.
    bool LoadAlso(const std::string& name)
    {
        // A non-empty list means the plug-in was not built. Returning before anything is copied or
        // set lets the caller skip its test instead of failing it.
        if (!m4tr::test::LoadedPlugins::Missing({name}).empty())
            return false;
        const fs::path ext = Env.Env.Root() / "plugins" / "ext";
        const std::string file = name + "_x64.qel";
        // The copy must carry the same file name as the FileName value set below, because LoadDLL
        // is given nothing but the plug-in's name. Overwriting allows a copy that is already
        // there.
        fs::copy_file(m4tr::test::LoadedPlugins::Built(name), ext / file, fs::copy_options::overwrite_existing);
        const bool enable = true;
        // Order matters here: the file name and the enable flag are in place before the manager is
        // asked to load. The chain stops at the first step that fails and returns false.
        return SetAppValue(("Extensions.DllInfo." + name + ".FileName").c_str(), VarID_string, &file) &&
               SetAppValue(("Extensions.DllInfo." + name + ".EnableFlag").c_str(), VarID_bool, &enable) &&
               Plugins.Manager()->LoadDLL(name.c_str());
    }

    // A host buffer of vector3f items.
    static qelVar Vectors(CqBuffer& buffer, const std::vector<float>& xyz)
    {
        // Three floats make one item, so the list length must be a multiple of three. Twelve
        // floats give four vectors and a copy of 48 bytes; a thirteenth would not add an item but
        // would still be copied.
        EXPECT_TRUE(buffer.InitByType(static_cast<int32_t>(xyz.size() / 3), qVarID_vector3f));
        std::memcpy(buffer.GetPtr(), xyz.data(), xyz.size() * sizeof(float));
        return buffer.GetHandle();
    }
    // A host buffer of indices of the item type given.
    static qelVar Indices(CqBuffer& buffer, int32_t type, const std::vector<uint32_t>& values)
    {
        EXPECT_TRUE(buffer.InitByType(static_cast<int32_t>(values.size()), type));
        for (size_t i = 0; i < values.size(); ++i)
        {
            // SetValue takes the address of an item, so a 16-bit buffer needs a real 16-bit
            // variable. Every other type is given the address of the uint32_t itself and must
            // therefore be four bytes wide.
            if (type == qVarID_ushort)
            {
                const auto v = static_cast<uint16_t>(values[i]);
                EXPECT_TRUE(buffer.SetValue(static_cast<int>(i), &v));
            }
            else
                EXPECT_TRUE(buffer.SetValue(static_cast<int>(i), &values[i]));
        }
        return buffer.GetHandle();
    }

    // Four corners of a unit square with two normals.
    void MakeSquare(CtMesh& mesh)
    {
        // The first normal has length 2 and the second has none, which gives the normalising test
        // both cases. An ASSERT in a helper leaves just the helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        CqBuffer verts, normals;
        ASSERT_TRUE(mesh.InitMeshCoords(Vectors(verts, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
                                        Vectors(normals, {0, 0, 2, 0, 0, 0}), nullptr));
    }

    fs::path Write(const std::string& name, const std::string& text)
    {
        const fs::path path = Env.Env.Root() / name;
        // Binary mode keeps each newline a single byte on Windows too. The temporary stream is
        // closed at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};
} // namespace

TEST_F(MeshTest, ACylinderIsOneClosedQuadStripWithOutwardNormals)
{
    CtCylinder cylinder;
    ASSERT_TRUE(cylinder.InitCylinder(2.0f, 0.5f, 64));
    // Each of the 64 segments has a top and a bottom vertex, which makes 128, and the two share
    // one normal, which makes 64.
    EXPECT_EQ(cylinder.nVerts(), 128);
    EXPECT_EQ(cylinder.nNormals(), 64);
    ASSERT_EQ(cylinder.nFaceGroups(), 1);
    CtMeshFaceGroup* strip = nullptr;
    ASSERT_TRUE(cylinder.GetFaceGroup(0, &strip));
    // The strip lists all 128 vertices and then the first pair again, 128 + 2 = 130. Without the
    // repeated pair the wall would have a gap between the last segment and the first.
    EXPECT_EQ(strip->nIndices(), 130);
    EXPECT_EQ(strip->Mode(), 8);
    EXPECT_EQ(strip->IndexAt(0, 128), 0u) << "the strip closes on the first pair";
    EXPECT_EQ(strip->IndexAt(0, 129), 1u);
    // With 1 as its first argument IndexAt reads the normal indices. A pair shares its normal, so
    // position 33 gives 33 / 2 = 16, and position 129 gives 64, which wraps round to 0.
    EXPECT_EQ(strip->IndexAt(1, 129), 0u);
    EXPECT_EQ(strip->IndexAt(1, 33), 16u);
    // Vertex 2j is the top and 2j + 1 the bottom of segment j; normal j
    // points out through it.
    const float* v = cylinder.Verts();
    const float* n = cylinder.Normals();
    // Three floats make a vertex: v[0] and v[2] are x and z of vertex 0 on the top edge, and v[5]
    // is z of vertex 1 on the bottom edge.
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[5], 0.0f);
    // Segment 16 of 64 lies at 90 degrees. Its top vertex is number 32 and starts at float 96 = 6
    // * 16, and its normal starts at float 48 = 3 * 16. The comparisons allow a tolerance because
    // the cosine of a quarter turn is not exactly zero in floating point.
    const int j = 16; // a quarter turn
    EXPECT_NEAR(v[6 * j + 0], 0.0f, 1e-5f);
    EXPECT_NEAR(v[6 * j + 1], 2.0f, 1e-5f);
    EXPECT_NEAR(n[3 * j + 1], 1.0f, 1e-5f);

    // A negative radius turns the wall inside out: bottom first.
    CtCylinder inner;
    // The sign carries through to x, so vertex 0 lies at -1. The pair is swapped as well: z is 0
    // for the first vertex and 0.5 for the second, the reverse of the cylinder above.
    ASSERT_TRUE(inner.InitCylinder(-1.0f, 0.5f, 8));
    EXPECT_FLOAT_EQ(inner.Verts()[0], -1.0f);
    EXPECT_FLOAT_EQ(inner.Verts()[2], 0.0f);
    EXPECT_FLOAT_EQ(inner.Verts()[5], 0.5f);

    CtCylinder flat;
    // Two segments enclose no area and are refused. The object stays empty, and the check of
    // Errors() below shows that this refusal is told by the return value alone.
    EXPECT_FALSE(flat.InitCylinder(1.0f, 1.0f, 2));
    EXPECT_EQ(flat.nVerts(), 0);
    EXPECT_EQ(flat.nFaceGroups(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(MeshTest, FaceGroupsAreCheckedAgainstTheirModeAndTheMeshAndAFailedOneIsNotKept)
{
    // One call of AddFaceGroup and its expected outcome. An empty Normals list stands for a null
    // normal handle, and NormalType then has no effect.
    struct Case
    {
        const char* Name;
        int Mode;
        int32_t Type;
        std::vector<uint32_t> Verts, Normals;
        int32_t NormalType;
        const char* Refusal; // null: accepted
    };
    // The square has four vertices and two normals, so 4 is the first vertex index out of range
    // and 2 the first normal index out of range. The neighbouring rows keep to the last valid
    // values, 3 and 1, to pin both limits exactly.
    const Case cases[] = {
        {"triangles of five", 4, qVarID_int, {0, 1, 2, 0, 2}, {}, 0, "invalid index buffer size (GL_TRIANGLES)"},
        {"points", 0, qVarID_int, {0, 1, 2}, {}, 0, "invalid mesh type"},
        {"odd lines", 1, qVarID_int, {0, 1, 2}, {}, 0, "invalid face buffer size (GL_LINES)"},
        {"quad strip of two", 8, qVarID_ushort, {0, 1}, {}, 0, "invalid index buffer size (GL_QUAD_STRIP)"},
        {"one quad", 7, qVarID_uint, {0, 1, 2, 3}, {}, 0, nullptr},
        {"vertex past the end", 4, qVarID_int, {0, 1, 4}, {}, 0,
         "a vertex index within a face exceeds the limit of the vertex buffer"},
        {"normal equal to the count", 4, qVarID_ushort, {0, 1, 2}, {0, 1, 2}, qVarID_ushort,
         "a normal index within a face exceeds the limit of the normal buffer"},
        {"normal below the count", 4, qVarID_ushort, {0, 1, 2}, {0, 1, 1}, qVarID_ushort, nullptr},
        {"normals shorter", 4, qVarID_int, {0, 1, 2}, {0, 1}, qVarID_int,
         "size of norm index buffer does not match that of index buffer"},
        // Read with the vertex indices' type, 16-bit normal indices would
        // be taken two at a time: refused instead.
        {"normals of another type", 4, qVarID_int, {0, 1, 2}, {0, 1, 1}, qVarID_ushort,
         "type of norm index buffer does not match that of index buffer"},
        {"float indices", 4, qVarID_float, {0, 0, 0}, {}, 0, "unsupported index buffer type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Each case gets its own mesh, so the group count afterwards can be nothing but 0 or 1 and
        // no earlier case can influence it.
        CtMesh mesh;
        ASSERT_NO_FATAL_FAILURE(MakeSquare(mesh));
        CqBuffer verts, normals;
        qelVar hv = nullptr;
        if (c.Type == qVarID_float)
        {
            // The item type alone has to refuse this case, so the three floats are left unset.
            // Indices would be wrong here because it writes integers.
            ASSERT_TRUE(verts.InitByType(3, qVarID_float));
            hv = verts.GetHandle();
        }
        else
            hv = Indices(verts, c.Type, c.Verts);
        const qelVar hn = c.Normals.empty() ? nullptr : Indices(normals, c.NormalType, c.Normals);
        // The recorded errors pile up over the cases. Remembering their number before the call
        // makes errors[before] the first message that this call adds.
        const size_t before = Errors().size();
        EXPECT_EQ(mesh.AddFaceGroup(c.Mode, hv, hn, nullptr, nullptr), c.Refusal == nullptr);
        EXPECT_EQ(mesh.nFaceGroups(), c.Refusal ? 0 : 1);
        if (c.Refusal)
        {
            const std::vector<std::string> errors = Errors();
            // A refusal is reported twice, first by the face group with the reason and then by the
            // mesh that asked for it. The size is asserted because the next two lines index the
            // list.
            ASSERT_GE(errors.size(), before + 2);
            EXPECT_EQ(errors[before], std::string("CtMeshFaceGroup::InitFaceGroup error:\r\n - ") + c.Refusal);
            EXPECT_EQ(errors[before + 1], "CtMesh::AddFaceGroup error:\r\n - cannot initialise face group");
        }
    }
    CtMesh mesh;
    CtMeshFaceGroup* group = nullptr;
    // A mesh without groups has no valid ID at all, so even 0 is refused with an error.
    EXPECT_FALSE(mesh.GetFaceGroup(0, &group));
    EXPECT_TRUE(ErrorContains("CtMesh::GetFaceGroup error:\r\n - invalid face group ID"));
}

TEST_F(MeshTest, NormalsBecomeUnitLengthAndASecondInitialisationIsRefused)
{
    CtMesh mesh;
    ASSERT_NO_FATAL_FAILURE(MakeSquare(mesh));
    ASSERT_EQ(mesh.nNormals(), 2);
    // Elements 2 and 5 are the z values of the two normals. The first goes from (0, 0, 2) to (0,
    // 0, 1); the second has length 0, and dividing by that would give NaN.
    EXPECT_FLOAT_EQ(mesh.Normals()[2], 1.0f);
    EXPECT_FLOAT_EQ(mesh.Normals()[5], 0.0f) << "a zero normal stays zero";

    CqBuffer more;
    // The new buffer holds one vertex and the mesh has four, so the count checked below would drop
    // to 1 if the refused call had replaced anything.
    EXPECT_FALSE(mesh.InitMeshCoords(Vectors(more, {5, 5, 5}), nullptr, nullptr));
    EXPECT_TRUE(ErrorContains("mesh is already initialised; user must call free beforehand"));
    EXPECT_EQ(mesh.nVerts(), 4) << "the mesh is not changed";

    // Vertices of another item type leave an empty mesh.
    mesh.FreeMesh();
    CqBuffer ints;
    // FreeMesh has to come first. On a mesh that is still filled the call would be refused as
    // already initialised, and the type check would not be the error that is seen.
    ASSERT_TRUE(ints.InitByType(3, qVarID_int));
    EXPECT_FALSE(mesh.InitMeshCoords(ints.GetHandle(), nullptr, nullptr));
    EXPECT_TRUE(ErrorContains("CtMesh::InitMeshCoords error:\r\n - unsupported vertex buffer type"));
    EXPECT_EQ(mesh.nVerts(), 0);
}

TEST_F(MeshTest, MaterialsOfAMeshRecordTakeColoursBlendingAndLighting)
{
    CqMesh record;
    ASSERT_TRUE(record.Create());
    struct Mtl
    {
        const char* Name;
        float Alpha;
        int Illum; // -1: no MTL_illum item
        // The BlendMode and LightingMode expected once the record has been loaded.
        int Blend, Lighting;
    };
    // Illum 2 is expected to give lighting 1, and a material without the item stays at 0. The row
    // with alpha 0 and illum 0 expects -1 for both modes, while alpha 0.4 and alpha 1 both expect
    // blending 1.
    const Mtl mtls[] = {{"clear", 0.0f, 0, -1, -1}, {"glass", 0.4f, 2, 1, 1}, {"plain", 1.0f, -1, 1, 0}};
    for (const Mtl& m : mtls)
    {
        CqMeshMtl mtl;
        ASSERT_GE(record.NewMaterial(mtl, m.Name), 0);
        // The colour channels differ from each other and from the ambient and specular values, so
        // a swapped channel or a mixed-up colour shows in the checks below.
        ASSERT_TRUE(mtl.SetDiffuse({0.5f, 0.25f, 0.125f, m.Alpha}, ""));
        ASSERT_TRUE(mtl.SetAmbient({0.1f, 0.1f, 0.1f, m.Alpha}, ""));
        ASSERT_TRUE(mtl.SetSpecular({0.9f, 0.8f, 0.7f, m.Alpha}, "", 12.0f));
        if (m.Illum >= 0)
        {
            CqList info;
            // The list is attached to the material's own extra-info handle, so the item set
            // through it ends up in the record that LoadMtlLib reads.
            ASSERT_TRUE(info.Attach(mtl.hInfoEx));
            ASSERT_TRUE(info.SetItemValueA("MTL_illum", qVarID_int, &m.Illum));
        }
    }
    CtMesh mesh;
    ASSERT_TRUE(mesh.LoadMtlLib(record.GetHandle()));
    ASSERT_EQ(mesh.nMaterials(), 3);
    for (const Mtl& m : mtls)
    {
        SCOPED_TRACE(m.Name);
        CtMaterial* material = nullptr;
        ASSERT_TRUE(mesh.FindMaterialA(m.Name, &material));
        EXPECT_EQ(material->BlendMode, m.Blend);
        EXPECT_EQ(material->LightingMode, m.Lighting);
        EXPECT_FLOAT_EQ(material->Diffuse[1], 0.25f);
        EXPECT_FLOAT_EQ(material->Colour[0], 0.5f);
        EXPECT_FLOAT_EQ(material->Ambient[0], 0.1f);
        EXPECT_FLOAT_EQ(material->Specular[0], 0.9f) << "the specular colour replaces the diffuse copy";
        EXPECT_FLOAT_EQ(material->Shininess, 12.0f);
        EXPECT_FALSE(material->HasTexture());
    }
}

TEST_F(MeshTest, AnObjFileLoadsThroughTheMeshReaderWithItsMaterial)
{
    if (!LoadAlso("M4TRio_OBJ"))
        GTEST_SKIP() << "the OBJ plug-in is not built";
    // The OBJ text names its material file without a folder, so both files are written to the same
    // one, and this one has to exist before the mesh is loaded.
    Write("cube.mtl", "newmtl red\nKd 1 0 0\nKa 0.2 0 0\nKs 0 0 0\nNs 10\nillum 2\n");
    // Indices in an OBJ file count from 1, and "1//1" is a vertex and a normal without a texture
    // coordinate. The two triangles share four vertices and one normal of length 3, which gives
    // six indices and a normal of length 1 after loading.
    const fs::path obj = Write("cube.obj", "mtllib cube.mtl\n"
                                           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                           "vn 0 0 3\n"
                                           "usemtl red\n"
                                           "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n");
    CtMesh mesh;
    ASSERT_TRUE(mesh.LoadMesh(obj.string().c_str())) << ::testing::PrintToString(Errors());
    EXPECT_EQ(mesh.nVerts(), 4);
    EXPECT_EQ(mesh.nNormals(), 1);
    EXPECT_FLOAT_EQ(mesh.Normals()[2], 1.0f);
    ASSERT_GE(mesh.nFaceGroups(), 1);
    CtMeshFaceGroup* group = nullptr;
    ASSERT_TRUE(mesh.GetFaceGroup(0, &group));
    EXPECT_EQ(group->Mode(), 4);
    EXPECT_EQ(group->nIndices(), 6);
    CtMaterial* material = nullptr;
    // The group finds its material through the usemtl line, and the red of 1 below comes from the
    // Kd line of the material file.
    ASSERT_TRUE(group->GetMaterial(&material));
    EXPECT_EQ(material->Name, "red");
    EXPECT_FLOAT_EQ(material->Diffuse[0], 1.0f);
    EXPECT_EQ(material->LightingMode, 1);

    // A second load starts from an empty mesh; a file that is not there
    // leaves it empty.
    EXPECT_FALSE(mesh.LoadMesh((Env.Env.Root() / "missing.obj").string().c_str()));
    EXPECT_EQ(mesh.nVerts(), 0);
    EXPECT_EQ(mesh.nFaceGroups(), 0);
    EXPECT_TRUE(LogContains("CtMesh::LoadMesh error:\r\n - call to qmesh_Load failed"));
    // No file of this name was written either, and the mesh is already empty, so the refusal
    // itself is all there is to check.
    EXPECT_FALSE(mesh.LoadMesh((Env.Env.Root() / "cube.xyz").string().c_str()));
}

TEST_F(MeshTest, ATextureLoadedWhileTheWindowIsHiddenWaitsForTheFirstDraw)
{
    if (!LoadAlso("M4TRio_Image"))
        GTEST_SKIP() << "the image plug-in is not built";
    CqMap image;
    ASSERT_TRUE(image.Init2(4, 4, qMapType_RGB, 1.0f, false, 0, 0));
    const fs::path png = Env.Env.Root() / "tex.png";
    // The format is looked up after the image plug-in has been loaded and asserted before use,
    // because SaveFile needs it to write the PNG.
    qelVar format = qformat_GetFormatByExt(nullptr, qMapType_RGB, "png");
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(image.SaveFile(png.string().c_str(), format, false, false));

    // Having no host window is the precondition for everything below: it is what makes LoadTexture
    // put off the OpenGL part of its work.
    ASSERT_EQ(CtMaterial::Host(), nullptr) << "no window in this test";
    CtMaterial material("skin");
    ASSERT_TRUE(material.LoadTexture(png.string().c_str(), 9987, 9729, 10497.0f, 10497.0f, true));
    // A deferred load counts as success although no texture exists yet. The file name and the
    // filter are kept in the material until the texture can be made.
    EXPECT_TRUE(material.IsLoadDeferred());
    EXPECT_FALSE(material.HasTexture());
    EXPECT_EQ(material.TexFileName, png.string());
    EXPECT_EQ(material.MinFilter, 9987);

    CtMaterial broken("broken");
    // A file that cannot be read fails at once, window or not, and leaves nothing waiting for a
    // later draw.
    EXPECT_FALSE(broken.LoadTexture((Env.Env.Root() / "nothing.png").string().c_str(), 9729, 9729, 10497.0f,
                                    10497.0f, false));
    EXPECT_TRUE(ErrorContains("CtMaterial::LoadTexture error:\r\n - cannot load texture file (deferred)"));
    EXPECT_FALSE(broken.IsLoadDeferred());
}
