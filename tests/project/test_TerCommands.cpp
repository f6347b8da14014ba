// The TER plug-in's shell, loaded through the extension manager: its
// registered functions and menu entries, and the import that recognises and
// reads a file whole before it replaces the open project.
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
// Each test runs against a live project: OpenProject makes a small heightfield of known content,
// Fixture writes the bytes to import, Import calls the plug-in, and ProjectUntouched tells whether
// the old heightfield is still there.
class TerCommands : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_Image", "M4TRio_ZevoveDAV"});
        // A skip or a fatal failure inside LoadPlugins returns only from that function, so SetUp
        // has to look for either and stop by itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Group().InitGroup());
    }

    // The open project: a 4 x 4 heightfield of 7 m, changed since it was
    // saved (or never saved).
    CMapWrap* OpenProject()
    {
        CMapWrap* pHF = nullptr;
        // Tests call this again and again, so a map from the round before, perhaps one 256 wide
        // from an import, is freed before the 4 x 4 one is made.
        if (GetMap("HF", &pHF) && pHF->IsInitialised())
            pHF->FreeMap(false);
        pHF = MakeMap("HF", 4, 4, MAPTYPE_HF);
        if (!pHF)
        {
            // ADD_FAILURE is used because the fatal macros return without a value, which a
            // function returning a pointer cannot do.
            ADD_FAILURE() << "cannot make the heightfield";
            return nullptr;
        }
        const float seven = 7.0f;
        // k walks the pixels row by row: k = 6 is x = 2, y = 1.
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(pHF->SetPixel(k % 4, k / 4, &seven));
        pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
        return pHF;
    }
    // The width tells a 4 x 4 map from an imported one, and the last pixel shows that the heights
    // were kept. The exact comparison holds because 7.0 has an exact float form. A missing map
    // counts as touched.
    static bool ProjectUntouched()
    {
        CMapWrap* pHF = nullptr;
        float v = 0.0f;
        return GetMap("HF", &pHF) && pHF->GetWidth() == 4 && pHF->GetPixel(3, 3, &v) && v == 7.0f;
    }

    // The answer is the plug-in's own, and a question answered with Cancel also gives true. A test
    // that needs to know whether the project was replaced must look at the maps.
    bool Import(const fs::path& file)
    {
        const fs::path built = Env.Env.Root() / "ext" / "M4TRio_ZevoveDAV_x64.qel";
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the call
        // reaches the instance the manager started, with its state. The handle still adds a
        // reference, which dlclose below gives back.
        void* lib = dlopen(built.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(lib, nullptr);
        if (!lib)
            return false;
        auto* import = reinterpret_cast<bool (*)(const char*)>(dlsym(lib, "M4TRio_ZevoveDAV_ImportTER"));
        EXPECT_NE(import, nullptr);
        // With no such export the call is skipped, and the handle is still closed.
        const bool done = import && import(file.c_str());
        dlclose(lib);
        return done;
    }
    // The same file name serves each call, so a path returned earlier names the newest bytes.
    fs::path Fixture(const std::string& bytes)
    {
        const fs::path file = Env.Env.Root() / "in.ter";
        WriteFile(file, bytes);
        return file;
    }
    // Null means the host has no map of that name; a map that is returned may still be
    // uninitialised.
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    // Lowest byte first: 300 is 0x12C and becomes 2C 01 00 00. The cast to unsigned keeps the
    // shift well defined for negative values.
    static std::string Le32(int32_t v)
    {
        std::string out;
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
        return out;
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
    // GetQelFunc is asserted because the next line reads through the pointer it fills.
    for (const auto& [name, type] : functions)
    {
        CQelFunc* pFunc = nullptr;
        ASSERT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        EXPECT_EQ(pFunc->GetReturnTypeID(), type) << name;
    }
    int index = -1;
    // The menu tree holds only a number. It is the position in the list Qelmite.Menu.IDs of the
    // option that carries the script, so the test follows both steps.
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
    // Eight bytes are needed to decide. TERRAGEN in exact capitals names the other format;
    // otherwise the first byte is the version, so TERRAGEn, with its small n, is reported as
    // version 84, the code of T. Text with zero bytes is built with an explicit length, since a
    // plain literal would end at the first zero.
    const struct
    {
        std::string Bytes;
        // Matched as a part of the report; the version 7 case leaves the reason open.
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
        // (or, in version 7, a side of 0) before the project is touched.
        {std::string("\x03") + std::string(99, '\0'), "M4TRio_ZevoveDAV::ImportTER3 error:\r\n - cannot read heightfield value"},
        {std::string("\x05") + std::string(99, '\0'), "M4TRio_ZevoveDAV::ImportTER5 error:\r\n - cannot read heightfield value"},
        {std::string("\x07") + std::string(99, '\0'), "M4TRio_ZevoveDAV::ImportTER7 error:"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Error);
        OpenProject();
        EXPECT_FALSE(Import(Fixture(c.Bytes)));
        EXPECT_TRUE(ErrorContains(c.Error)) << Env.ReadLog();
        EXPECT_TRUE(ProjectUntouched());
    }
    // The heightfield was marked modified in each round, so a count of zero shows that the file
    // was refused before the question about saving could come up.
    EXPECT_EQ(Env.Boxes.Count(), 0u) << "a refused file asks nothing";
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

    // Saved, with an alpha map made since: the host's question, as its New
    // and Open ask it.
    Env.Boxes.Clear();
    pSaved = OpenProject();
    pSaved->SetMapFlag(MAPFLAG_MODIFIED, false);
    pSaved->SetMapFlag(MAPFLAG_SAVED, true);
    // The heightfield is saved and unmodified here, so the new alpha map alone must bring up the
    // question.
    ASSERT_NE(MakeMap("Alpha_2", 4, 4, MAPTYPE_RGBA), nullptr);
    // The answer has to be queued before the import, which shows its box and reads the reply
    // within the call.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_TRUE(Import(file));
    // Asserted, because the next line reads the first box.
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Save changes?");
    EXPECT_TRUE(ProjectUntouched());
    ASSERT_NE(Map("Alpha_2"), nullptr);
    EXPECT_TRUE(Map("Alpha_2")->IsInitialised());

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
    // OpenProject is not called here: the project that Cancel left in place, still marked
    // modified, is the one being replaced.
    Env.Boxes.QueueAnswer(platform::IDNO);
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    EXPECT_EQ(Env.Boxes.Count(), 1u);
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    EXPECT_EQ(pHF->GetWidth(), 256);
    float h = 0.0f;
    ASSERT_TRUE(pHF->GetPixel(0, 0, &h));
    // The first raw height, 320, comes back as 10 m, which is 32 raw units to the metre.
    EXPECT_FLOAT_EQ(h, 10.0f);
}

TEST_F(TerCommands, AFileCutInItsBodyLeavesTheProjectItsTitleAndTheRecentListAlone)
{
    ASSERT_TRUE(Group().SetProjectPath("/maps/kept.proj"));
    const std::vector<std::string> recent = RecentProjects();
    // Two empty lists would compare equal and prove nothing, so the list must hold an entry before
    // the cuts begin.
    ASSERT_FALSE(recent.empty());
    // Named slots with their alpha blocks and scripts: cut inside the alpha
    // blocks, inside the scripts, and one byte short.
    const auto whole = [](int version)
    {
        ter::TerBlock block;
        block.Version = version;
        block.Names[0] = "grass";
        block.Alpha[0].assign(ter::kSamples, 9);
        block.TextureScript = "texture";
        std::string bytes;
        std::string reason;
        EXPECT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
        return bytes;
    };
    for (const int version : {3, 5})
    {
        const std::string bytes = whole(version);
        // Where the scripts begin: the five letters of "grass" and one alpha byte for each sample
        // are added to the base length.
        const std::size_t scripts = 196617 + 5 + ter::kSamples;
        // The last cut drops one byte from version 3 and three from version 5.
        for (const std::size_t cut : {scripts - 1000, scripts + 6, bytes.size() - 1 - (version == 5 ? 2 : 0)})
        {
            SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(cut));
            OpenProject();
            // Cleared after OpenProject, so that only calls made during the import are counted.
            Document.Calls.clear();
            EXPECT_FALSE(Import(Fixture(bytes.substr(0, cut))));
            EXPECT_TRUE(ErrorContains("M4TRio_ZevoveDAV::ImportTER" + std::to_string(version) + " error:"))
                << Env.ReadLog();
            EXPECT_TRUE(ProjectUntouched());
            // The first slot's alpha block would become this map. The two later cuts leave that
            // block whole, so its absence shows that no map is made until the scripts have been
            // read too.
            EXPECT_EQ(Map("Alpha_1"), nullptr);
            EXPECT_EQ(Group().GetProjectPath(), "/maps/kept.proj");
            EXPECT_EQ(RecentProjects(), recent);
            // The first call is read for the message only when the check fails, and then the list
            // has one.
            EXPECT_TRUE(Document.Calls.empty()) << Document.Calls.front();
        }
    }
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

TEST_F(TerCommands, AVersionSevenFileWithMoreThan256NamesKeepsTheNamesRead)
{
    // The game folder holds the file and an empty material library: no
    // question is asked.
    const fs::path game = Env.Env.Root() / "game";
    fs::create_directories(game / "art" / "terrains");
    WriteFile(game / "art" / "terrains" / "materials.cs", "");
    const std::string gameText = game.string();
    ASSERT_TRUE(SetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v7.GameDir", VarID_string, &gameText));
    // Version 7, a side of 4, three zero bytes for each of the 16 samples, then a name count of
    // 300.
    std::string bytes = std::string("\x07") + Le32(4) + std::string(3 * 16, '\0') + Le32(300);
    // Each name is a length byte of 2, an m and a letter that repeats after 26. Only 256 are
    // written in full, so a reader that went on to 300 would run out of file and fail.
    for (int i = 0; i < 256; ++i)
        bytes += "\x02m" + std::string(1, static_cast<char>('a' + i % 26));
    bytes += "\x05extra"; // the rest of the names is never read
    const fs::path file = game / "many.ter";
    WriteFile(file, bytes);
    // If a question did come up, No would let the import go on.
    Env.Boxes.SetDefaultAnswer(platform::IDNO);
    ASSERT_TRUE(Import(file)) << Env.ReadLog();
    int layers = 0;
    int images = 0;
    ASSERT_TRUE(Group().Settings().Get("Alpha.LayerCount", VarID_int, &layers));
    ASSERT_TRUE(Group().Settings().Get("Alpha.ImageCount", VarID_int, &images));
    EXPECT_EQ(layers, 256);
    // Four layers share an image, so 256 layers fill 64.
    EXPECT_EQ(images, 64);
    std::string last;
    ASSERT_TRUE(Group().Settings().Get("Alpha.Images.Alpha_64.Layer 4.T3D-MtlName", VarID_string, &last));
    // Layer 4 of image 64 is the 256th name, i = 255; 255 % 26 is 21, which gives the letter v.
    EXPECT_EQ(last, "mv");
    EXPECT_NE(Map("Alpha_64"), nullptr);
    // Dropping the surplus names is a warning, so the import above still answers true.
    EXPECT_TRUE(LogContains("M4TRio_ZevoveDAV::ImportTER7 warning:\r\n - the file names 300 materials; only the "
                            "first 256 were read"))
        << Env.ReadLog();
}
