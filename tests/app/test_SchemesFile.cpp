/*
 * Checks how display schemes are built in, written to schemes.ini and read back from it. The
 * schemes live in the settings tree under Display.Schemes, and the fixture's helpers fetch the DM
 * ones from there by index. Loading puts the two built-in schemes at 0 and 1 and appends those
 * found in the file, while saving writes just the ones that are not built in. The tests compare
 * the file's text byte for byte, line ends included, and read the log to see what was reported.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "SettingsTestEnv.h"
#include "app/SchemesFile.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/DisplaySchemes.h"
#include "vars/VarFactory.h"

using m4tr::test::WriteFile;
using m4tr::test::ReadFile;

namespace fs = std::filesystem;

namespace
{
// The header ends with a line break of its own, while the blocks written after it carry their
// breaks in front. A file with user schemes therefore has no line break at its end.
const std::string kHeader = "M4TR Display Scheme Index\r\nVersion:\tRelease 2.3\r\n";

class SchemesTest : public m4tr::test::SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // SetUp runs before each test, but the registration outlasts a test, so it is done only
        // when the type is not known yet.
        if (!VARFAC_IsTypeRegistered(VarID_SchemeDM))
        {
            ASSERT_TRUE(VARS_RegisterDataTypes());
        }
        fs::create_directories(IniDir);
        SetPaths(IniDir.string(), ResDir.string());
    }
    // Looked up afresh at each call, so the result stays right after the tree has been reset. It
    // is null while the tree has no such item.
    static CVarList* DM()
    {
        CVar* pVar = nullptr;
        return Tree().GetItemA("Display.Schemes.DM", &pVar) ? pVar->GetList() : nullptr;
    }
    // Null when the list is missing, the index is out of range or the item is not of type
    // VarID_SchemeDM. Callers that dereference the result need an item at that index.
    static CSchemeDM* Scheme(int index)
    {
        void* pData = nullptr;
        return DM() && DM()->GetItemDataI(index, VarID_SchemeDM, &pData) ? static_cast<CSchemeDM*>(pData) : nullptr;
    }
    static std::string NameAt(int index)
    {
        std::string name;
        return DM() && DM()->GetItemNameI(index, name) ? name : std::string("?");
    }
    CSchemeDM* AddUserScheme(const char* name)
    {
        // Named after it is added: the list refuses a name in use, and a
        // user scheme may share the name of a built-in one.
        CVar* pVar = nullptr;
        EXPECT_TRUE(DM()->Create(VarID_SchemeDM, nullptr, &pVar));
        pVar->RenameEvenIfInUse(name);
        auto* pScheme = static_cast<CSchemeDM*>(pVar->GetDataPtr());
        // The item's name in the list and the Name field are separate, so both are set. The reader
        // fills both too: after the round trip, NameAt(2) and Scheme(2)->Name each give "Mine".
        pScheme->Name = name;
        return pScheme;
    }
};

TEST_F(SchemesTest, WithoutAnyFileOnlyTheBuiltInSchemesExist)
{
    LoadSchemesIni();
    ASSERT_NE(DM(), nullptr);
    ASSERT_EQ(DM()->nItems(), 2);
    EXPECT_EQ(NameAt(0), "Default Scheme");
    EXPECT_EQ(NameAt(1), "Classic Scheme");
    // Counts the reports by their opening words, since the path that follows depends on the test's
    // folders. A load that finds no file must give exactly one.
    int notFound = 0;
    for (const auto& t : Log.LogView.Texts())
        notFound += t.find("CM4TRApp::LoadSchemesIni error:\r\n - file not found at '") == 0 ? 1 : 0;
    EXPECT_EQ(notFound, 1);
    EXPECT_TRUE(Logged("Loading schemes list"));
    LoadSchemesIni(); // built-ins are made once
    EXPECT_EQ(DM()->nItems(), 2);
}

TEST_F(SchemesTest, BuiltInSchemesFollowTheirTables)
{
    InitDefaultSchemes();
    const CSchemeDM& def = *Scheme(0);
    const CSchemeDM& classic = *Scheme(1);
    EXPECT_TRUE(def.BuiltIn && classic.BuiltIn);
    // Expected id and colour for slots 0 to 8, first for the default scheme and then for the
    // classic one. Slot 0, for instance, is 128, 128, 128 in the first and 0, 200, 0 in the
    // second, and slot 8 has id 41 in the first and 0 in the second.
    struct Slot
    {
        int Slot, DefId, DefR, DefG, DefB, ClassicId, ClassicR, ClassicG, ClassicB;
    } slots[] = {
        {0, 2, 128, 128, 128, 2, 0, 200, 0}, {1, 1, 0, 0, 128, 1, 0, 0, 128},  {2, 2, 128, 0, 0, 2, 150, 0, 0},
        {3, 2, 128, 0, 0, 2, 150, 0, 0},     {4, 2, 128, 0, 0, 2, 150, 0, 0},  {5, 0, 0, 0, 0, 0, 0, 0, 0},
        {6, 0, 0, 0, 0, 0, 0, 0, 0},         {7, 2, 0, 0, 180, 2, 0, 0, 180}, {8, 41, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Slot& s : slots)
    {
        SCOPED_TRACE(s.Slot);
        const SchemeDMLayer& d = def.Layers[s.Slot];
        const SchemeDMLayer& c = classic.Layers[s.Slot];
        EXPECT_EQ(d.SchemeID, s.DefId);
        EXPECT_EQ(d.Red, s.DefR);
        EXPECT_EQ(d.Green, s.DefG);
        EXPECT_EQ(d.Blue, s.DefB);
        EXPECT_EQ(c.SchemeID, s.ClassicId);
        EXPECT_EQ(c.Red, s.ClassicR);
        EXPECT_EQ(c.Green, s.ClassicG);
        EXPECT_EQ(c.Blue, s.ClassicB);
    }
    for (const CSchemeDM* p : {&def, &classic})
    {
        EXPECT_TRUE(p->Layers[7].LogPalette);
        EXPECT_TRUE(p->Layers[7].TextFlag);
        EXPECT_FALSE(p->Layers[0].LogPalette);
        // With the table's slots 0 to 8 this covers slots 0 to 15 of both schemes.
        for (int slot = 9; slot < 16; ++slot)
            EXPECT_EQ(p->Layers[slot].SchemeID, 40) << slot;
    }

    CVar* pVar = nullptr;
    ASSERT_TRUE(Tree().GetItemA("Display.Schemes.HF", &pVar));
    ASSERT_EQ(pVar->GetList()->nItems(), 1);
    void* pData = nullptr;
    ASSERT_TRUE(pVar->GetList()->GetItemDataI(0, VarID_SchemeHF, &pData));
    const auto& hf = *static_cast<CSchemeHF*>(pData);
    EXPECT_TRUE(hf.ContourFlag);
    EXPECT_FALSE(hf.ShadeFlag);
    // Value is the level when Single is true and the spacing when it is false, and the comparison
    // below picks the field in the same way. Row 1 is a spacing of 1000 with a blue of -100, so
    // colour components here may lie below zero.
    struct Line
    {
        bool Single;
        float Value;
        int R, G, B, Blend;
    } lines[] = {{true, 0, 220, 0, 0, 0},     {false, 1000, 100, 100, -100, 1}, {false, 200, 30, 30, 30, 1},
                 {true, 100, 0, 220, 0, 0},   {true, -100, 0, 0, 220, 0},       {false, 20, -10, -10, -10, 1}};
    // Must be fatal: the loop below reads six items by index from both the list and the table.
    ASSERT_EQ(hf.ContourLines.nItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(hf.ContourLines.GetItemDataI(i, VarID_ContourLine, &pData));
        const auto& l = *static_cast<CContourLine*>(pData);
        EXPECT_EQ(l.SingleLevel, lines[i].Single);
        EXPECT_FLOAT_EQ(l.SingleLevel ? l.Level : l.Spacing, lines[i].Value);
        EXPECT_EQ(l.Red, lines[i].R);
        EXPECT_EQ(l.Green, lines[i].G);
        EXPECT_EQ(l.Blue, lines[i].B);
        EXPECT_EQ(l.BlendMode, lines[i].Blend);
        EXPECT_TRUE(l.Enabled);
        EXPECT_FLOAT_EQ(l.MinAlt, -1e10f);
    }
}

TEST_F(SchemesTest, WithoutUserSchemesOnlyTheHeaderIsWritten)
{
    InitDefaultSchemes();
    SaveSchemesIni();
    // Built-in schemes are left out of the file, so the header is all that remains. Loading that
    // file again adds no scheme and reports nothing.
    EXPECT_EQ(ReadFile(IniDir / "schemes.ini"), kHeader);
    EXPECT_TRUE(Logged("Saving schemes list to '" + (IniDir / "schemes.ini").string() + "'"));
    LoadSchemesIni();
    EXPECT_EQ(DM()->nItems(), 2);
    EXPECT_TRUE(Log.LogView.Texts().empty());
}

TEST_F(SchemesTest, UserSchemeRoundTrips)
{
    InitDefaultSchemes();
    CSchemeDM* pScheme = AddUserScheme("Mine");
    SchemeDMLayer& alt = pScheme->Layers[SCHEMEDM_ALTITUDE];
    alt.SchemeID = 2;
    alt.Red = -20; // negative components survive
    alt.Green = 0;
    alt.Blue = 255;
    alt.LogPalette = true;
    alt.OverlayMode = 3;
    SchemeDMLayer& lakes = pScheme->Layers[SCHEMEDM_LAKES];
    lakes.TextFlag = true; // id 0 with text: only name and text lines
    lakes.TextPriority = 4;
    pScheme->Layers[SCHEMEDM_VOLCANO].SchemeID = 40;
    pScheme->Layers[SCHEMEDM_ROUGHNESS].SchemeID = 7; // not carried by the file
    pScheme->Layers[SCHEMEDM_SPECIAL].SchemeID = 7;
    // The name equals that of a built-in scheme, so this one reaches the file only if the writer
    // tells the two apart by something other than the name.
    AddUserScheme("Default Scheme")->Layers[SCHEMEDM_SEA].SchemeID = 1;
    SaveSchemesIni();

    // A colour component of 0 gets no line, so Alt has r and b but no g. A layer with an id gets
    // its overlay mode even when that is 0, as Volcano shows. Lakes has id 0 and gets only its
    // text lines, and a layer with neither id nor text is left out. The scheme type is written
    // once, ahead of both schemes.
    const std::string expected = kHeader +
                                 "\r\n\r\nScheme type:\tDM"
                                 "\r\n\r\nScheme name:\tMine"
                                 "\r\n\r\nLayer name:\tAlt\r\nLayer scheme ID:\t2\r\nr:\t-20\r\nb:\t255"
                                 "\r\nLog palette:\tTRUE\r\nOverlay mode:\t3"
                                 "\r\n\r\nLayer name:\tLakes\r\nText flag:\tTRUE\r\nText priority:\t4"
                                 "\r\n\r\nLayer name:\tVolcano\r\nLayer scheme ID:\t40\r\nOverlay mode:\t0"
                                 "\r\n\r\nScheme name:\tDefault Scheme"
                                 "\r\n\r\nLayer name:\tSea\r\nLayer scheme ID:\t1\r\nOverlay mode:\t0";
    EXPECT_EQ(ReadFile(IniDir / "schemes.ini"), expected);

    // Empties the tree so that the schemes checked below can only come from the file. The paths go
    // with it and must be set again before the load can find the file.
    m4tr::test::ResetSettingsTree();
    SetPaths(IniDir.string(), ResDir.string());
    LoadSchemesIni();
    ASSERT_EQ(DM()->nItems(), 4);
    EXPECT_EQ(NameAt(0), "Default Scheme");
    EXPECT_EQ(NameAt(2), "Mine");
    EXPECT_EQ(NameAt(3), "Default Scheme"); // after the built-in one of that name
    const CSchemeDM& back = *Scheme(2);
    EXPECT_FALSE(back.BuiltIn);
    EXPECT_EQ(back.Name, "Mine");
    EXPECT_EQ(back.Layers[0].SchemeID, 2);
    EXPECT_EQ(back.Layers[0].Red, -20);
    // Green had no line in the file, so 0 is also what the reader leaves when a component is
    // missing.
    EXPECT_EQ(back.Layers[0].Green, 0);
    EXPECT_EQ(back.Layers[0].Blue, 255);
    EXPECT_TRUE(back.Layers[0].LogPalette);
    EXPECT_EQ(back.Layers[0].OverlayMode, 3);
    EXPECT_EQ(back.Layers[7].SchemeID, 0);
    EXPECT_TRUE(back.Layers[7].TextFlag);
    EXPECT_EQ(back.Layers[7].TextPriority, 4);
    EXPECT_EQ(back.Layers[13].SchemeID, 40);
    EXPECT_EQ(back.Layers[2].SchemeID, 0);
    EXPECT_EQ(back.Layers[9].SchemeID, 0);
    EXPECT_EQ(Scheme(3)->Layers[1].SchemeID, 1);
    EXPECT_TRUE(Log.LogView.Texts().empty());
}

TEST_F(SchemesTest, ReaderIgnoresCaseSkipsOtherSectionsAndReportsUnknownKeys)
{
    // The HF section is passed over whole: neither its scheme name nor the unknown key Whatever
    // has an effect. Foo stands in the DM section and is reported. Keys and layer names match in
    // any case, spaces around a value are trimmed, line ends may be plain LF, and the last line
    // needs none.
    WriteFile(IniDir / "schemes.ini", "M4TR Display Scheme Index\nVersion:\tRelease 2.3\n"
                                      "\nScheme type:\tHF\nScheme name:\tNot mine\nWhatever:\t1\n"
                                      "\nSCHEME TYPE:\tdm\n"
                                      "\nscheme NAME:\t  Spaced name  \n"
                                      "\nlayer NAME:\tsea\nLAYER SCHEME ID:\t1\nR:\t7\nLog Palette:\tyes\n"
                                      "\nLayer name:\tNoSuchLayer\nLayer scheme ID:\t9\n"
                                      "\nFoo:\tbar\n"
                                      "\nLayer name:\tCrater\nText flag:\ttrue");
    LoadSchemesIni();
    ASSERT_EQ(DM()->nItems(), 3);
    EXPECT_EQ(NameAt(2), "Spaced name");
    const CSchemeDM& s = *Scheme(2);
    EXPECT_EQ(s.Layers[SCHEMEDM_SEA].SchemeID, 1);
    EXPECT_EQ(s.Layers[SCHEMEDM_SEA].Red, 7);
    EXPECT_FALSE(s.Layers[SCHEMEDM_SEA].LogPalette); // only TRUE sets it
    EXPECT_TRUE(s.Layers[SCHEMEDM_CRATER].TextFlag);
    // Id 9 follows a layer name that does not exist. It must not land in any slot, in particular
    // not in Sea, the layer chosen just before.
    for (int slot = 0; slot < CSchemeDM::kLayers; ++slot)
    {
        EXPECT_NE(s.Layers[slot].SchemeID, 9) << slot;
    }
    const auto texts = Log.LogView.Texts();
    // A single report means that the unknown layer name and the HF section's unknown key were
    // passed over in silence.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "CM4TRApp::LoadSchemesIni error:\r\n - unrecognised string 'Foo'\r\n");
}
TEST_F(SchemesTest, ALineEndsAtAZeroByte)
{
    // The character after each \0 must not be an octal digit, because it would then become part of
    // the escape.
    const char text[] = "Scheme type:\tDM\nScheme name:\tMine \0junk\nLayer name:\tAlt\0x\nLayer scheme ID:\t2\n";
    // The length is given explicitly because a string built from the bare pointer would stop at
    // the first zero byte. The 1 taken off is the literal's own closing zero.
    WriteFile(IniDir / "schemes.ini", std::string(text, sizeof text - 1));
    LoadSchemesIni();
    ASSERT_EQ(DM()->nItems(), 3);
    // The rest of the line after the zero byte is dropped and the next line is read as usual. The
    // space in front of the zero goes too, so trimming works on what is left after the cut.
    EXPECT_EQ(NameAt(2), "Mine");
    EXPECT_EQ(Scheme(2)->Name, "Mine");
    EXPECT_EQ(Scheme(2)->Layers[SCHEMEDM_ALTITUDE].SchemeID, 2);
}
} // namespace
