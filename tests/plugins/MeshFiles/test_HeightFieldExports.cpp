// Height fields saved through the map file format hook as OBJ, B3D, TIN and
// .X, and "file.X.SaveMesh" on small mesh records. The decimator is a
// stand-in registered under its function's name; the question is answered
// by the message-box recorder.
#include <algorithm>
#include <cstring>

#include "MeshFilesSupport.h"
#include "sdk/CqLittleEndian.h"

using namespace mesh_files_test;

namespace
{
// Most tests here save a small height field with chosen options and compare the written bytes or
// text lines with values worked out by hand. The decimator answers through a replaceable function,
// so a test decides which mesh the exporter receives.
class HfExportTest : public MeshFilesTest
{
  protected:
    // Saves with whatever options the format holds at that moment, so options must be set before
    // the call. Text that ends in a line break gives a last empty string, which is why the full
    // expected lists end with "".
    std::vector<std::string> SaveLines(CVar* pMap, const char* ext, const std::string& name)
    {
        const fs::path path = Dir / name;
        EXPECT_TRUE(Save(pMap, path, Format(ext))) << Env.LogText();
        return MfLines(MfRead(path));
    }

    // rfind with position 0 can match at the very start alone, so this is a prefix test that does
    // not search the whole line. The order of the lines is kept. The blank in a prefix such as "v
    // " matters, since it leaves out the "vn " lines.
    static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    // The decimator gives this mesh (world units) and remembers its flags.
    void DecimatorGives(std::vector<qel::vector3f> verts, std::vector<int32_t> idx)
    {
        // Registration alone leaves a decimator that answers false, so the function that gives the
        // mesh is put in afterwards.
        RegisterDecimator();
        // The vectors are captured by value because the function runs later, during the save, when
        // the parameters of this method are gone.
        MfDecimator() = [this, verts, idx](CqMesh& mesh, uint32_t flags)
        {
            LastFlags = flags;
            // The flag with value 2 decides whether the mesh gets normals. OBJ passes 6 and .X
            // passes 2, and their files carry normals; B3D and TIN pass 0.
            return MfFillMesh(mesh, verts, idx, (flags & 2) != 0);
        };
    }

    // Starts at a value that no test expects, so a check for 0 also fails when the decimator was
    // not called at all.
    uint32_t LastFlags = 0xffffffff;
};

// Little-endian bytes built independently of the plug-in.
class HfBytes
{
  public:
    // Takes exactly four characters and no terminator, so the tag must have at least four.
    HfBytes& Tag(const char* t)
    {
        m_Data.append(t, 4);
        return *this;
    }
    // The cast keeps the bit pattern, so -1 becomes four bytes of 0xFF.
    HfBytes& I(int32_t v)
    {
        unsigned char b[4];
        qle::Put32(b, uint32_t(v));
        m_Data.append(reinterpret_cast<char*>(b), 4);
        return *this;
    }
    HfBytes& F(float f)
    {
        unsigned char b[4];
        qle::PutFloat(b, f);
        m_Data.append(reinterpret_cast<char*>(b), 4);
        return *this;
    }
    // Keeps the length of the string, zero bytes included; the node name relies on this for its
    // terminator.
    HfBytes& Raw(const std::string& s)
    {
        m_Data += s;
        return *this;
    }
    const std::string& Data() const { return m_Data; }

  private:
    std::string m_Data;
};

// The offset counts bytes from the start of the file. There is no bounds check, so the caller must
// make sure that four bytes follow it.
int32_t HfInt(const std::string& data, size_t offset)
{
    return int32_t(qle::Get32(reinterpret_cast<const unsigned char*>(data.data() + offset)));
}
} // namespace

// --- OBJ ---------------------------------------------------------------------

TEST_F(HfExportTest, ObjGridIsCentredWithFacesInRowOrder)
{
    // Heights run row by row: 7 belongs to pixel (0, 0) and 2.5, the sixth value, to pixel (2, 1).
    CVar* pMap = HeightField(3, 2, 1.0f, {7, 0, 0, 0, 0, 2.5f});
    // With the prompt off, the save goes straight to the grid form and needs no queued answer.
    SetBool(Format("obj"), "DecimatorPrompt", false);
    const auto lines = SaveLines(pMap, "obj", "grid.obj");
    // The origin moves by half the pixel count: x starts at 0 - 3/2 = -1.5 and y at 0 - 2/2 = -1.
    // There are 2 x 1 cells with two triangles apiece, hence 4 polygons. Indices count from 1, so
    // the first cell has corners 1, 2, 4 and 5 and gives "1 2 4" and "5 4 2".
    const std::vector<std::string> expected = {"# M4TR terrain export", "# 6 vertices, 4 polygons",
                                               // Half-unit positions keep their half even at a whole scale.
                                               "v -1.500000 -1 7", "v -0.500000 -1 0", "v 0.500000 -1 0",
                                               "v -1.500000 0 0", "v -0.500000 0 0", "v 0.500000 0 2.500000",
                                               "f 1 2 4", "f 5 4 2", "f 2 3 5", "f 6 5 3", ""};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(Env.BoxTexts().empty());
}

TEST_F(HfExportTest, ObjPlaneCoordinatesKeepDecimalsWhenTheScaleIsNotWhole)
{
    // Scale 0.5: every plane coordinate has six decimals, whole or not; the
    // heights still follow their own value.
    SetBool(Format("obj"), "DecimatorPrompt", false);
    // The first x is (0 - 1) * 0.5 = -0.5 and the next is 0, which is still written as 0.000000.
    // The heights 1 and 1.5 show both ways of writing in one file.
    const auto lines = SaveLines(HeightField(2, 2, 0.5f, {1, 1.5f, 0, 0}), "obj", "half.obj");
    EXPECT_EQ(Starting(lines, "v "),
              (std::vector<std::string>{"v -0.500000 -0.500000 1", "v 0.000000 -0.500000 1.500000",
                                        "v -0.500000 0.000000 0", "v 0.000000 0.000000 0"}));
}

TEST_F(HfExportTest, ObjYUpMirrorsRowsAndFlipsWindingUnlessClockwise)
{
    // One height is given and it belongs to pixel (0, 0); the other pixels are expected at 0. With
    // scale 2, x starts at (0 - 1.5) * 2 = -3.
    CVar* pMap = HeightField(3, 2, 2.0f, {4});
    CVar* pFormat = Format("obj");
    SetBool(pFormat, "DecimatorPrompt", false);
    SetCombo(pFormat, "Axes", "XZ plane, Y up");
    auto lines = SaveLines(pMap, "obj", "yup.obj");
    EXPECT_EQ(lines.at(2), "v -3 4 0 ");  // pixel (0, 0): height second, row 0 mirrored to the far end
    EXPECT_EQ(lines.at(5), "v -3 0 -2 "); // pixel (0, 1)
    // Mirroring the rows would turn the triangles over, so the corner order is reversed: "1 2 4"
    // of the Z-up grid becomes "4 2 1".
    EXPECT_EQ(Starting(lines, "f "), (std::vector<std::string>{"f 4 2 1", "f 2 4 5", "f 5 3 2", "f 3 5 6"}));

    // Clockwise reverses the order once more. The two reversals cancel, and the faces are those of
    // the plain Z-up grid again.
    SetCombo(pFormat, "FaceWinding", "Clockwise");
    lines = SaveLines(pMap, "obj", "yup_cw.obj");
    EXPECT_EQ(Starting(lines, "f "), (std::vector<std::string>{"f 1 2 4", "f 5 4 2", "f 2 3 5", "f 6 5 3"}));
}

TEST_F(HfExportTest, ObjSinglePixelHasOneVertexAndNoFaces)
{
    SetBool(Format("obj"), "DecimatorPrompt", false);
    // One pixel spans (1 - 1) * (1 - 1) = 0 cells, so there are no faces. Centring still applies
    // and puts the vertex at 0 - 1/2 = -0.5.
    const auto lines = SaveLines(HeightField(1, 1, 1.0f, {3}), "obj", "one.obj");
    EXPECT_EQ(lines, (std::vector<std::string>{"# M4TR terrain export", "# 1 vertices, 0 polygons",
                                               "v -0.500000 -0.500000 3", ""}));
}

TEST_F(HfExportTest, ObjDecimatorIsOfferedOnlyWhenRegistered)
{
    // 3 x 3 pixels give 9 vertices and 2 * 2 * 2 = 8 triangles, the numbers by which the grid form
    // is recognised below.
    CVar* pMap = HeightField(3, 3, 1.0f);
    // Not registered: a warning, no question, the grid.
    auto lines = SaveLines(pMap, "obj", "nodeci.obj");
    EXPECT_EQ(lines.at(1), "# 9 vertices, 8 polygons");
    EXPECT_TRUE(Env.BoxTexts().empty());
    EXPECT_TRUE(
        Env.ErrorContains("CM4TRio_OBJ::SaveMapFile warning:\r\n - cannot get decimator function handle"));

    // Yes, then the decimator is cancelled: no file and false.
    RegisterDecimator();
    // The warning of the first save must not be left among the reports when the next save is
    // checked.
    Env.ClearReports();
    // The answer has to be queued before the save, because the question is asked while the save
    // runs. The decimator then answers false, since no mesh was set for it.
    Env.Log.Boxes.QueueAnswer(platform::IDYES);
    EXPECT_FALSE(Save(pMap, Dir / "cancel.obj", Format("obj")));
    EXPECT_FALSE(fs::exists(Dir / "cancel.obj"));
    ASSERT_EQ(Env.BoxTexts().size(), 1u);
    // The count is shown in thousands with one decimal, so 8 triangles read as 0.0k.
    EXPECT_NE(Env.BoxTexts()[0].find(
                  "The raw heightfield mesh contains 0.0k triangles.\r\n\r\nDo you want to use the "
                  "mesh decimator to reduce the polycount?"),
              std::string::npos)
        << Env.BoxTexts()[0];
    EXPECT_TRUE(Env.ErrorContains("CM4TRio_OBJ::SaveMapDecimated error:\r\n - mesh decimator failed"));

    // No: the grid.
    Env.ClearReports();
    // The decimator is still registered, so the question comes again; this time the answer alone
    // leads to the grid.
    Env.Log.Boxes.QueueAnswer(platform::IDNO);
    lines = SaveLines(pMap, "obj", "no.obj");
    EXPECT_EQ(lines.at(1), "# 9 vertices, 8 polygons");
}

TEST_F(HfExportTest, ObjDecimatedMeshHasNormalsAndTheGridsPlacement)
{
    // One triangle in world units, with distinct heights so that a swapped vertex would show.
    DecimatorGives({{0, 0, 1}, {2, 0, 2}, {0, 2, 3}}, {0, 1, 2});
    CVar* pMap = HeightField(3, 3, 1.0f);
    Env.Log.Boxes.QueueAnswer(platform::IDYES);
    const auto lines = SaveLines(pMap, "obj", "deci.obj");
    // The value 6 contains the flag 2, so the mesh comes with normals and the "vn" lines below can
    // be written.
    EXPECT_EQ(LastFlags, 6u);
    // The vertices are shifted by half the field, 3/2 = 1.5, as in the grid form: (2, 0, 2)
    // becomes (0.5, -1.5, 2). A face corner "1//1" names a vertex and a normal and leaves the
    // texture index empty.
    const std::vector<std::string> expected = {"# M4TR terrain export, using kvMeshDecimator",
                                               "# 3 vertices, 1 polygons",
                                               "o terrain_o",
                                               "v -1.500000 -1.500000 1",
                                               "v 0.500000 -1.500000 2",
                                               "v -1.500000 0.500000 3",
                                               "vn 0.000 0.000 1.000",
                                               "vn 0.000 0.000 1.000",
                                               "vn 0.000 0.000 1.000",
                                               "g terrain_g",
                                               "f 1//1 2//2 3//3",
                                               ""};
    EXPECT_EQ(lines, expected);
}

// --- B3D ---------------------------------------------------------------------

TEST_F(HfExportTest, B3dGridIsByteExact)
{
    // Defaults: Y up, faces as they come. Scale 2 so that a / hs shows.
    SetBool(Format("B3D"), "DecimatorPrompt", false);
    // Heights of 2 to 8 at scale 2 are stored as 1 to 4, while the node carries the scale 2 that
    // brings them back to world size.
    ASSERT_TRUE(Save(HeightField(2, 2, 2.0f, {2, 4, 6, 8}), Dir / "g.b3d", Format("B3D"))) << Env.LogText();
    HfBytes e;
    // A chunk length counts the bytes after the length field itself. BB3D holds the version (4),
    // the NODE header (8) and its 164 bytes, together 176. The name is passed with length 8 so
    // that its terminating zero is written too.
    e.Tag("BB3D").I(176).I(1).Tag("NODE").I(164).Raw(std::string("terrain", 8));
    // Position, scale and rotation of the node; the rotation 1, 0, 0, 0 is the identity
    // quaternion.
    e.F(0).F(0).F(0).F(2).F(2).F(2).F(1).F(0).F(0).F(0);
    // MESH is 4 + (8 + 60) + (8 + 28) = 108 bytes. VRTS is three integers and four vertices of 12
    // bytes, 12 + 48 = 60.
    e.Tag("MESH").I(108).I(-1).Tag("VRTS").I(60).I(0).I(0).I(0);
    // Y up puts the height second and mirrors the rows, so row 0 lies at z = 1 and row 1 at z = 0.
    e.F(0).F(1).F(1).F(1).F(2).F(1).F(0).F(3).F(0).F(1).F(4).F(0);
    // TRIS is one integer and two triangles of 12 bytes, 4 + 24 = 28. The indices count from 0,
    // unlike those in OBJ.
    e.Tag("TRIS").I(28).I(-1).I(0).I(1).I(2).I(3).I(2).I(1);
    const std::string file = MfRead(Dir / "g.b3d");
    EXPECT_EQ(file.size(), 184u);
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message; the size
    // check before it gives a readable hint.
    EXPECT_TRUE(file == e.Data());
}

TEST_F(HfExportTest, B3dSizesLimitsAndInvertedFaces)
{
    CVar* pFormat = Format("B3D");
    SetBool(pFormat, "DecimatorPrompt", false);
    ASSERT_TRUE(Save(HeightField(1, 1, 1.0f), Dir / "one.b3d", pFormat));
    const std::string one = MfRead(Dir / "one.b3d");
    // Apart from vertices and triangles the file takes 112 bytes, so one vertex gives 112 + 12 =
    // 124.
    EXPECT_EQ(one.size(), 124u);
    // Vertex data starts at byte 100, so after one vertex the TRIS tag is at 112 and its length at
    // 116. Without triangles only the leading integer of 4 bytes remains.
    EXPECT_EQ(HfInt(one, 104 + 12), 4); // TRIS length

    // 2 * 256 * 256 = 131072 triangles, well over the limit; the save must fail without leaving a
    // file.
    EXPECT_FALSE(Save(HeightField(257, 257, 1.0f), Dir / "big.b3d", pFormat));
    EXPECT_TRUE(Env.ErrorContains(
        "CM4TRio_B3D::SaveMapFile error:\r\n - triangle count exceeds 65536; this is not allowed in B3D"));
    EXPECT_FALSE(fs::exists(Dir / "big.b3d"));
    // The largest square field that fits: 2 * 181 * 181 = 65522 triangles, while 183 pixels a side
    // would give 2 * 182 * 182 = 66248. The vertex count is 182 * 182 = 33124.
    ASSERT_TRUE(Save(HeightField(182, 182, 1.0f), Dir / "max.b3d", pFormat)) << Env.LogText();
    EXPECT_EQ(fs::file_size(Dir / "max.b3d"), 112u + 12u * 33124u + 12u * 65522u);

    SetBool(pFormat, "InvertFaceNormals", true);
    ASSERT_TRUE(Save(HeightField(3, 2, 1.0f), Dir / "inv.b3d", pFormat));
    const std::string inv = MfRead(Dir / "inv.b3d");
    // The fixed 112 bytes already include the TRIS header and its first integer, so the first
    // index follows right after the six vertices.
    const size_t tris = 112 + 12 * 6;
    std::vector<int32_t> first;
    for (int i = 0; i < 6; ++i)
        first.push_back(HfInt(inv, tris + size_t(4 * i)));
    // Both triangles of the first cell have their corners reversed: 0, 1, 3 becomes 3, 1, 0 and 4,
    // 3, 1 becomes 1, 3, 4.
    EXPECT_EQ(first, (std::vector<int32_t>{3, 1, 0, 1, 3, 4}));
}

TEST_F(HfExportTest, B3dDecimatedMeshIsInPixelUnits)
{
    // World units at scale 2, so the writer has to halve all three coordinates: (4, 0, 2) is
    // expected as (2, 0, 1).
    DecimatorGives({{0, 0, 4}, {4, 0, 2}, {0, 4, 0}}, {0, 1, 2});
    CVar* pFormat = Format("B3D");
    // Z up avoids the swapped axes and mirrored rows, so the division by the scale is the one
    // change left to see.
    SetCombo(pFormat, "Axes", "XY plane, Z up");
    Env.Log.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(Save(HeightField(3, 3, 2.0f), Dir / "d.b3d", pFormat)) << Env.LogText();
    EXPECT_EQ(LastFlags, 0u);
    const std::string file = MfRead(Dir / "d.b3d");
    ASSERT_EQ(file.size(), 112u + 36u + 12u);
    float v[9];
    // Three vertices of three floats, read from byte 100, where the vertex data starts.
    for (int i = 0; i < 9; ++i)
        v[i] = qle::GetFloat(reinterpret_cast<const unsigned char*>(file.data() + 100 + 4 * i));
    EXPECT_EQ(std::vector<float>(v, v + 9), (std::vector<float>{0, 0, 2, 2, 0, 1, 0, 2, 0}));
}

// --- TIN ---------------------------------------------------------------------

TEST_F(HfExportTest, TinLinesWithWholeAndFractionalValues)
{
    // The heights 12.5 and 12 show both ways of writing: six decimals for a fraction and none for
    // a whole value.
    DecimatorGives({{0, 0, 12.5f}, {1, 0, 12}, {0, 1, 0}}, {0, 1, 2});
    const auto lines = SaveLines(HeightField(3, 3, 1.0f), "tin", "z.tin");
    EXPECT_EQ(LastFlags, 0u);
    // No answer was queued and none is needed, as TIN goes to the decimator without asking.
    EXPECT_TRUE(Env.BoxTexts().empty());
    // The triangle line counts vertices from 1, so the indices 0, 1, 2 become "1 2 3".
    EXPECT_EQ(lines, (std::vector<std::string>{"TIN", "BEGT", "VERT 3", "0 0 12.500000 0", "1 0 12 0",
                                               "0 1 0 0", "TRI 1", "1 2 3", "ENDT", ""}));
}

TEST_F(HfExportTest, TinYUpMirrorsRowsAndCentringKeepsHalves)
{
    // A single vertex with a degenerate triangle is enough, because the test looks at the first
    // vertex line alone.
    DecimatorGives({{0, 0, 12}}, {0, 0, 0});
    CVar* pFormat = Format("tin");
    SetCombo(pFormat, "Axes", "XZ plane, Y up");
    // Row 0 is mirrored to H - 1 = 255. The vertex follows the lines TIN, BEGT and VERT, hence
    // index 3.
    auto lines = SaveLines(HeightField(2, 256, 1.0f), "tin", "y.tin");
    EXPECT_EQ(lines.at(3), "0 12 255  0");

    // The format keeps its options between saves, so the axes must be set back before centring is
    // tried. Half of 3 x 4 pixels then gives -1.5 and -2.
    SetCombo(pFormat, "Axes", "XY plane, Z up");
    SetBool(pFormat, "OriginAtCentre", true);
    lines = SaveLines(HeightField(3, 4, 1.0f), "tin", "c.tin");
    EXPECT_EQ(lines.at(3), "-1.500000 -2 12 0");
}

TEST_F(HfExportTest, TinPlaneCoordinatesKeepDecimalsWhenTheScaleIsNotWhole)
{
    // Scale 2.5 is not whole, so even 0 and 5 get six decimals in the plane, while the height 12
    // stays short. The repeated index lets two vertices serve as a triangle.
    DecimatorGives({{0, 0, 12}, {2.5f, 5, 1.5f}}, {0, 1, 1});
    const auto lines = SaveLines(HeightField(3, 3, 2.5f), "tin", "s.tin");
    EXPECT_EQ(lines.at(3), "0.000000 0.000000 12 0");
    EXPECT_EQ(lines.at(4), "2.500000 5.000000 1.500000 0");
}

TEST_F(HfExportTest, TinWithoutDecimatorSavesNothing)
{
    RegisterDecimator(); // answers false, as a cancelled dialog does
    EXPECT_FALSE(Save(HeightField(3, 3, 1.0f), Dir / "x.tin", Format("tin")));
    EXPECT_FALSE(fs::exists(Dir / "x.tin"));
    EXPECT_TRUE(Env.ErrorContains("mesh decimator failed or was cancelled"));
}

// --- .X ----------------------------------------------------------------------

TEST_F(HfExportTest, XGridIsGoldenWithItsWinding)
{
    CVar* pFormat = Format("x");
    SetBool(pFormat, "DecimatorPrompt", false);
    CVar* pMap = HeightField(2, 2, 2.0f, {1, 2, 3, 4});
    // Defaults: Y up and clockwise cancel each other.
    ASSERT_TRUE(Save(pMap, Dir / "d.x", pFormat)) << Env.LogText();
    // Coordinates are in world units and not centred: pixel (0, 0) is at z = (2 - 1) * 2 = 2.
    // Entries of a list end in ";," and the last one in ";;". The file ends with the brace and no
    // line break.
    const std::string golden =
        "xof 0302txt 0032\r\n\r\ntemplate Mesh {\r\n<3D82AB44-62DA-11cf-AB39-0020AF71E433>\r\n"
        "DWORD nVertices;\r\narray Vector vertices[nVertices];\r\nDWORD nFaces;\r\n"
        "array MeshFace faces[nFaces];\r\n[ ... ]\r\n}\r\n\r\nMesh TerrainMesh {\r\n"
        "4; // nVertices\r\n0.000000;1.000000;2.000000;,\r\n2.000000;2.000000;2.000000;,\r\n"
        "0.000000;3.000000;0.000000;,\r\n2.000000;4.000000;0.000000;;\r\n\r\n"
        "2; // nFaces (tri-mesh)\r\n3;0,1,2;,\r\n3;3,2,1;;\r\n}";
    EXPECT_EQ(MfRead(Dir / "d.x"), golden);

    // Y up and clockwise reverse the corner order once apiece. The default has both and the first
    // case neither, so both give 0,1,2; the other two cases have one reversal and give 2,1,0.
    const struct
    {
        const char* axes;
        const char* winding;
        std::vector<std::string> faces;
    } cases[] = {{"XY plane, Z up", "Counter-clockwise", {"3;0,1,2;,", "3;3,2,1;;"}},
                 {"XZ plane, Y up", "Counter-clockwise", {"3;2,1,0;,", "3;1,2,3;;"}},
                 {"XY plane, Z up", "Clockwise", {"3;2,1,0;,", "3;1,2,3;;"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.axes) + " " + c.winding);
        // Both options are set on every round, so nothing carries over from the round before.
        SetCombo(pFormat, "Axes", c.axes);
        SetCombo(pFormat, "FaceWinding", c.winding);
        ASSERT_TRUE(Save(pMap, Dir / "c.x", pFormat));
        // Face lines begin with their corner count "3;". Coordinates are written with a decimal
        // point, so no vertex line matches.
        EXPECT_EQ(Starting(MfLines(MfRead(Dir / "c.x")), "3;"), c.faces);
    }
}

TEST_F(HfExportTest, XDecimatedYUpIsPlacedLikeTheGrid)
{
    DecimatorGives({{0, 0, 5}, {2, 0, 6}, {0, 2, 7}}, {0, 1, 2});
    CVar* pMap = HeightField(2, 2, 2.0f);
    // The prompt is still at its default, so the save asks and needs this answer.
    Env.Log.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(Save(pMap, Dir / "d.x", Format("x"))) << Env.LogText();
    EXPECT_EQ(LastFlags, 2u);
    const auto lines = MfLines(MfRead(Dir / "d.x"));
    // Row 0 at z = (H - 1) hs, as in the grid form; Y up + clockwise keeps
    // the decimator's winding.
    EXPECT_EQ(Starting(lines, "0.000000;5"), (std::vector<std::string>{"0.000000;5.000000;2.000000;,"}));
    // The vertex with y = 2 lands at z = 2 - 2 = 0. It is the last of the list, hence ";;".
    EXPECT_EQ(Starting(lines, "0.000000;7"), (std::vector<std::string>{"0.000000;7.000000;0.000000;;"}));
    // The same face line appears twice, once in the mesh and once in its normals block, where the
    // normals are indexed like the vertices.
    EXPECT_EQ(Starting(lines, "3;0"), (std::vector<std::string>{"3;0,1,2;;", "3;0,1,2;;"}));
    EXPECT_EQ(Starting(lines, "MeshNormals {").size(), 1u);
}

TEST_F(HfExportTest, XSaveMeshWritesOnlyWhatTheMeshHas)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    // The last argument leaves the normals out, so no MeshNormals block may appear.
    ASSERT_TRUE(MfFillMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, false));
    ASSERT_TRUE(qmesh_Save(&mesh, (Dir / "plain.x").string().c_str(), 0, nullptr)) << Env.LogText();
    const std::string text = MfRead(Dir / "plain.x");
    const auto lines = MfLines(text);
    EXPECT_EQ(Starting(lines, "template ").size(), 11u);
    EXPECT_EQ(Starting(lines, "Mesh TerrainFaceGroup {").size(), 1u);
    for (const char* block : {"MeshNormals {", "MeshMaterialList {", "MeshTextureCoords {"})
        EXPECT_TRUE(Starting(lines, block).empty()) << block;
    EXPECT_EQ(text.substr(text.size() - 3), "\r\n}");

    // A group naming a material the library lacks gets no material list.
    CqMeshMtl mtl;
    // The library gets "rock" while the group asks for "sand", so the lookup by name finds
    // nothing. The save still succeeds.
    ASSERT_GE(mesh.NewMaterial(mtl, "rock"), 0);
    CqMeshFaceGroup group;
    ASSERT_TRUE(mesh.GetFaceGroup(0, group));
    ASSERT_TRUE(group.SetMtlName("sand"));
    ASSERT_TRUE(qmesh_Save(&mesh, (Dir / "nomat.x").string().c_str(), 0, nullptr)) << Env.LogText();
    EXPECT_TRUE(Starting(MfLines(MfRead(Dir / "nomat.x")), "MeshMaterialList {").empty());
    // Nothing but the name changes between the two saves, so the list that now appears is due to
    // the match.
    ASSERT_TRUE(group.SetMtlName("rock"));
    ASSERT_TRUE(qmesh_Save(&mesh, (Dir / "mat.x").string().c_str(), 0, nullptr)) << Env.LogText();
    const auto matLines = MfLines(MfRead(Dir / "mat.x"));
    const auto at = std::find(matLines.begin(), matLines.end(), "MeshMaterialList {");
    ASSERT_NE(at, matLines.end());
    // One material, one face, and material index 0 for that face; then the material itself
    // follows.
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
              (std::vector<std::string>{"1; // nMaterials", "1;", "0;;", "Material rock {"}));
}

TEST_F(HfExportTest, XTextureCoordinatesFollowTheirIndicesWithVFlipped)
{
    CqMesh mesh;
    ASSERT_TRUE(mesh.Create());
    CqBuffer v, t, vi, ti;
    // Positions and texture coordinates have their own index buffers, whereas the .X block lists
    // one coordinate per vertex in vertex order. The writer therefore has to reorder them.
    const qel::vector3f verts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const qel::vector3f tex[] = {{0.5f, 0.5f, 0}, {0.25f, 0.25f, 0}, {1, 0, 0}};
    // Vertex 0 uses coordinate 1, vertex 1 coordinate 2, vertex 2 coordinate 0.
    const int32_t vIdx[] = {0, 1, 2}, tIdx[] = {1, 2, 0};
    ASSERT_TRUE(v.InitByType(3, qVarID_vector3f) && t.InitByType(3, qVarID_vector3f));
    ASSERT_TRUE(vi.InitByType(3, qVarID_int) && ti.InitByType(3, qVarID_int));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(v.SetValue(i, &verts[i]) && t.SetValue(i, &tex[i]) && vi.SetValue(i, &vIdx[i]) &&
                    ti.SetValue(i, &tIdx[i]));
    ASSERT_TRUE(mesh.SetCoords(v.GetHandle(), nullptr, t.GetHandle()));
    CqMeshFaceGroup group;
    ASSERT_GE(mesh.NewFaceGroup(group, ""), 0);
    ASSERT_TRUE(group.Init(MESHMODE_TRIANGLES, nullptr, vi.GetHandle(), nullptr, ti.GetHandle()));
    ASSERT_TRUE(qmesh_Save(&mesh, (Dir / "tex.x").string().c_str(), 0, nullptr)) << Env.LogText();
    const auto lines = MfLines(MfRead(Dir / "tex.x"));
    EXPECT_EQ(Starting(lines, "Mesh TerrainMesh {").size(), 1u);
    const auto at = std::find(lines.begin(), lines.end(), "MeshTextureCoords {");
    ASSERT_NE(at, lines.end());
    // V is written as 1 - v. Vertex 0 takes coordinate 1, (0.25, 0.25), and gives 0.25 and 0.75;
    // vertex 1 takes (1, 0) and gives 1 and 1. The last one, 0.5, is its own mirror and shows the
    // order alone.
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 6),
              (std::vector<std::string>{"3; // nTexCoords", "0.250000;0.750000;,", "1.000000;1.000000;,",
                                        "0.500000;0.500000;;", "}"}));
}

// --- registration --------------------------------------------------------------

TEST_F(HfExportTest, FormatsOfferSavingWithTheirOptionsAtTheirDefaults)
{
    // If combo is set, value is not looked at.
    struct Option
    {
        const char* name;
        const char* combo; // the selected text, or null for a bool
        bool value;
    };
    const struct
    {
        const char* ext;
        const char* fullName;
        std::vector<Option> options;
    } formats[] = {
        {"B3D",
         "Blitz3D object file",
         {{"Axes", "XZ plane, Y up", false},
          {"InvertFaceNormals", nullptr, false},
          {"DecimatorPrompt", nullptr, true}}},
        {"tin",
         "Triangulated irregular network file",
         {{"Axes", "XY plane, Z up", false}, {"OriginAtCentre", nullptr, false}}},
        {"x",
         "DirectX mesh file",
         {{"Axes", "XZ plane, Y up", false},
          {"FaceWinding", "Clockwise", false},
          {"DecimatorPrompt", nullptr, true}}},
    };
    // Each format is looked up twice, once under the map name "Heightfield" and once with a null
    // name, and both must find the same options.
    for (const auto& f : formats)
        for (const char* mapName : {"Heightfield", static_cast<const char*>(nullptr)})
        {
            SCOPED_TRACE(std::string(f.ext) + " " + (mapName ? mapName : "generic"));
            const qelVar hFormat = qformat_GetFormatByExt(mapName, qMapType_HF, f.ext);
            ASSERT_NE(hFormat, nullptr);
            // The comparison is exact, so a further flag on the format would fail here as well.
            EXPECT_EQ(qformat_GetFlags(hFormat), 8);
            CqList options;
            ASSERT_TRUE(options.Attach(qformat_GetOptionList(hFormat)));
            // The count is checked first because the loop goes by position: an option that is
            // added, dropped or moved fails the test.
            ASSERT_EQ(options.nItems(), int(f.options.size()));
            for (size_t i = 0; i < f.options.size(); ++i)
            {
                const Option& o = f.options[i];
                EXPECT_STREQ(options.GetItemName(int(i)), o.name);
                if (o.combo)
                {
                    CqStr text;
                    ASSERT_TRUE(text.Create());
                    ASSERT_TRUE(qcombosel_GetCurSelA(options.GetItemI(int(i)), text.GetHandle()));
                    EXPECT_STREQ(text.GetText(), o.combo);
                }
                else
                {
                    // Starts as the opposite of the expected value, so a read that left it
                    // untouched would be noticed.
                    bool value = !o.value;
                    ASSERT_TRUE(qvar_GetValueEx(options.GetItemI(int(i)), qVarID_bool, &value));
                    EXPECT_EQ(value, o.value);
                }
            }
        }
    EXPECT_NE(qfunc_GetFunc("file.X.SaveMesh"), nullptr);
}
