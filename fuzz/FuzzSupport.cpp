#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace m4tr::fuzz
{
namespace
{
// Every box gets the answer of its first button, as a batch run would.
class SilentBoxes final : public platform::IMessageBoxSink
{
  public:
    int Show(const std::string&, const std::string&, unsigned style) override
    {
        return platform::FirstButtonOf(style);
    }
};

fs::path& Root()
{
    static fs::path root;
    return root;
}

void RemoveRoot()
{
    std::error_code ec;
    if (!Root().empty())
        fs::remove_all(Root(), ec);
}
} // namespace

void Init()
{
    if (!Root().empty())
        return;
    // Readers that take a path get every input as a file: in memory (where
    // the system offers a memory file system) a write and a read cost no
    // disk traffic, else in the temporary folder.
    std::string pattern;
    std::error_code ec;
    for (const fs::path& parent : {fs::path("/dev/shm"), fs::temp_directory_path(ec)})
    {
        pattern = (parent / "m4tr-fuzz-XXXXXX").string();
        if (!parent.empty() && fs::is_directory(parent, ec) && ::mkdtemp(pattern.data()))
            break;
        pattern.clear();
    }
    if (pattern.empty())
        Fail("cannot create the work folder");
    Root() = pattern;
    std::atexit(RemoveRoot);
    for (const char* sub : {"profile", "appdata", "temp", "xdg"})
        fs::create_directories(Root() / sub);
    const auto set = [](const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); };
    set("HOME", Root() / "profile");
    set("USERPROFILE", Root() / "profile");
    set("APPDATA", Root() / "appdata");
    set("TEMP", Root() / "temp");
    set("TMPDIR", Root() / "temp");
    set("XDG_DATA_HOME", Root() / "xdg");
    ::unsetenv("XDG_RUNTIME_DIR");
    static SilentBoxes boxes;
    platform::SetMessageBoxSink(&boxes);
}

const fs::path& WorkDir()
{
    return Root();
}

std::string WriteInput(const fs::path& relative, const uint8_t* data, size_t size)
{
    const fs::path path = Root() / relative;
    fs::create_directories(path.parent_path());
    // A new file, not the old one cut short: some file systems wait for the
    // disk when a file's contents are replaced, and that would rule the pace.
    std::error_code ec;
    fs::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        Fail("cannot write the input to " + path.string());
    return path.string();
}

fs::path FreshFolder(const fs::path& relative)
{
    const fs::path path = Root() / relative;
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path);
    return path;
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
} // namespace m4tr::fuzz
