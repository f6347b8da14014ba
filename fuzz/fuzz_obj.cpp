// OBJ text and MTL material libraries through the OBJ plug-in's reader:
// every face read refers to corners, every group's faces have the corner
// count of its mode, and image paths never leave the OBJ file's folder
// unless they were absolute.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ObjReader.h"

using m4tr::fuzz::Fail;

namespace
{
class Echo final : public objread::ReaderHost
{
  public:
    explicit Echo(std::string text) : m_Text(std::move(text)) {}
    void Error(const std::string&) override {}
    void Failure(const char*, const std::string&) override {}
    void Log(const std::string&) override {}
    std::optional<std::string> ReadFile(const std::string&) override
    {
        // A library naming itself would be read again for each mtllib line;
        // the reader reads each line once, so the depth stays one.
        return m_Text;
    }
    bool IsImageExtension(const std::string& ext) override { return ext == "png"; }

  private:
    std::string m_Text;
};

void CheckPath(const std::optional<std::string>& path)
{
    if (path && path->rfind("objdir/", 0) != 0 && path->rfind('/', 0) != 0)
        Fail("an image path outside the OBJ file's folder");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Echo host(text);
    objread::ObjData out;
    objread::ParseObj(text, "objdir", objread::kObjFlagYupToZup, host, out);
    if (out.groups.empty())
        Fail("the group faces start in is missing");
    for (const objread::Group& g : out.groups)
    {
        const size_t n = g.meshMode == 4 ? 3 : g.meshMode == 7 ? 4 : 0;
        if (!n && !g.faces.empty())
            Fail("faces in a group without a mode");
        for (const objread::Face& f : g.faces)
            if (f.v.size() != n || f.t.size() > n || f.n.size() > n)
                Fail("a face whose corner count differs from its group's mode");
    }
    for (const objread::Material& m : out.materials)
    {
        CheckPath(m.mapKa);
        CheckPath(m.mapKd);
        CheckPath(m.mapKs);
    }
    return 0;
}
