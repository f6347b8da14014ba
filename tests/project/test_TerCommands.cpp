// The TER plug-in's shell, loaded through the extension manager: its
// registered functions and menu entries, and the import that recognises a
// file by its first bytes before it replaces the open project.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportPluginEnv.h"
#include "TerFile.h"
#include "app/CExtMenuOption.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "support/TestFiles.h"
#include "vars/SettingsTree.h"

using m4tr::test::ImportPluginTest;
using m4tr::test::WriteFile;
namespace fs = std::filesystem;

namespace
{
class TerCommands : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_Image", "M4TRio_ZevoveDAV"});
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Group().InitGroup());
    }

    // The open project: a 4 x 4 heightfield of 7 m, changed since it was
    // saved (or never saved).
    CMapWrap* OpenProject()
    {
        CMapWrap* pHF = nullptr;
        if (GetMap("HF", &pHF) && pHF->IsInitialised())
            pHF->FreeMap(false);
        pHF = MakeMap("HF", 4, 4, MAPTYPE_HF);
        if (!pHF)
        {
            ADD_FAILURE() << "cannot make the heightfield";
            return nullptr;
        }
        const float seven = 7.0f;
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(pHF->SetPixel(k % 4, k / 4, &seven));
        pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
        return pHF;
    }
    static bool ProjectUntouched()
    {
        CMapWrap* pHF = nullptr;
        float v = 0.0f;
        return GetMap("HF", &pHF) && pHF->GetWidth() == 4 && pHF->GetPixel(3, 3, &v) && v == 7.0f;
    }

    bool Import(const fs::path& file)
    {
        const fs::path built = Env.Env.Root() / "ext" / "M4TRio_ZevoveDAV_x64.qel";
        void* lib = dlopen(built.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(lib, nullptr);
        if (!lib)
            return false;
        auto* import = reinterpret_cast<bool (*)(const char*)>(dlsym(lib, "M4TRio_ZevoveDAV_ImportTER"));
        EXPECT_NE(import, nullptr);
        const bool done = import && import(file.c_str());
        dlclose(lib);
        return done;
    }
    fs::path Fixture(const std::string& bytes)
    {
        const fs::path file = Env.Env.Root() / "in.ter";
        WriteFile(file, bytes);
        return file;
    }
    static std::string Valid(int version)
    {
        ter::TerBlock block;
        block.Version = version;
        block.Heights[0] = 320; // 10 m
        std::string bytes;
        std::string reason;
        EXPECT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
        return bytes;
    }
};
} // namespace

TEST_F(TerCommands, RegistersItsFunctionsAndMenuEntries)
{
    const std::pair<const char*, VarID> functions[] = {
        {"Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5", VarID_bool},
        {"Torque.M4TRio_ZevoveDAV.TGE.ExportTer3", VarID_bool},
        {"Torque.M4TRio_ZevoveDAV.ImportTerUI", VarID_void},
    };
    for (const auto& [name, type] : functions)
    {
        CQelFunc* pFunc = nullptr;
        ASSERT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        EXPECT_EQ(pFunc->GetReturnTypeID(), type) << name;
    }
    int index = -1;
    ASSERT_TRUE(GetAppValue("Qelmite.Menu.Tree.File.Import.Import Torque TER", VarID_int, &index));
    CVar* pIds = nullptr;
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.Menu.IDs", &pIds));
    ASSERT_TRUE(pIds->GetList()->GetItemDataI(index, VarID_ExtMenuOption, &pData));
    EXPECT_EQ(static_cast<CExtMenuOption*>(pData)->Script, "Torque.M4TRio_ZevoveDAV.ImportTerUI");
}

TEST_F(TerCommands, FilesAreRecognisedByTheirFirstBytesBeforeTheProjectIsTouched)
{
    const std::string prefix = "M4TRio_ZevoveDAV::ImportTER error:\r\n - ";
    const struct
    {
        std::string Bytes;
        std::string Error;
    } cases[] = {
        {std::string("\x03\0\0\0\0\0\0", 7), prefix + "cannot read file magic"},
        {"TERRAGEN", prefix + "file is a TerraGen TER file, not a Torque TER file. Please use other plugin!"},
        {"TERRAGENTERRAIN \x03", prefix + "file is a TerraGen TER file, not a Torque TER file. Please use other plugin!"},
        {"TERRAGEn and more", prefix + "unsupported file version (84)"},
        {std::string(8, '\0'), prefix + "unsupported file version (0)"},
        {std::string("\x04") + std::string(7, '\0'), prefix + "unsupported file version (4)"},
        {std::string("\x06") + std::string(7, '\0'), prefix + "unsupported file version (6)"},
        {std::string("\x08") + std::string(7, '\0'), prefix + "unsupported file version (8)"},
        // 3, 5 and 7 reach their readers, which find the heights cut short
        // (or, in version 7, a side of 0).
        {std::string("\x03") + std::string(99, '\0'), "M4TRio_ZevoveDAV::ImportTER3 error:"},
        {std::string("\x05") + std::string(99, '\0'), "M4TRio_ZevoveDAV::ImportTER5 error:"},
        {std::string("\x07") + std::string(99, '\0'), "M4TRio_ZevoveDAV::ImportTER7 error:"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Error);
        OpenProject();
        const bool recognised = c.Error.find("ImportTER error") == std::string::npos;
        if (recognised)
            Env.Boxes.QueueAnswer(platform::IDNO);
        EXPECT_FALSE(Import(Fixture(c.Bytes)));
        EXPECT_TRUE(ErrorContains(c.Error)) << Env.ReadLog();
        // The open project goes only once a reader takes over.
        EXPECT_EQ(ProjectUntouched(), !recognised);
    }
    EXPECT_EQ(Env.Boxes.Count(), 3u) << "the three readers' files asked to save the project";
    Env.Boxes.Clear();
    OpenProject();
    EXPECT_FALSE(Import(Env.Env.Root() / "missing.ter"));
    EXPECT_TRUE(HasError(prefix + "cannot open file for reading"));
    EXPECT_TRUE(ProjectUntouched());
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

TEST_F(TerCommands, AChangedProjectIsOfferedForSavingBeforeItIsReplaced)
{
    const fs::path file = Fixture(Valid(5));

    // Saved and unchanged: no question.
    CMapWrap* pSaved = OpenProject();
    ASSERT_NE(pSaved, nullptr);
    pSaved->SetMapFlag(MAPFLAG_MODIFIED, false);
    pSaved->SetMapFlag(MAPFLAG_SAVED, true);
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    EXPECT_EQ(Env.Boxes.Count(), 0u);

    // Cancel keeps everything.
    Env.Boxes.Clear();
    OpenProject();
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_TRUE(Import(file));
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Save changes?");
    EXPECT_EQ(Env.Boxes.Boxes()[0].Style, platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL);
    EXPECT_TRUE(ProjectUntouched());

    // No: the file replaces the project.
    Env.Boxes.Clear();
    Env.Boxes.QueueAnswer(platform::IDNO);
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    EXPECT_EQ(Env.Boxes.Count(), 1u);
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    EXPECT_EQ(pHF->GetWidth(), 256);
    float h = 0.0f;
    ASSERT_TRUE(pHF->GetPixel(0, 0, &h));
    EXPECT_FLOAT_EQ(h, 10.0f);
}
