// A FIFO named on the command line where a file is expected (a map file, a
// project, a mosaic, a batch file) is refused at once by the reader that
// would read it, in the one box the command line shows for a file it cannot
// open, instead of holding the window thread until something writes to it.
// The program's own handling runs on a real project with the map-format
// plug-ins loaded.
#include <filesystem>
#include <string>

#include "ImportPluginEnv.h"
#include "project/CmdLineFiles.h"
#include "project/CurrentProject.h"
#include "support/WaitingFifo.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace fs = std::filesystem;

namespace
{
class CmdLineFifos : public m4tr::test::ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_TIFF"});
    }
};
} // namespace

TEST_F(CmdLineFifos, AFifoNamedAsAFileIsRefusedAtOnceWithAReport)
{
    for (const char* name : {"x.hff", "x.tif", "x.mmf", "x.proj", "x.def.xml"})
    {
        SCOPED_TRACE(name);
        m4tr::test::WaitingFifo fifo(Env.Env.Root() / "fifos" / name);
        ASSERT_TRUE(fifo.Made());
        const std::string path = fifo.Path().string();
        ASSERT_TRUE(SetAppValue("CmdLineFile", VarID_string, &path));
        Env.Boxes.Clear();
        CCmdLineProject project(MapGroupOrNull());
        ProcessDeferredCmdLine(project);
        // One box names the file; the reader said what it is.
        ASSERT_EQ(Env.Boxes.Count(), 1u) << Env.ReadLog();
        EXPECT_NE(Env.Boxes.Texts()[0].find("'" + path + "'"), std::string::npos) << Env.Boxes.Texts()[0];
        EXPECT_TRUE(LogContains("'" + path + "' is a FIFO, not a regular file")) << Env.ReadLog();
    }
}
