#pragma once
// Reading Wavefront OBJ text and its MTL material libraries into plain
// records, without the host: the plug-in turns the records into a mesh
// record, and the fuzz target runs the same code on any bytes.
//
// The dialect: the keywords v, vn, vt, g, f, mtllib and usemtl (case
// counts; others are ignored), faces of 3 or 4 corners written v, v/vt,
// v//vn or v/vt/vn with positive 1-based indices. The first parse error is
// reported and ends the reading; what was read up to it is kept.
// Numbers are read in the C locale whatever the user's locale is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace objread
{
struct Vec3
{
    float x = 0, y = 0, z = 0;
};

struct Material
{
    std::string name;
    // The first value of a keyword counts, as later lines add nothing.
    std::optional<Vec3> ka, kd, ks;
    std::optional<float> ns;
    // Opacity: "d" as written, "Tr" as 1 - Tr.
    std::optional<float> d;
    std::optional<int32_t> illum;
    std::optional<std::string> mapKa, mapKd, mapKs;
};

struct Face
{
    // 0-based indices as read (unchecked); texture and normal indices of
    // corners that give none are left out.
    std::vector<int32_t> v, t, n;
};

struct Group
{
    std::string name;
    std::optional<std::string> mtlName;
    // 4 for triangles, 7 for quadrilaterals, 0 while the group has no faces.
    int32_t meshMode = 0;
    std::vector<Face> faces;
};

struct ObjData
{
    std::vector<Vec3> verts, norms, tex;
    std::vector<Material> materials;
    std::vector<Group> groups;
};

// What the reader needs from outside: reports, files and image types.
class ReaderHost
{
  public:
    virtual ~ReaderHost() = default;
    // A reported warning, its text whole.
    virtual void Error(const std::string& text) = 0;
    // A parse error of the caller, in the kit's one form of a report.
    virtual void Failure(const char* caller, const std::string& reason) = 0;
    // A line of the event log (reports and plain warnings).
    virtual void Log(const std::string& text) = 0;
    // The whole of a material library file; nothing when it cannot be read.
    virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
    // Whether an image with this extension (without the dot) can be loaded.
    virtual bool IsImageExtension(const std::string& ext) = 0;
    // The OBJ reader's place in its text, once per line.
    virtual void Progress(size_t /*position*/, size_t /*size*/) {}
};

// Flag bit 0 of the reader: a Y-up model is turned Z-up, (x, y, z) being
// stored as (x, -z, y) for vertices and normals.
inline constexpr uint32_t kObjFlagYupToZup = 0x1;

// Parses OBJ text whose file lies in objDir ("" for the current folder).
// Material libraries and image paths named by the file are joined to its
// folder and must stay inside it (absolute image paths are kept as they
// are); others are refused with a warning.
void ParseObj(std::string_view text, const std::string& objDir, uint32_t flags, ReaderHost& host,
              ObjData& out);

// Parses one MTL file's text (its folder mtlDir) into materials, appending.
// Image paths must stay under baseDir, the OBJ file's folder.
void ParseMtl(std::string_view text, const std::string& mtlDir, const std::string& baseDir, ReaderHost& host,
              std::vector<Material>& materials);

// A path read from a file, relative to dir: joined and normalised; nothing
// when it would leave baseDir. With allowAbsolute an absolute path stays
// as it is.
std::optional<std::string> ResolveFilePath(const std::string& dir, const std::string& baseDir,
                                           std::string_view name, bool allowAbsolute);

// Splitting as the reader does: every delimiter ends a token; empty tokens
// are kept only with keepEmpty, and never as the last one.
std::vector<std::string_view> SplitTokens(std::string_view text, std::string_view delimiters, bool keepEmpty);
} // namespace objread
