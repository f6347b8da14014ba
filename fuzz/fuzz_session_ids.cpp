// The session file "sid.dat": its ids as start-up takes a session id from it
// and shutdown gives it back. The file is read, the smallest free id taken,
// the file written back with it and then without it; every id the reader
// took must survive both writes, each once.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/CM4TRApp.h"
#include "app/Sessions.h"
#include "base/ProgramState.h"
#include "platform/PrivateFolder.h"

using m4tr::fuzz::Fail;

namespace
{
std::string ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        ProgramState().TempDir = (m4tr::fuzz::WorkDir() / "temp" / "M4TR").string();
        int code = 0;
        return platform::MakePrivateFolder(ProgramState().TempDir, code) == platform::PrivateFolderStatus::Ready;
    }();
    if (!ready)
        Fail("the temporary folder cannot be made");
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::int32_t> ids = ParseSessionIds(text);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (std::find(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end(), ids[i]) != ids.end())
            Fail("an id is listed twice");
    if (ParseSessionIds(FormatSessionIds(ids)) != ids)
        Fail("the written ids do not read back the same");
    const std::int32_t expected = SmallestFreeSessionId(ids);
    if (expected < 1 || std::find(ids.begin(), ids.end(), expected) != ids.end())
        Fail("the free id is not positive or is already listed");

    // The whole round as the program makes it, on the file itself.
    const std::string path = m4tr::fuzz::WriteInput("temp/M4TR/sid.dat", data, size);
    ProgramState().SID = -1;
    const std::int32_t sid = theApp().GetSID();
    if (sid != expected)
        Fail("the session did not take the smallest free id");
    std::vector<std::int32_t> taken = ids;
    taken.push_back(sid);
    if (ParseSessionIds(ReadBack(path)) != taken)
        Fail("the file does not list the ids read and the new one");
    theApp().ReleaseSID();
    if (ParseSessionIds(ReadBack(path)) != ids)
        Fail("releasing the id did not give back the ids read");
    ProgramState().SID = -1;
    return 0;
}
