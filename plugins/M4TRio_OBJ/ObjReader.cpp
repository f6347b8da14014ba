/*
 * Parses OBJ text and the material libraries it names into an ObjData. ForEachLine cleans the
 * lines and feeds them to ObjParser::Line, or for a library to the lambda in ParseMtl, until one
 * returns false. Faces are gathered in groups of one face size, split further where the material
 * changes. File names pass through ResolveFilePath, and file reads and messages through
 * ReaderHost. An error ends the reading of the text it is in, and what was read before it stays in
 * the output.
 */
#include "ObjReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>

namespace objread
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* kObjCaller = "M4TRio_OBJ::LoadMesh";
constexpr const char* kMtlCaller = "M4TRio_OBJ::LoadMTL";

// The longest leading decimal number of the token; 0 when there is none.
float ReadFloat(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    // Read wide, so that values beyond a float's range become infinite
    // rather than nothing.
    double value = 0;
    // Reads as far as the token looks like a number: "1.5abc" gives 1.5. "1e39" fits a double and
    // becomes infinite as a float; "1e400" does not fit a double either and gives 0.
    const std::from_chars_result read =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    return read.ec == std::errc() ? static_cast<float>(value) : 0.0f;
}

// A base-10 integer at the token's start, held to the int range; 0 when
// the token does not start with one.
int32_t ReadInt(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int64_t value = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            break;
        // Held at INT_MAX + 1 after each digit, so a long number cannot overflow the 64 bits. The
        // extra 1 lets "-2147483648" through whole; positive values are cut to INT_MAX below, so
        // "99999999999" gives 2147483647.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(INT_MAX) + 1);
    }
    value = negative ? -value : std::min<int64_t>(value, INT_MAX);
    return int32_t(value);
}

// Missing numbers become 0, which "vt" relies on: "vt 0.5 0.25" gives (0.5, 0.25, 0).
Vec3 ReadVec3(const std::vector<std::string_view>& args)
{
    Vec3 v;
    v.x = args.size() > 0 ? ReadFloat(args[0]) : 0.0f;
    v.y = args.size() > 1 ? ReadFloat(args[1]) : 0.0f;
    v.z = args.size() > 2 ? ReadFloat(args[2]) : 0.0f;
    return v;
}

// ParseMtl stores material names this way and UseMtl changes its argument alike, so "wood.oak"
// meets as "wood_oak".
std::string Dotless(std::string_view name)
{
    std::string s(name);
    std::replace(s.begin(), s.end(), '.', '_');
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // tolower is undefined for most negative values,
                                                  // which plain chars beyond ASCII can be; hence the
                                                  // casts.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

std::string Count(const char* key, const char* expected, size_t found)
{
    return std::string("invalid item count in '") + key + "' (" + expected + " expected, " +
           std::to_string(found) + " found)";
}

// Lines without CR; the comment is cut off. Calls fn(line) for each line
// until it returns false.
template <typename F> void ForEachLine(std::string_view text, F&& fn, ReaderHost* progress = nullptr)
{
    // The view handed to fn points into line, which the next round overwrites, so fn must copy
    // what it keeps. A last line without a line feed is still read.
    size_t from = 0;
    std::string line;
    while (from < text.size())
    {
        if (progress)
            progress->Progress(from, text.size());
        size_t lf = text.find('\n', from);
        if (lf == std::string_view::npos)
            lf = text.size();
        line.clear();
        for (size_t i = from; i < lf; ++i)
            if (text[i] != '\r')
                line += text[i];
        from = lf + 1;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        if (!line.empty() && !fn(std::string_view(line)))
            return;
    }
}

// Holds the state between OBJ lines. m_Current is the group that names and materials apply to,
// m_Started the one that takes faces; they part when a group is opened and meet again at its first
// face. m_FaceSize is -1 while the current group has no face.
class ObjParser
{
  public:
    ObjParser(const std::string& dir, uint32_t flags, ReaderHost& host, ObjData& out)
        : m_Dir(dir), m_Flags(flags), m_Host(host), m_Out(out)
    {
        m_Out.groups.push_back(Group{"fg_default", {}, 0, {}});
        m_Current = m_Out.groups.size() - 1;
    }

    // False once an error ends the reading.
    bool Line(std::string_view line)
    {
        std::vector<std::string_view> args = SplitTokens(line, " \t", false);
        if (args.empty())
            return true;
        const std::string_view key = args.front();
        args.erase(args.begin());
        if (key == "v" || key == "vn")
        {
            if (args.size() != 3)
                return Fail(Count(key == "v" ? "v" : "vn", "3", args.size()));
            Vec3 v = ReadVec3(args);
            // Turns Y up into Z up: (1, 2, 3) becomes (1, -3, 2). This is a rotation, so it fits
            // normals as well and leaves the winding of faces alone.
            if (m_Flags & kObjFlagYupToZup)
                v = Vec3{v.x, -v.z, v.y};
            (key == "v" ? m_Out.verts : m_Out.norms).push_back(v);
        }
        else if (key == "vt")
        {
            if (args.empty() || args.size() > 3)
                return Fail(Count("vt", "1...3", args.size()));
            m_Out.tex.push_back(ReadVec3(args));
        }
        else if (key == "g")
            StartGroup(args);
        else if (key == "f")
        {
            if (args.size() != 3 && args.size() != 4)
                return Fail(Count("f", "3 or 4", args.size()));
            AddFace(args);
        }
        else if (key == "mtllib")
            return MtlLib(line);
        else if (key == "usemtl")
        {
            if (args.size() != 1)
                return Fail(Count("usemtl", "1", args.size()));
            return UseMtl(args[0]);
        }
        return true;
    }

  private:
    bool Fail(const std::string& reason)
    {
        m_Host.Failure(kObjCaller, reason);
        return false;
    }

    Group& Current() { return m_Out.groups[m_Current]; }

    // Adding a group can move the others in memory, so a reference from Current() must not be used
    // after this.
    size_t NewGroup()
    {
        m_Out.groups.emplace_back();
        m_Current = m_Out.groups.size() - 1;
        return m_Current;
    }

    void StartGroup(const std::vector<std::string_view>& args)
    {
        // A group still without faces is reused.
        if (m_FaceSize != -1)
            NewGroup();
        // Just the first name on the line counts; without one the number of groups makes it, as in
        // "fg_g 1".
        Current().name =
            args.empty() ? "fg_g " + std::to_string(m_Out.groups.size()) : std::string(args.front());
        if (!m_Material.empty())
            Current().mtlName = m_Material;
        m_FaceSize = -1;
    }

    void AddFace(const std::vector<std::string_view>& corners)
    {
        const int n = int(corners.size());
        // A group has one mesh mode, so another face size needs another group: without "g" lines,
        // faces of 3, 3, 4 and 3 corners give groups of 2, 1 and 1 faces, the later two named
        // "fg_f 2" and "fg_f 3". A current group without faces is used as it is.
        if (n != m_FaceSize || !m_Started)
        {
            if (m_FaceSize != -1)
            {
                // The face size changes inside a group: the rest goes to a new one.
                NewGroup();
                Current().name = "fg_f " + std::to_string(m_Out.groups.size());
                if (!m_Material.empty())
                    Current().mtlName = m_Material;
            }
            Current().meshMode = n == 3 ? 4 : 7;
            m_Started = m_Current;
            m_FaceSize = n;
        }
        Face face;
        for (std::string_view corner : corners)
        {
            // Empty parts are kept so that position tells vertex, texture and normal apart: "5//7"
            // gives v = 4, no t and n = 6.
            const std::vector<std::string_view> parts = SplitTokens(corner, "/", true);
            // Subtracted in 64 bits, as INT_MIN - 1 does not fit in 32. A vertex number of 0 stays
            // in the list as -1 for the caller's range check, while t and n below drop theirs, so
            // those lists can be shorter than v.
            face.v.push_back(parts.empty() ? -1 : int32_t(int64_t(ReadInt(parts[0])) - 1));
            if (parts.size() >= 2)
                if (const int64_t t = int64_t(ReadInt(parts[1])) - 1; t >= 0)
                    face.t.push_back(int32_t(t));
            if (parts.size() >= 3)
                if (const int64_t nn = int64_t(ReadInt(parts[2])) - 1; nn >= 0)
                    face.n.push_back(int32_t(nn));
        }
        m_Out.groups[*m_Started].faces.push_back(std::move(face));
    }

    // A library outside the OBJ folder is skipped with a warning, and one that cannot be read ends
    // the OBJ. An error inside a library ends just that library, since ParseMtl returns nothing.
    bool MtlLib(std::string_view line)
    {
        const size_t at = line.find("mtllib");
        size_t from = at + 6;
        while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
            ++from;
        if (from >= line.size())
            return Fail("invalid 'mtllib' instruction");
        // Spaces inside are part of the one file name.
        const std::string_view name = line.substr(from);
        const std::optional<std::string> path = ResolveFilePath(m_Dir, m_Dir, name, false);
        if (!path)
        {
            m_Host.Error("M4TRio_OBJ::LoadMesh warning:\r\n - material library '" + std::string(name) +
                         "' lies outside the folder of the OBJ file; it is not read");
            return true;
        }
        m_Host.Log("M4TRio_OBJ::LoadMTL report:\r\n - loading file '" + *path + "'");
        const std::optional<std::string> text = m_Host.ReadFile(*path);
        if (!text)
        {
            m_Host.Failure(kMtlCaller, "cannot open file '" + *path + "' for reading");
            return Fail("call to LoadMTL failed");
        }
        const fs::path parent = fs::path(*path).parent_path();
        // Relative image names start from the library's own folder but must stay within the folder
        // of the OBJ file.
        ParseMtl(*text, parent.string(), m_Dir, m_Host, m_Out.materials);
        return true;
    }

    bool HasMaterial(const std::string& name) const
    {
        return std::any_of(m_Out.materials.begin(), m_Out.materials.end(),
                           [&](const Material& m) { return m.name == name; });
    }

    // Makes a material current for the faces that follow. A name that is not declared is accepted
    // if it has an image extension the host knows; a material with that image as its diffuse map
    // is then added.
    bool UseMtl(std::string_view arg)
    {
        std::string name = Dotless(arg);
        if (!HasMaterial(name))
        {
            // Back to the name as written: the search for an extension needs the dots that Dotless
            // replaced.
            name = std::string(arg);
            if (!HasMaterial(name))
            {
                m_Host.Log("M4TRio_OBJ::LoadMesh warning:\r\n - undeclared material found in 'usemtl " +
                           name + "'; searching for file");
                // An image file named in place of a material.
                const size_t dot = name.rfind('.');
                const size_t slash = name.find_last_of("/\\");
                if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                    return Fail("cannot find material '" + name + "' in material lib");
                if (!m_Host.IsImageExtension(name.substr(dot + 1)))
                    return Fail("unsupported material file type for '" + name + "'");
                const std::string file = name;
                // Cut at the first dot, so "wood.v2.jpg" makes the material "wood"; a second
                // "usemtl" of the same file finds it and adds no other.
                name = name.substr(0, name.find('.'));
                if (!HasMaterial(name))
                {
                    Material m;
                    m.name = name;
                    if (const auto path = ResolveFilePath(m_Dir, m_Dir, file, true))
                        m.mapKd = *path;
                    else
                        m_Host.Error("M4TRio_OBJ::LoadMesh warning:\r\n - image '" + file +
                                     "' lies outside the folder of the OBJ file; it is not used");
                    m_Out.materials.push_back(std::move(m));
                }
            }
        }
        m_Material = name;
        const Group& cur = Current();
        // cur refers into the group list, which NewGroup may move, so the message comes first and
        // cur is not used afterwards. In a file without "g", "usemtl red", a face and "usemtl
        // blue" open the group "fg_mtl 2"; names that differ just in case open none.
        if (cur.mtlName && !EqualNoCase(*cur.mtlName, name) && m_Started &&
            !m_Out.groups[*m_Started].faces.empty())
        {
            m_Host.Log("M4TRio_OBJ::LoadMesh warning:\r\n - material is already defined as '" + *cur.mtlName +
                       "' for face group; creating new face group for 'usemtl " + std::string(arg) +
                       "' command");
            NewGroup();
            Current().name = "fg_mtl " + std::to_string(m_Out.groups.size());
            m_FaceSize = -1;
        }
        Current().mtlName = name;
        return true;
    }

    const std::string& m_Dir;
    uint32_t m_Flags;
    ReaderHost& m_Host;
    ObjData& m_Out;
    size_t m_Current = 0;
    // The group whose face lists were started last.
    std::optional<size_t> m_Started;
    int m_FaceSize = -1;
    std::string m_Material;
};
} // namespace

// The tokens are views into text and live no longer than it does. keepEmpty keeps the empty parts
// before a delimiter, but nothing is added after one at the very end: "5/" gives one token.
std::vector<std::string_view> SplitTokens(std::string_view text, std::string_view delimiters, bool keepEmpty)
{
    std::vector<std::string_view> tokens;
    if (text.empty() || delimiters.empty())
        return tokens;
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (delimiters.find(text[i]) != std::string_view::npos)
        {
            if (i > from || keepEmpty)
                tokens.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    if (from < text.size())
        tokens.push_back(text.substr(from));
    return tokens;
}

// Joins name to dir and returns the normalised path, or none if a relative name leads out of
// baseDir. This works on the path text alone: the file need not exist, and links are not followed.
std::optional<std::string> ResolveFilePath(const std::string& dir, const std::string& baseDir,
                                           std::string_view name, bool allowAbsolute)
{
    std::string text(name);
    // Files made on Windows name their folders with backslashes.
    std::replace(text.begin(), text.end(), '\\', '/');
    // A NUL ends the name where the file system reads it, after the check
    // here: "..\0x" would pass as a name inside the folder.
    if (text.empty() || text.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path given(text);
    if (given.is_absolute())
    {
        if (!allowAbsolute)
            return std::nullopt;
        return given.lexically_normal().string();
    }
    const fs::path base = fs::path(baseDir.empty() ? "." : baseDir).lexically_normal();
    const fs::path joined = (fs::path(dir.empty() ? "." : dir) / given).lexically_normal();
    const fs::path rel = joined.lexically_relative(base);
    // Empty means the two paths have no common root. From dir "a/lib" with base "a", "../t.png"
    // gives "a/t.png" and passes; "../../t.png" gives "t.png", which is "../t.png" seen from "a",
    // and is refused.
    if (rel.empty() || *rel.begin() == "..")
        return std::nullopt;
    if (baseDir.empty() && dir.empty())
        return rel.string();
    return joined.string();
}

void ParseObj(std::string_view text, const std::string& objDir, uint32_t flags, ReaderHost& host,
              ObjData& out)
{
    ObjParser parser(objDir, flags, host, out);
    ForEachLine(
        text, [&](std::string_view line) { return parser.Line(line); }, &host);
}

void ParseMtl(std::string_view text, const std::string& mtlDir, const std::string& baseDir, ReaderHost& host,
              std::vector<Material>& materials)
{
    // Points into materials and is set anew at each "newmtl", the one place here that adds to the
    // vector, so growth does not leave it stale.
    Material* current = nullptr;
    const auto fail = [&](const std::string& reason)
    {
        host.Failure(kMtlCaller, reason);
        return false;
    };
    ForEachLine(
        text,
        [&](std::string_view line)
        {
            std::vector<std::string_view> args = SplitTokens(line, " \t", false);
            if (args.empty())
                return true;
            const std::string key(args.front());
            args.erase(args.begin());
            if (key == "newmtl")
            {
                if (args.size() != 1)
                    return fail(Count("newmtl", "1", args.size()));
                materials.push_back(Material{});
                current = &materials.back();
                current->name = Dotless(args[0]);
                host.Log("M4TRio_OBJ::LoadMTL report:\r\n - created material '" + current->name + "'");
                return true;
            }
            static const char* const known[] = {"Ka",     "Kd",    "Ks", "map_Ka", "map_Kd",
                                                "map_Ks", "illum", "Ns", "d",      "Tr"};
            // Other keys are passed over before the check for a current material, so they do not
            // end the reading even ahead of the first "newmtl".
            if (std::find(std::begin(known), std::end(known), key) == std::end(known))
                return true;
            const std::string shown = key == "Tr" ? "d" : key;
            if (!current)
                return fail("not material is defined before '" + shown + "' entry");
            if (key[0] == 'K')
            {
                if (args.size() != 3)
                    return fail(Count(shown.c_str(), "3", args.size()));
                // The filter above lets just Ka, Kd and Ks get here, so the last case is Ks. The
                // first entry wins; a repeated one is checked for its count and then ignored.
                std::optional<Vec3>& slot = key == "Ka"   ? current->ka
                                            : key == "Kd" ? current->kd
                                                          : current->ks;
                if (!slot)
                    slot = ReadVec3(args);
                return true;
            }
            if (args.size() != 1)
                return fail(Count(shown.c_str(), "1", args.size()));
            if (key.rfind("map_", 0) == 0)
            {
                std::optional<std::string>& slot = key == "map_Ka"   ? current->mapKa
                                                   : key == "map_Kd" ? current->mapKd
                                                                     : current->mapKs;
                // A refused name leaves the slot empty, so a later line with the same key can
                // still fill it.
                const std::optional<std::string> path = ResolveFilePath(mtlDir, baseDir, args[0], true);
                if (!path)
                {
                    host.Error("M4TRio_OBJ::LoadMTL warning:\r\n - image '" + std::string(args[0]) +
                               "' lies outside the folder of the OBJ file; it is not used");
                    return true;
                }
                host.Log("M4TRio_OBJ::LoadMTL report:\r\n - " + key + " is '" + *path + "'");
                if (!slot)
                    slot = *path;
            }
            else if (key == "illum")
            {
                if (!current->illum)
                    current->illum = ReadInt(args[0]);
            }
            else if (key == "Ns")
            {
                if (!current->ns)
                    current->ns = ReadFloat(args[0]);
            }
            else if (!current->d)
            {
                // "Tr" is the transparency, the complement of the opacity "d".
                const float value = ReadFloat(args[0]);
                // "Tr 0.3" is stored as d = 0.7. Both keys share this slot, so the one that comes
                // first counts.
                current->d = key == "Tr" ? 1.0f - value : value;
            }
            return true;
        });
}
} // namespace objread
