// Mask generators: the record's file form (round trip, versions, missing and
// incomplete keys, names relative to the masks folder), its copy, its type
// registration and the registered "maskgen.LoadFile".
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ResourceTestEnv.h"
#include "support/TestAppShell.h"
#include "app/CMaskGen.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

namespace
{
// Every field but Weighting depends on base, so ranges built from different bases differ: 10 gives
// Min 10, Max 110, MinBevel 1 and MaxBevel 2. A range stored under another range's key therefore
// shows up in the comparison.
CMaskRange Range(float base)
{
    CMaskRange r;
    r.MinFlag = true;
    r.MaxFlag = true;
    r.Min = base;
    r.Max = base + 100.0f;
    r.MinBevel = base / 10.0f;
    r.MaxBevel = base / 5.0f;
    r.Weighting = 0.25f;
    return r;
}

void ExpectRange(const CMaskRange& a, const CMaskRange& b)
{
    EXPECT_EQ(a.MinFlag, b.MinFlag);
    EXPECT_EQ(a.MaxFlag, b.MaxFlag);
    EXPECT_FLOAT_EQ(a.Min, b.Min);
    EXPECT_FLOAT_EQ(a.Max, b.Max);
    EXPECT_FLOAT_EQ(a.MinBevel, b.MinBevel);
    EXPECT_FLOAT_EQ(a.MaxBevel, b.MaxBevel);
    EXPECT_FLOAT_EQ(a.Weighting, b.Weighting);
}

// Decodes the land-type list through CMaskLandTypeEntry::LoadVar, in list order, so tests compare
// plain values instead of variables. The checks are EXPECT_ because gtest's ASSERT_ macros need a
// function returning void.
std::vector<CMaskLandTypeEntry> Entries(const CMaskGen& m)
{
    std::vector<CMaskLandTypeEntry> out;
    for (int i = 0; i < m.nLandTypeParams(); ++i)
    {
        CVar* pEntry = nullptr;
        EXPECT_TRUE(m.GetLandTypeParams()->GetItemI(i, &pEntry));
        CMaskLandTypeEntry e;
        EXPECT_TRUE(e.LoadVar(*pEntry->GetList())) << i;
        out.push_back(e);
    }
    return out;
}

// Appends one entry to the mask's own list. A failed ASSERT_ leaves only this helper, so the
// calling test carries on with a shorter list.
void Add(CMaskGen& m, const char* cli, const char* type, float param, uint32_t flags)
{
    CMaskLandTypeEntry e;
    e.CliName = cli;
    e.TypeName = type;
    e.Param = param;
    e.Flags = flags;
    ASSERT_TRUE(e.AddTo(*m.GetLandTypeParams()));
}

// A mask with every range and two entries set.
void Fill(CMaskGen& m)
{
    m.AltRange = Range(10.0f);
    m.GradRange = Range(20.0f);
    m.WtableRange = Range(30.0f);
    m.SalinRange = Range(40.0f);
    // The two entries differ in each field. The second has an empty climate name and two flags
    // joined, so an empty string and a combined flag value must both survive saving and copying.
    Add(m, "Temperate", "Forest", 0.5f, MASKGEN_EXACT_CLIMATE);
    Add(m, "", "Rock", 0.75f, MASKGEN_EXACT_TYPE | MASKGEN_MULTIPLY);
}

// Compares the ranges and the entries, order included, but not Name. Loading and copying treat the
// name differently, so each test checks it separately.
void ExpectSame(const CMaskGen& a, const CMaskGen& b)
{
    ExpectRange(a.AltRange, b.AltRange);
    ExpectRange(a.GradRange, b.GradRange);
    ExpectRange(a.WtableRange, b.WtableRange);
    ExpectRange(a.SalinRange, b.SalinRange);
    const auto ea = Entries(a);
    const auto eb = Entries(b);
    // Must stop here on a mismatch, because the loop indexes both vectors with the size of the
    // first.
    ASSERT_EQ(ea.size(), eb.size());
    for (size_t i = 0; i < ea.size(); ++i)
    {
        EXPECT_EQ(ea[i].CliName, eb[i].CliName);
        EXPECT_EQ(ea[i].TypeName, eb[i].TypeName);
        EXPECT_FLOAT_EQ(ea[i].Param, eb[i].Param);
        EXPECT_EQ(ea[i].Flags, eb[i].Flags);
    }
}

class MaskGenTest : public m4tr::test::ResourceTest
{
  protected:
    fs::path Masks() const { return Res / "Masks"; }

    // The error reports since the last mark.
    void Mark() { m_Mark = Errors().size(); }
    std::vector<std::string> Since() const
    {
        const std::vector<std::string> all = Errors();
        // The min keeps the start iterator inside the list should it be shorter than it was at the
        // mark; the result is then empty.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(m_Mark, all.size())), all.end()};
    }
    // Matches a whole report, not a part of it, so the text must include the "error:\r\n - " part.
    bool SinceHas(const std::string& text) const
    {
        const std::vector<std::string> since = Since();
        return std::find(since.begin(), since.end(), text) != since.end();
    }
    // Starts at 0, so without a Mark() call Since() returns all reports.
    size_t m_Mark = 0;

    // The file form of a filled mask, edited, written at path.
    static void WriteEdited(const fs::path& path, const std::function<void(CVarList&)>& edit)
    {
        CMaskGen m;
        Fill(m);
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "MaskInfo"));
        ASSERT_TRUE(m.SaveVar(&root));
        // The edit runs on the finished variable tree, between SaveVar and the write. That is how
        // a test gets a file with a missing key or another version, which SaveVar itself does not
        // produce from a filled mask.
        edit(*root.GetList());
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(M4TRxml_WriteFile(path.string().c_str(), &root));
    }
};

TEST_F(MaskGenTest, SaveAndLoadKeepEveryRangeEntryAndTheFileLayout)
{
    CMaskGen m;
    Fill(m);
    const fs::path file = Masks() / "sub" / "a.mask.xml";
    ASSERT_TRUE(m.SaveFileAs(file.string().c_str()));
    EXPECT_EQ(m.Name, "sub/a.mask.xml") << "inside the masks folder: relative";

    // The layout: "MaskInfo" with its items in order, entries by position.
    CVarList read;
    // The file is read into an outer list whose item 0 is the "MaskInfo" variable; the mask's keys
    // sit one level below that.
    ASSERT_TRUE(M4TRxml_ReadFile(file.string().c_str(), &read, 0));
    CVar* pInfo = nullptr;
    ASSERT_TRUE(read.GetItemI(0, &pInfo));
    EXPECT_EQ(pInfo->GetName(), "MaskInfo");
    const CVarList& info = *pInfo->GetList();
    std::vector<std::string> names;
    for (int i = 0; i < info.nItems(); ++i)
    {
        std::string name;
        info.GetItemNameI(i, name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MaskVer", "AltRange", "GradRange", "WtableRange",
                                               "SalinRange", "LandTypeParams"}));
    // pEntry is used for two levels. The first call sets it to the land-type list, the second
    // reads item 0 of that list and overwrites the pointer with the entry itself.
    CVarList* pEntry = nullptr;
    ASSERT_TRUE(info.GetItemDataA("LandTypeParams", VarID_varlist, reinterpret_cast<void**>(&pEntry)));
    ASSERT_TRUE(pEntry->GetItemDataI(0, VarID_varlist, reinterpret_cast<void**>(&pEntry)));
    // Climate name, type name, parameter and flags, in the order Add() sets them. Swapping two of
    // them changes the file form even if a round trip through the same code still works.
    const VarID order[] = {VarID_string, VarID_string, VarID_float, VarID_uint};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pEntry->GetItemTypeI(i), order[i]) << i;

    CMaskGen back;
    ASSERT_TRUE(back.LoadFile(file.string().c_str()));
    EXPECT_EQ(back.Name, "sub/a.mask.xml");
    ExpectSame(back, m);

    // Saved again under its relative name: the same file.
    back.AltRange.Max = 555.0f;
    // SaveFile has only the relative Name to go by. Finding 555 through the absolute path below
    // proves that the name was resolved against the masks folder and hit the same file.
    ASSERT_TRUE(back.SaveFile());
    CMaskGen again;
    ASSERT_TRUE(again.LoadFile(file.string().c_str()));
    EXPECT_FLOAT_EQ(again.AltRange.Max, 555.0f);

    // Outside the masks folder the name stays absolute and saves back there.
    const fs::path outside = Root / "Elsewhere" / "b.mask.xml";
    // m was saved inside the masks folder before, so this also shows that SaveFileAs replaces the
    // earlier target.
    ASSERT_TRUE(m.SaveFileAs(outside.string().c_str()));
    CMaskGen b;
    ASSERT_TRUE(b.LoadFile(outside.string().c_str()));
    EXPECT_EQ(b.Name, outside.string());
    b.GradRange.Min = -3.0f;
    ASSERT_TRUE(b.SaveFile());
    CMaskGen c;
    ASSERT_TRUE(c.LoadFile(outside.string().c_str()));
    EXPECT_FLOAT_EQ(c.GradRange.Min, -3.0f);

    // A relative name goes into the masks folder.
    ASSERT_TRUE(c.SaveFileAs("rel.mask.xml"));
    EXPECT_TRUE(fs::exists(Masks() / "rel.mask.xml"));
    // None of the saves and loads above may leave a report, not even a warning.
    EXPECT_TRUE(Errors().empty());
}

// Each case damages one key of a valid file and loads it into a mask with values of its own. The
// load must fail with the matching report and change neither the name, the ranges nor the list, so
// a loader has to finish reading before it writes to the record.
TEST_F(MaskGenTest, FailedLoadsLeaveTheRecordAsItWas)
{
    const fs::path dir = Masks();
    struct Case
    {
        const char* What;
        std::function<void(CVarList&)> Edit;
        const char* Report; // the LoadVar report, before "call to LoadVar failed"
    } const cases[] = {
        {"version 1.1",
         [](CVarList& l)
         {
             const std::string v = "1.1";
             l.SetItemValueA("MaskVer", VarID_string, &v);
         },
         "CMaskGen::LoadVar error:\r\n - this version of M4TR does not support v1.1 masks"},
        {"no version", [](CVarList& l) { l.DeleteItemA("MaskVer"); },
         "CMaskGen::LoadVar error:\r\n - error retrieving mask version"},
        {"alt range without MaxBevel", [](CVarList& l) { l.DeleteItemA("AltRange.MaxBevel"); },
         "CMaskGen::LoadVar error:\r\n - cannot load alt range"},
        {"salinity range without Min", [](CVarList& l) { l.DeleteItemA("SalinRange.Min"); },
         "CMaskGen::LoadVar error:\r\n - cannot load salin range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        const fs::path file = dir / "bad.mask.xml";
        WriteEdited(file, c.Edit);
        CMaskGen m;
        m.Name = "kept.mask.xml";
        m.AltRange = Range(1.0f);
        m.SalinRange = Range(2.0f);
        Add(m, "Kept", "", 0.1f, 0);
        CMaskGen before;
        // Takes the reference copy before the mark, so that only reports of the load are compared
        // below.
        ASSERT_TRUE(m.CopyTo(&before));
        Mark();
        EXPECT_FALSE(m.LoadFile(file.string().c_str()));
        // The whole list is compared: exactly two reports, the detailed one from LoadVar first and
        // the general one from LoadFile after it.
        EXPECT_EQ(Since(), (std::vector<std::string>{
                               c.Report, "CMaskGen::LoadFile error:\r\n - call to LoadVar failed"}));
        EXPECT_EQ(m.Name, "kept.mask.xml");
        ExpectSame(m, before);
    }
}

// A range or list that is missing as a whole is accepted and leaves the record's value alone,
// unlike a range that is present but lacks a field, which fails the load.
TEST_F(MaskGenTest, AbsentRangesAndListKeepWhatTheRecordHeld)
{
    const fs::path file = Masks() / "partial.mask.xml";
    WriteEdited(file,
                [](CVarList& l)
                {
                    l.DeleteItemA("GradRange");
                    l.DeleteItemA("LandTypeParams");
                });
    CMaskGen m;
    m.GradRange = Range(7.0f);
    Add(m, "Own", "", 1.0f, 0);
    ASSERT_TRUE(m.LoadFile(file.string().c_str()));
    ExpectRange(m.GradRange, Range(7.0f));
    // The file's altitude range (base 10) did arrive, so the kept values are not the result of a
    // load that did nothing.
    ExpectRange(m.AltRange, Range(10.0f));
    ASSERT_EQ(Entries(m).size(), 1u);
    EXPECT_EQ(Entries(m)[0].CliName, "Own");
}

// The extension is compared without regard to case and a name may consist of nothing else, as
// ".mask.xml" shows. "a.b.mask.xml" is refused because its extension counts as ".b.mask.xml".
TEST_F(MaskGenTest, FileNamesWhoseExtensionIsTheMaskExtensionAreMasks)
{
    struct Case
    {
        const char* Name;
        bool Loads;
        const char* Report;
    } const cases[] = {
        {"a.MASK.XML", true, nullptr},
        {".mask.xml", true, nullptr},
        // The extension starts at the first dot of the name.
        {"a.b.mask.xml", false, "CMaskGen::LoadFile error:\r\n - invalid file extension"},
        {"a.xml", false, "CMaskGen::LoadFile error:\r\n - invalid file extension"},
        {"missing.mask.xml", false, "CMaskGen::LoadFile error:\r\n - error loading file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const fs::path file = Masks() / c.Name;
        // Only "missing.mask.xml" is left unwritten. The files with a wrong extension do exist, so
        // their failure comes from the name and not from an absent file.
        if (c.Loads || std::string(c.Name) != "missing.mask.xml")
            WriteEdited(file, [](CVarList&) {});
        Mark();
        CMaskGen m;
        EXPECT_EQ(m.LoadFile(file.string().c_str()), c.Loads);
        if (c.Loads)
            EXPECT_EQ(m.Name, c.Name);
        else
            EXPECT_TRUE(SinceHas(c.Report));
    }
    CMaskGen m;
    Mark();
    EXPECT_FALSE(m.LoadFile(""));
    EXPECT_FALSE(m.LoadFile(nullptr));
    // The empty and the null name give the same report, hence the list of two equal strings.
    EXPECT_EQ(Since(), (std::vector<std::string>(2, "CMaskGen::LoadFile error:\r\n - invalid file name")));

    // A mask saved as a.b.mask.xml keeps its whole name.
    Fill(m);
    ASSERT_TRUE(m.SaveFileAs("a.b.mask.xml"));
    EXPECT_EQ(m.Name, "a.b.mask.xml");
}

TEST_F(MaskGenTest, SavesThatWouldLoseDataOrLeaveTheFolderFail)
{
    CMaskGen m;
    Fill(m);
    // The land-type list cannot be created: the save fails instead of
    // writing a mask that weighs every land type 1.
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "MaskInfo"));
    // This item already occupies the name that SaveVar needs for its own list, which makes the
    // creation inside SaveVar fail.
    ASSERT_TRUE(root.GetList()->Create(VarID_varlist, "LandTypeParams"));
    Mark();
    EXPECT_FALSE(m.SaveVar(&root));
    EXPECT_TRUE(SinceHas("CMaskGen::SaveVar error:\r\n - cannot create land type params"));

    // An empty name has no target. The other two climb out of the masks folder:
    // "sub/../../up.mask.xml" goes down one level and up two, so both would end at up.mask.xml
    // beside the folder.
    for (const char* name : {"", "../up.mask.xml", "sub/../../up.mask.xml"})
    {
        SCOPED_TRACE(name);
        m.Name = name;
        Mark();
        EXPECT_FALSE(m.SaveFile());
        EXPECT_TRUE(SinceHas("CMaskGen::SaveFile error:\r\n - invalid file name"));
    }
    EXPECT_FALSE(fs::exists(Res / "up.mask.xml"));
    EXPECT_FALSE(m.SaveFileAs(""));
    EXPECT_TRUE(SinceHas("CMaskGen::SaveFileAs error:\r\n - call to SaveFile failed for file ''"));
}

// The target starts with three entries and the source has two. Appending would give five and
// overwriting by position would leave "Oldest" behind; only a replaced list passes.
TEST_F(MaskGenTest, CopiesReplaceTheLandTypeListAndTheFactoryCopiesDeep)
{
    CMaskGen a;
    Fill(a);
    a.Name = "a.mask.xml";
    CMaskGen b;
    Add(b, "Old", "", 1.0f, 0);
    Add(b, "Older", "", 1.0f, 0);
    Add(b, "Oldest", "", 1.0f, 0);
    ASSERT_TRUE(a.CopyTo(&b));
    EXPECT_EQ(b.Name, "a.mask.xml");
    ExpectSame(b, a);

    Mark();
    EXPECT_FALSE(a.CopyTo(nullptr));
    EXPECT_EQ(Since(), std::vector<std::string>{"CMaskGen::CopyTo error:\r\n - invalid handle"});

    // Type 344 is registered with the application's records.
    CVar v;
    ASSERT_TRUE(v.Create(VarID_maskgen, "m"));
    ASSERT_TRUE(a.CopyTo(static_cast<CMaskGen*>(v.GetDataPtr())));
    CVar w;
    // This copy goes through the variable, and so through the functions registered for the type,
    // not through a direct call of CMaskGen::CopyTo.
    ASSERT_TRUE(v.CopyTo(&w));
    auto* pCopy = static_cast<CMaskGen*>(w.GetDataPtr());
    ASSERT_NE(pCopy, nullptr);
    ExpectSame(*pCopy, a);
    // Equal contents are not enough: the copy needs a list object of its own, or an edit of one
    // mask would change the other.
    EXPECT_NE(pCopy->GetLandTypeParams(), a.GetLandTypeParams());
}

TEST_F(MaskGenTest, EditUIOpensTheProgramsEditorOrReportsItsAbsence)
{
    CMaskGen m;
    EXPECT_FALSE(m.EditUI());
    EXPECT_TRUE(HasError("CMaskGen::EditUI error:\r\n - mask editor is not available"));
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    EXPECT_TRUE(m.EditUI());
    // The shell is a local object, so it must be uninstalled before the test ends or the program
    // would keep a pointer to a destroyed shell.
    InstallAppShell(nullptr);
    EXPECT_EQ(shell.Masks, std::vector<CMaskGen*>{&m});
}

// Two results are kept apart here: the function's return value says whether the call had usable
// arguments, and the "rval" variable says whether the mask loaded.
TEST_F(MaskGenTest, RegisteredLoadFileReadsIntoTheHandledMask)
{
    const fs::path file = Masks() / "fn.mask.xml";
    WriteEdited(file, [](CVarList&) {});
    CVar mask;
    ASSERT_TRUE(mask.Create(VarID_maskgen, "m"));
    CVar number;
    ASSERT_TRUE(number.Create(VarID_float, "f"));

    const auto call = [&](CVar* pHandle, const std::string& name, bool& rval)
    {
        CVar args;
        EXPECT_TRUE(args.Create(VarID_varlist, "args"));
        // AddValue gets the address of the pointer, so a null handle is still passed as an
        // argument whose value is null, which the last call relies on.
        EXPECT_TRUE(args.GetList()->AddValue(VarID_hvar, "hMaskGen", &pHandle));
        EXPECT_TRUE(args.GetList()->AddValue(VarID_string, "FileName", &name));
        CVar r;
        EXPECT_TRUE(r.Create(VarID_bool, "rval"));
        const bool ok = qelfunc_classes_MaskGen_LoadFile(&r, &args);
        // Copied out even when the call failed; callers look at it only after a call that worked.
        r.GetValue(&rval);
        return ok;
    };
    bool rval = false;
    EXPECT_TRUE(call(&mask, file.string(), rval));
    EXPECT_TRUE(rval);
    EXPECT_FLOAT_EQ(static_cast<CMaskGen*>(mask.GetDataPtr())->AltRange.Min, 10.0f);
    // A file that does not load: the call works, its result is false.
    EXPECT_TRUE(call(&mask, (Masks() / "none.mask.xml").string(), rval));
    EXPECT_FALSE(rval);

    Mark();
    // A handle to a float variable and a null handle fail the call itself, each with its own
    // report. The first names the type that was found.
    EXPECT_FALSE(call(&number, file.string(), rval));
    EXPECT_FALSE(call(nullptr, file.string(), rval));
    EXPECT_EQ(Since(),
              (std::vector<std::string>{
                  "qelfunc_classes_MaskGen_LoadFile error:\r\n - cannot get mask generator (type float/9 "
                  "encountered)",
                  "qelfunc_classes_MaskGen_LoadFile error:\r\n - invalid mask handle"}));
}
} // namespace
