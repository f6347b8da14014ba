/*
 * Checks how typed records, such as buffers, selectors, water bodies and format descriptions, are
 * stored as XML elements with named members. One builder fills a list with a sample of each kind;
 * its text is compared with a stored file, read back and written again. Other tests cover members
 * left out when unset, buffer sizes that do not agree with their data, members in free order and
 * awkward characters in string members. Two templates reach the records inside a list, and their
 * type argument has to match the type id passed with it.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "support/ErrorRecorder.h"
#include "support/XmlTestTypes.h"
#include "vars/CBufferWrap.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/M4TRxml.h"

using m4tr::test::ErrorRecorder;
namespace fs = std::filesystem;

namespace
{
const std::string kRecordsDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
// Exactly 3 items of 4 bytes, the shape given to the buffer in BuildFixture. Changing the length
// means changing that Init call and the stored file too.
const unsigned char kBytes[12] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xFF};

// Reads in binary mode, so the CR LF line ends of the stored file take part in the comparison. If
// the file cannot be opened the result is empty, and the comparison in the test fails.
std::string Fixture(const char* name)
{
    std::ifstream in(fs::path(M4TR_TEST_DATA_DIR) / "xml" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The list owns the record and the caller fills it through the pointer. The cast from void* is
// unchecked, so T must be the class that id stands for. EXPECT is used because a function
// returning a value cannot hold an ASSERT.
template <typename T> T* AddData(CVarList& list, VarID id, const char* name)
{
    void* pData = nullptr;
    EXPECT_TRUE(list.CreateData(id, name, &pData)) << name;
    return static_cast<T*>(pData);
}

// The reference points into the list and ends with it, so the list must outlive each use. As in
// AddData, T and id have to agree, since nothing checks the cast.
template <typename T> const T& DataOf(const CVarList& list, const char* name, VarID id)
{
    void* pData = nullptr;
    EXPECT_TRUE(list.GetItemDataA(name, id, &pData)) << name;
    return *static_cast<const T*>(pData);
}

// Every kind of element the files carry.
void BuildFixture(CVar& root)
{
    // The function returns void because ASSERT needs that, so the tree is handed back through the
    // parameter.
    ASSERT_TRUE(root.Create(VarID_varlist, "Fixture"));
    CVarList& list = *root.GetList();
    const int32_t i = -42;
    // Above 2147483647, the largest int32_t, so it would come back wrong if written or read as
    // signed. The float below is not exact in binary, so it tests whether enough digits are
    // written.
    const uint32_t u = 4000000000u;
    const float f = 0.1f;
    const std::string text = "line 1\r\nline\t2 caf\xC3\xA9";
    ASSERT_TRUE(list.SetItemValueA("Int", VarID_int, &i));
    ASSERT_TRUE(list.SetItemValueA("UInt", VarID_uint, &u));
    ASSERT_TRUE(list.SetItemValueA("Float", VarID_float, &f));
    ASSERT_TRUE(list.SetItemValueA("Text", VarID_string, &text));
    // Creates both lists at once: "Outer", which is compared below under that name, and "Empty"
    // inside it.
    ASSERT_TRUE(list.CreateEx(VarID_varlist, "Outer.Empty"));

    auto* buf = AddData<CBufferWrap>(list, VarID_buffer, "Buffer");
    // Must come before the copy: it gives the buffer its 3 x 4 bytes, which kBytes fills exactly.
    ASSERT_TRUE(buf->Init(3, 4));
    std::memcpy(buf->GetPtr(), kBytes, sizeof kBytes);

    auto* cs = AddData<CComboSelector>(list, VarID_combosel, "Choice");
    // Selects "green", option 1, and the next call adds option 2. With CS_MULTISELECT both stay
    // selected, and the later one becomes the current selection, as the test on the read copy
    // checks.
    ASSERT_TRUE(cs->InitCS("red|green|blue", "green", "Colour", CComboSelector::CS_MULTISELECT));
    ASSERT_TRUE(cs->SetSelI(2, true));

    auto* wb = AddData<CWaterBody>(list, VarID_WaterBody, "Lake");
    wb->WaterID = 3;
    wb->Name = "Lake 1";
    wb->Type = 2;
    wb->WaterLevel = 12.5f;
    // Does not fit in 32 bits, so this member needs the int64 element.
    wb->nPixels = 123456789012LL;
    wb->xCoord = 10;
    wb->yCoord = 20;

    auto* cfg = AddData<CFileConfig>(list, VarID_FileConfig, "Format");
    cfg->FullName = "Height field";
    cfg->FileExt = "hff";
    // The "&" makes sure that members of a record are escaped like plain strings.
    cfg->InfoStr = "Tiles & maps";
    cfg->Default = true;
    cfg->IsActive = true; // not stored
    cfg->IsPluginFormat = true;
    cfg->PluginName = "M4TRio_HFF";
    const int32_t level = 6;
    const std::string mode = "fast";
    ASSERT_TRUE(cfg->SetOptionValue("Compression", VarID_int, &level));
    // The dotted name is a path, so the options hold a nested list and not just flat values.
    ASSERT_TRUE(cfg->SetOptionValue("Tiles.Mode", VarID_string, &mode));

    auto* sel = AddData<CFileSelector>(list, VarID_filesel, "Source");
    sel->FileName = "maps/a.hff";
    sel->FilterStr = "HFF files (*.hff)|*.hff|";
    sel->DefaultExt = "hff";
    sel->DefaultDir = "/data";
    sel->IsOpenDlg = false;

    AddData<CDirSelector>(list, VarID_dirsel, "Folder")->Path = "/data/out";
}

class M4TRxmlRecords : public ::testing::Test
{
  protected:
    void SetUp() override { m4tr::test::EnsureXmlTypes(); }
    ErrorRecorder m_Errors;
};
} // namespace

TEST_F(M4TRxmlRecords, FixtureRoundTripIsByteExact)
{
    CVar root;
    BuildFixture(root);
    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&root, text));
    // Compares with a file kept on disk, not with text made in the same run. A change of the
    // format shows here even when writer and reader change together.
    EXPECT_EQ(text, Fixture("roundtrip.xml"));

    CVarList read;
    // Reads the stored file again instead of the text just written, so the reader is tested by
    // itself even if the writer's check above has failed.
    ASSERT_TRUE(M4TRxml_ReadString(Fixture("roundtrip.xml"), &read));
    CVar* pBack = nullptr;
    ASSERT_TRUE(read.GetItemI(0, &pBack));
    ASSERT_EQ(pBack->GetName(), "Fixture");
    const CVarList& src = *root.GetList();
    const CVarList& back = *pBack->GetList();
    // The loop and the lookups below go by name and would not notice an additional item; the count
    // does.
    ASSERT_EQ(back.nItems(), src.nItems());

    // The types that compare do so item by item.
    for (const char* name : {"Int", "UInt", "Float", "Text", "Outer", "Choice", "Source", "Folder"})
    {
        // Buffer, Lake and Format are not in this loop; their members are checked one by one
        // further down.
        CVar *a = nullptr, *b = nullptr;
        ASSERT_TRUE(src.GetItemA(name, &a));
        ASSERT_TRUE(back.GetItemA(name, &b));
        EXPECT_TRUE(a->IsSameAs(*b)) << name;
    }
    // The others field by field.
    const auto& buf = DataOf<CBufferWrap>(back, "Buffer", VarID_buffer);
    // The sizes are asserted first because memcmp reads 12 bytes from the buffer, which must
    // therefore hold that many.
    ASSERT_EQ(buf.nItems(), 3);
    ASSERT_EQ(buf.ItemSize(), 4);
    EXPECT_EQ(std::memcmp(buf.GetPtr(), kBytes, sizeof kBytes), 0);
    const auto& cs = DataOf<CComboSelector>(back, "Choice", VarID_combosel);
    EXPECT_TRUE(cs.IsMultiSelect());
    EXPECT_EQ(cs.GetCurSelI(), 2);
    EXPECT_FALSE(cs.GetSelI(0));
    EXPECT_TRUE(cs.GetSelI(1));
    EXPECT_TRUE(cs.GetSelI(2));
    // The title "Colour" is not stored, so it is empty after reading. The comparison in the loop
    // above passes all the same, so it does not take the title into account.
    EXPECT_EQ(cs.GetTitle(), "");
    const auto& wb = DataOf<CWaterBody>(back, "Lake", VarID_WaterBody);
    EXPECT_EQ(wb.Name, "Lake 1");
    EXPECT_EQ(wb.WaterID, 3);
    EXPECT_EQ(wb.Type, 2);
    // Exact comparison works because 12.5 has an exact binary form and the text carries all its
    // digits.
    EXPECT_EQ(wb.WaterLevel, 12.5f);
    EXPECT_EQ(wb.nPixels, 123456789012LL);
    EXPECT_EQ(wb.yCoord, 20);
    const auto& cfg = DataOf<CFileConfig>(back, "Format", VarID_FileConfig);
    EXPECT_TRUE(cfg.IsSameAs(&DataOf<CFileConfig>(src, "Format", VarID_FileConfig)));
    EXPECT_EQ(cfg.FullName, "Height field");
    EXPECT_EQ(cfg.InfoStr, "Tiles & maps");
    EXPECT_TRUE(cfg.Default);
    // Was true in the source record. The comparison above accepts this difference, so it alone
    // would not show whether the flag is stored.
    EXPECT_FALSE(cfg.IsActive);
    EXPECT_TRUE(cfg.IsPluginFormat);
    EXPECT_EQ(cfg.PluginName, "M4TRio_HFF");

    // And the whole of it writes back to the same bytes.
    std::string again;
    ASSERT_TRUE(M4TRxml_WriteString(pBack, again));
    EXPECT_EQ(again, text);
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(M4TRxmlRecords, OptionalMembersAreLeftOut)
{
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "L"));
    // Init is not called, so both sizes are 0 and no hexadecimal data is written.
    AddData<CBufferWrap>(*root.GetList(), VarID_buffer, "Empty");
    AddData<CWaterBody>(*root.GetList(), VarID_WaterBody, "Nameless");
    auto* cs = AddData<CComboSelector>(*root.GetList(), VarID_combosel, "Single");
    // Without the multi-select flag and a title, only the options and the selection are written.
    ASSERT_TRUE(cs->InitCS("a|b", "b", "", 0));
    AddData<CFileConfig>(*root.GetList(), VarID_FileConfig, "Plain");
    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&root, text));
    // Shows what stands for an unset record: the buffer has no HexData, the water body no Name and
    // the format no PluginName, while empty FileExt and InfoStr are written as empty elements.
    // Zero numbers are written too, the float with six decimals.
    EXPECT_EQ(text, kRecordsDecl + "<varlist name=\"L\">\r\n"
                            "\t<buffer name=\"Empty\">\r\n"
                            "\t\t<int name=\"nItems\">0</int>\r\n"
                            "\t\t<int name=\"ItemSize\">0</int>\r\n"
                            "\t</buffer>\r\n"
                            "\t<WaterBody name=\"Nameless\">\r\n"
                            "\t\t<int name=\"WaterID\">0</int>\r\n"
                            "\t\t<int name=\"Type\">0</int>\r\n"
                            "\t\t<float name=\"WaterLevel\">0.000000</float>\r\n"
                            "\t\t<int64 name=\"nPixels\">0</int64>\r\n"
                            "\t\t<int name=\"xCoord\">0</int>\r\n"
                            "\t\t<int name=\"yCoord\">0</int>\r\n"
                            "\t</WaterBody>\r\n"
                            "\t<combosel name=\"Single\">\r\n"
                            "\t\t<string name=\"Options\">a|b</string>\r\n"
                            "\t\t<string name=\"Selection\">b</string>\r\n"
                            "\t</combosel>\r\n"
                            "\t<FileConfig name=\"Plain\">\r\n"
                            "\t\t<string name=\"FullName\">Unknown format</string>\r\n"
                            "\t\t<string name=\"FileExt\"></string>\r\n"
                            "\t\t<string name=\"InfoStr\"></string>\r\n"
                            "\t\t<bool name=\"Default\">false</bool>\r\n"
                            "\t\t<int name=\"Flags\">63</int>\r\n"
                            "\t</FileConfig>\r\n"
                            "</varlist>\r\n");
    CVarList read;
    ASSERT_TRUE(M4TRxml_ReadString(text, &read));
    std::string again;
    CVar* pBack = nullptr;
    ASSERT_TRUE(read.GetItemI(0, &pBack));
    // Members left out must read back as the same defaults, or this second text would differ from
    // the first.
    ASSERT_TRUE(M4TRxml_WriteString(pBack, again));
    EXPECT_EQ(again, text);
}

TEST_F(M4TRxmlRecords, BufferSizesFromTheFileAreChecked)
{
    // Wraps members in one buffer element, so each case states only the members that matter to it.
    const auto buffer = [](const std::string& members)
    { return kRecordsDecl + "<buffer name=\"b\">\r\n" + members + "</buffer>\r\n"; };
    // In the first case 3 x 4 asks for 12 bytes, 24 hexadecimal digits, but "0011" gives only 2
    // bytes. The second case has sizes that need data and none is there. The third has the right
    // number of digits, but they are not hexadecimal.
    const struct
    {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"size mismatch",
         buffer("<int name=\"nItems\">3</int><int name=\"ItemSize\">4</int><string "
                "name=\"HexData\">0011</string>"),
         "M4TRxml_ReadData_Class error:\r\n - size mis-match in buffer load"},
        {"no data", buffer("<int name=\"nItems\">1</int><int name=\"ItemSize\">1</int>"),
         "M4TRxml_ReadData_Class error:\r\n - buffer data not found"},
        {"not hexadecimal",
         buffer("<int name=\"nItems\">1</int><int name=\"ItemSize\">1</int><string "
                "name=\"HexData\">GG</string>"),
         "M4TRxml_ReadData_Class error:\r\n - HexToBin failed"},
        // 65536 x 65536 overflows 32 bits to 0; in 64 bits it is far too large.
        {"product beyond the cap",
         buffer("<int name=\"nItems\">65536</int><int name=\"ItemSize\">65536</int><string "
                "name=\"HexData\">00</string>"),
         "M4TRxml_ReadData_Class error:\r\n - buffer size out of range (65536 x 65536)"},
    };
    for (const auto& c : cases)
    {
        // Clears the texts of the case before, so Saw can match only what this one reports.
        m_Errors.Clear();
        CVarList list;
        EXPECT_FALSE(M4TRxml_ReadString(c.text, &list)) << c.what;
        EXPECT_TRUE(m_Errors.Saw(c.expected)) << c.what;
    }

    // A buffer of no items reads back empty.
    CVarList list;
    // No HexData is needed here although ItemSize is 4, because 0 x 4 asks for no bytes; the 1 x 1
    // case above is refused for the same absence.
    ASSERT_TRUE(
        M4TRxml_ReadString(buffer("<int name=\"nItems\">0</int><int name=\"ItemSize\">4</int>"), &list));
    EXPECT_EQ(DataOf<CBufferWrap>(list, "b", VarID_buffer).nItems(), 0);
}

TEST_F(M4TRxmlRecords, MembersInAnyOrderAndUnknownOnesIgnored)
{
    CVarList list;
    // The end tag is written "FileSel" while the start tag is "filesel", and the read must still
    // succeed. The unknown member lies between two known ones, so the reader has to go on after
    // it.
    ASSERT_TRUE(M4TRxml_ReadString(kRecordsDecl + "<filesel name=\"f\">\r\n"
                                           "\t<bool name=\"IsOpenDlg\">false</bool>\r\n"
                                           "\t<string name=\"Unknown\">x</string>\r\n"
                                           "\t<string name=\"FileName\">a.txt</string>\r\n"
                                           "</FileSel>\r\n",
                                   &list));
    const auto& sel = DataOf<CFileSelector>(list, "f", VarID_filesel);
    EXPECT_EQ(sel.FileName, "a.txt");
    EXPECT_FALSE(sel.IsOpenDlg);
    // The text holds no FilterStr, so the field keeps the default of a new record.
    EXPECT_EQ(sel.FilterStr, "All files (*.*)|*.*|");

    // A member of another type is reported and leaves its field alone.
    m_Errors.Clear();
    // A member of the wrong type does not fail the read: the call returns true, the path stays
    // empty and one report is made.
    ASSERT_TRUE(
        M4TRxml_ReadString(kRecordsDecl + "<dirsel name=\"d\"><int name=\"Path\">5</int></dirsel>\r\n", &list));
    EXPECT_EQ(DataOf<CDirSelector>(list, "d", VarID_dirsel).Path, "");
    EXPECT_EQ(m_Errors.Count(), 1u);
}

// Every string member of every record kind reads back as it was held, line
// breaks and control characters included.
TEST_F(M4TRxmlRecords, StringMembersReadBackExactlyAsHeld)
{
    // Each text is put in all the string members of all the records, so a member that is escaped
    // or trimmed differently from the others shows up. The blanks at both ends of the last text
    // must not be cut off.
    const std::string tricky[] = {
        "a&b &amp; c",                      // markup and an entity-like text
        "line\nfeed",                       // a lone line feed
        "cr lf\r\nand lone\rcr",            // both other line breaks
        std::string("bell\x07 esc\x1b") + "\x01", // control characters
        "tab\there",
        "<br/> &lt;br/&gt; </string> \"q\" 'a'", // the file's own markup
        "caf\xC3\xA9 \xE2\x82\xAC",         // UTF-8
        "  blanks around  ",
    };
    for (const std::string& text : tricky)
    {
        SCOPED_TRACE(text);
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "L"));
        CVarList& list = *root.GetList();
        auto* sel = AddData<CFileSelector>(list, VarID_filesel, "Sel");
        // The same text goes into all four members. They are checked one by one after reading, so
        // a failure names the member.
        sel->FileName = sel->FilterStr = sel->DefaultExt = sel->DefaultDir = text;
        AddData<CDirSelector>(list, VarID_dirsel, "Dir")->Path = text;
        auto* cfg = AddData<CFileConfig>(list, VarID_FileConfig, "Cfg");
        cfg->FullName = cfg->FileExt = cfg->InfoStr = text;
        cfg->IsPluginFormat = true;
        cfg->PluginName = text;
        auto* cs = AddData<CComboSelector>(list, VarID_combosel, "Combo");
        // "|" separates the options, and none of the texts holds one, so there are exactly two.
        // The text is given as the selection too, which tests it in both members.
        ASSERT_TRUE(cs->InitCS(("first|" + text).c_str(), text.c_str(), "", 0));
        AddData<CWaterBody>(list, VarID_WaterBody, "Water")->Name = text;

        std::string written;
        ASSERT_TRUE(M4TRxml_WriteString(&root, written));
        CVarList read;
        ASSERT_TRUE(M4TRxml_ReadString(written, &read));
        CVar* pBack = nullptr;
        ASSERT_TRUE(read.GetItemI(0, &pBack));
        const CVarList& back = *pBack->GetList();
        const auto& bs = DataOf<CFileSelector>(back, "Sel", VarID_filesel);
        EXPECT_EQ(bs.FileName, text);
        EXPECT_EQ(bs.FilterStr, text);
        EXPECT_EQ(bs.DefaultExt, text);
        EXPECT_EQ(bs.DefaultDir, text);
        EXPECT_EQ(DataOf<CDirSelector>(back, "Dir", VarID_dirsel).Path, text);
        const auto& bc = DataOf<CFileConfig>(back, "Cfg", VarID_FileConfig);
        EXPECT_EQ(bc.FullName, text);
        EXPECT_EQ(bc.FileExt, text);
        EXPECT_EQ(bc.InfoStr, text);
        EXPECT_EQ(bc.PluginName, text);
        const auto& bcs = DataOf<CComboSelector>(back, "Combo", VarID_combosel);
        std::string option, current;
        // Asserted before option 1 is asked for, because that index exists only when the option
        // string was split in two.
        ASSERT_EQ(bcs.nOptions(), 2);
        EXPECT_TRUE(bcs.GetOption(1, option));
        EXPECT_EQ(option, text);
        EXPECT_TRUE(bcs.GetCurSelA(current));
        EXPECT_EQ(current, text);
        EXPECT_EQ(DataOf<CWaterBody>(back, "Water", VarID_WaterBody).Name, text);
        // Reading must be silent as well as exact: a character that was restored but reported
        // would fail here.
        EXPECT_EQ(m_Errors.Count(), 0u);
    }

    // Files of earlier versions wrote a line break as "<br/>" there too; it
    // still reads as a CR LF line break.
    CVarList old;
    // Here "<br/>" stands unescaped inside a record member, unlike the literal one in the table
    // above, which must come back as text.
    ASSERT_TRUE(M4TRxml_ReadString(
        kRecordsDecl + "<dirsel name=\"d\">\r\n\t<string name=\"Path\">a<br/>b</string>\r\n</dirsel>\r\n", &old));
    EXPECT_EQ(DataOf<CDirSelector>(old, "d", VarID_dirsel).Path, "a\r\nb");
}
