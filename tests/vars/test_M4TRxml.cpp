/*
 * Tests the XML reader and writer of variables by turning CVar trees into text, reading that text
 * back and comparing both trees. Some tests go through strings, others through files in a
 * temporary folder, where a failed or killed write must leave earlier content whole. The shared
 * fixture holds one list that receives what is read and one recorder that gathers error texts, so
 * a test clears the recorder when it needs the reports of a single step. Refusals are checked
 * twice, by the returned false and by the exact text recorded. A table of awkward byte strings
 * feeds two tests: one writes each text by itself, the other puts those usable as names into one
 * list.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "base/ValueTypes.h"
#include "support/ErrorRecorder.h"
#include "support/KilledSaves.h"
#include "support/WaitingFifo.h"
#include "support/XmlTestTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"

using m4tr::test::ErrorRecorder;
namespace fs = std::filesystem;

namespace
{
// The writer starts its output with exactly these bytes, CR LF included, so expected texts are
// built on this constant. Many input texts for the reader start with it too.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Binary mode and the stream buffer iterators keep CR LF, blanks and NUL bytes as they are on
// disk, which byte comparisons need. A file that cannot be opened gives an empty string, not a
// failure.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. Empty bytes still create the file, which is how the zero-length
// case is made.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// GoogleTest builds a new object of this class for each test, so recorded errors and read items do
// not carry over from one test to the next.
class M4TRxml : public ::testing::Test
{
  protected:
    void SetUp() override { m4tr::test::EnsureXmlTypes(); }

    // Reads text and returns the root item (null on failure).
    CVar* Read(const std::string& text)
    {
        // Empties the list first, so item 0 below can only come from this text. An item returned
        // by an earlier call must not be used after this point.
        m_List.DeleteAll();
        CVar* pRoot = nullptr;
        // The root element of the text becomes item 0 of the list. A refused text and an accepted
        // one that left no item both end in null, so callers check the pointer before using it.
        if (!M4TRxml_ReadString(text, &m_List) || !m_List.GetItemI(0, &pRoot))
            return nullptr;
        return pRoot;
    }

    // Collects what the reader and writer report while the test runs. Tests use it in two ways:
    // Count() for silence on good input, Saw() for one given text among possibly several.
    ErrorRecorder m_Errors;
    CVarList m_List;
};

// Uses EXPECT because the ASSERT macros need a function that returns void. A failed lookup
// therefore marks the test as failed, names the path and lets the caller go on with what s holds.
std::string StringValue(const CVarList& list, const char* path)
{
    std::string s;
    EXPECT_TRUE(list.GetItemValueA(path, VarID_string, &s)) << path;
    return s;
}
} // namespace

TEST_F(M4TRxml, ReaderAcceptsWhatTheWriterCouldHaveWrittenAndMore)
{
    // Each text departs in its own way from what the writer makes, yet all stand for the same
    // item, an int named "a" holding 1. One set of checks thus serves the whole table. In the last
    // case "<!-->" counts as a complete comment: its closing mark shares the dashes of the opening
    // one, which leaves "1" as the value.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + kDecl + "<int name=\"a\">1</int>\r\n"},
        {"comment before the declaration", "<!-- made by hand -->\n" + kDecl + "<int name=\"a\">1</int>\n"},
        {"UTF-8 in capitals", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<int name=\"a\">1</int>\n"},
        {"no encoding", "<?xml version=\"1.0\"?>\n<int name=\"a\">1</int>\n"},
        {"standalone attribute", "<?xml version=\"1.0\" standalone=\"yes\"?>\n<int name=\"a\">1</int>\n"},
        {"blanks around an int", kDecl + "<int name=\"a\"> 1 </int>\r\n"},
        {"comment inside the value", kDecl + "<int name=\"a\">1<!-- one --></int>\r\n"},
        {"'<!--' followed at once by '>'", kDecl + "<int name=\"a\"><!-->1</int>\r\n"},
    };
    for (const auto& c : cases)
    {
        // Read empties the list at each turn, so a refused text cannot pass on the item of the
        // case before.
        CVar* pRoot = Read(c.text);
        ASSERT_NE(pRoot, nullptr) << c.what;
        EXPECT_EQ(pRoot->GetName(), "a") << c.what;
        int32_t value = 0;
        ASSERT_TRUE(pRoot->GetValue2(VarID_int, &value)) << c.what;
        EXPECT_EQ(value, 1) << c.what;
    }
    // Nothing clears the recorder inside the loop, so this one count covers all the cases:
    // accepting a text with a warning would fail here too.
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(M4TRxml, ReaderRefusesWithItsTexts)
{
    // The texts fail at different stages: the declaration, the type tag, the value, the end tag or
    // the list as a whole. The prefix of the expected text names the function that reported it, so
    // a case also fails when the refusal comes from another stage.
    const struct
    {
        const char* what;
        std::string text;
        // Compared as a whole text, with the CR LF and the " - " between the reporting function
        // and the reason.
        const char* expected; // one of the texts reported
    } cases[] = {
        {"version 1.1", "<?xml version=\"1.1\"?>\n<int>1</int>\n",
         "M4TRxml_ReadFile error:\r\n - unsupported XML version (\"1.1\")"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<int>1</int>\n",
         "M4TRxml_ReadFile error:\r\n - unsupported XML encoding (\"latin1\")"},
        {"single quotes", "<?xml version='1.0'?>\n<int>1</int>\n",
         "M4TRxml_ReadDecl error:\r\n - invalid XML version declaration (starting \" not found)"},
        {"no declaration", "<int>1</int>\n", "M4TRxml_ReadDecl warning:\r\n - XML declaration not found"},
        {"declaration not closed", "<?xml version=\"1.0\"\n<int>1</int>\n",
         "M4TRxml_ReadDecl error:\r\n - '<?xml' declaration not closed"},
        {"unclosed comment", kDecl + "<int>1</int><!-- trailing\r\n",
         "M4TRxml_ReadFile error:\r\n - comment not closed (parsing error)"},
        {"duplicate member names",
         kDecl + "<varlist name=\"L\">\r\n\t<int name=\"a\">1</int>\r\n\t<int "
                 "name=\"a\">2</int>\r\n</varlist>\r\n",
         "M4TRxml_ReadVar error:\r\n - call to CVarList::Create failed"},
        {"unknown type tag", kDecl + "<integer name=\"a\">1</integer>\r\n",
         "M4TRxml_ReadVar error:\r\n - invalid or unrecognised data type"},
        {"type name in other letter case", kDecl + "<VARLIST></VARLIST>\r\n",
         "M4TRxml_ReadVar error:\r\n - invalid or unrecognised data type"},
        {"bool with a leading blank", kDecl + "<bool name=\"b\"> true</bool>\r\n",
         "M4TRxml_ReadData_StdType error:\r\n - Error interpreting data"},
        {"end tag differing in case", kDecl + "<int name=\"a\">1</INT>\r\n",
         "M4TRxml_ReadData_StdType error:\r\n - Close tag not found"},
        {"type the files do not carry", kDecl + "<rect32 name=\"r\">1</rect32>\r\n",
         "M4TRxml_ReadData error:\r\n - unsupported data type (rect32/12)"},
        {"list not closed", kDecl + "<varlist name=\"L\">\r\n\t<int name=\"a\">1</int>\r\n",
         "M4TRxml_ReadData_Class error:\r\n - Tag not closed"},
        {"name attribute without '='", kDecl + "<int name \"a\">1</int>\r\n",
         "M4TRxml_ReadDecl error:\r\n - invalid XML tag, assignment operator missing for name attribute"},
    };
    for (const auto& c : cases)
    {
        // Without this, a text recorded for an earlier case could satisfy Saw for a later one. Two
        // cases expect the same "unrecognised data type" text, so a stale entry would go
        // unnoticed.
        m_Errors.Clear();
        m_List.DeleteAll();
        // The case without a declaration is reported as a warning, but the read must return false
        // for it just as for the errors.
        EXPECT_FALSE(M4TRxml_ReadString(c.text, &m_List)) << c.what;
        EXPECT_TRUE(m_Errors.Saw(c.expected)) << c.what;
    }
}

TEST_F(M4TRxml, ReadFileRefusesZeroLengthMissingFilesFoldersAndFifos)
{
    // Gives this test a root folder of its own to build paths in.
    m4tr::test::TempEnv env;
    const fs::path empty = env.Root() / "empty.xml";
    // Creates a file that exists but holds no bytes, as opposed to the path below that was never
    // created.
    WriteBytes(empty, "");
    EXPECT_FALSE(M4TRxml_ReadFile(empty.c_str(), &m_List, 0));
    EXPECT_FALSE(M4TRxml_ReadFile((env.Root() / "missing.xml").c_str(), &m_List, 0));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_ReadFile error:\r\n - cannot open file '" +
                             (env.Root() / "missing.xml").string() + "' for reading"));
    // An empty name has its own text, different from the "cannot open" one, so the caller can tell
    // a name never given from a file that is not there.
    EXPECT_FALSE(M4TRxml_ReadFile("", &m_List, 0));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_ReadFile error:\r\n - filename string is zero-length"));
    // The folder carries a name that could be a file's, so the refusal has to come from what the
    // path is, not from how it is spelled.
    const fs::path folder = env.Root() / "dir.proj";
    fs::create_directories(folder);
    EXPECT_FALSE(M4TRxml_ReadFile(folder.c_str(), &m_List, 0));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_ReadFile error:\r\n - '" + folder.string() + "' is a folder, not a regular file"));
    // A FIFO is refused without waiting for a writer.
    m4tr::test::WaitingFifo fifo(env.Root() / "pipe.proj");
    // Stops here if the pipe could not be made; the read would then meet a path of another kind
    // and report a different text.
    ASSERT_TRUE(fifo.Made());
    EXPECT_FALSE(M4TRxml_ReadFile(fifo.Path().c_str(), &m_List, 0));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_ReadFile error:\r\n - '" + fifo.Path().string() + "' is a FIFO, not a regular file"));
    // None of the refused reads above may leave a partly read item behind in the list they were
    // given.
    EXPECT_EQ(m_List.nItems(), 0);
}

TEST_F(M4TRxml, PlainValuesAndListsAreWrittenInTheGrammar)
{
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "Root"));
    CVarList& list = *root.GetList();
    // The three values cover a sign, a fraction that binary floating point holds exactly, and a
    // type with several numbers, written as "255, 128, 0".
    const int32_t i = -5;
    const float f = 0.25f;
    const colour c{255, 128, 0};
    ASSERT_TRUE(list.SetItemValueA("i", VarID_int, &i));
    ASSERT_TRUE(list.SetItemValueA("f", VarID_float, &f));
    ASSERT_TRUE(list.SetItemValueA("c", VarID_colour, &c));
    // CreateEx splits the name at the dot: the expected text shows a list "A" with a list "Empty"
    // inside it, not one item named "A.Empty".
    ASSERT_TRUE(list.CreateEx(VarID_varlist, "A.Empty"));
    // An item created with a null name stays nameless, so its element is written without a name
    // attribute.
    ASSERT_TRUE(list.Create(VarID_void, nullptr));

    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&root, text));
    // The whole text is compared, so indentation counts as part of the format: one tab for each
    // level and CR LF after each element. An empty list keeps its end tag on the same line, with
    // the indent of that tag between the two, hence the two tabs inside "Empty".
    EXPECT_EQ(text, kDecl + "<varlist name=\"Root\">\r\n"
                            "\t<int name=\"i\">-5</int>\r\n"
                            "\t<float name=\"f\">0.25</float>\r\n"
                            "\t<colour name=\"c\">255, 128, 0</colour>\r\n"
                            "\t<varlist name=\"A\">\r\n"
                            "\t\t<varlist name=\"Empty\">\t\t</varlist>\r\n"
                            "\t</varlist>\r\n"
                            "\t<void></void>\r\n"
                            "</varlist>\r\n");

    CVar* pBack = Read(text);
    ASSERT_NE(pBack, nullptr);
    // Equal text alone would not show that types and nesting survive, so the tree that was read is
    // compared with the one that was written.
    EXPECT_TRUE(pBack->IsSameAs(root));
    CVar* pVoid = nullptr;
    // The void item is number 4: i, f, c and A take 0 to 3, and "Empty" is not counted because it
    // belongs to A.
    ASSERT_TRUE(pBack->GetList()->GetItemI(4, &pVoid));
    EXPECT_TRUE(pVoid->GetName().empty());
}

TEST_F(M4TRxml, ANameWithALineBreakKeepsItsTagReadable)
{
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "R"));
    const int one = 1;
    // The two names hold different kinds of line break, CR LF and a lone LF. They must come back
    // different, so the writer cannot turn both into one form.
    ASSERT_TRUE(root.GetList()->SetItemValueA("a\r\nb", VarID_int, &one));
    ASSERT_TRUE(root.GetList()->SetItemValueA("c\nd", VarID_int, &one));
    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&root, text));
    CVar* pBack = Read(text);
    // Streams the written text into the failure message, since a tag broken by its name is easiest
    // to see there.
    ASSERT_NE(pBack, nullptr) << text;
    std::string names[2];
    // Looks the items up by position, because the name is the very thing under test and cannot
    // serve as the key.
    ASSERT_TRUE(pBack->GetList()->GetItemNameI(0, names[0]));
    ASSERT_TRUE(pBack->GetList()->GetItemNameI(1, names[1]));
    EXPECT_EQ(names[0], "a\r\nb");
    EXPECT_EQ(names[1], "c\nd");
}

TEST_F(M4TRxml, TextIsEscapedSoThatAnyValueAndNameSurvive)
{
    CVar root;
    // The root's name holds a quote and the three markup characters, so it tests escaping inside
    // an attribute, while the values below test it between tags.
    ASSERT_TRUE(root.Create(VarID_varlist, "a\"b<&>"));
    CVarList& list = *root.GetList();
    const std::string values[] = {
        "ends </string> early",     // its own end tag
        "literal <br/> stays",      // not a line break
        "a & b &amp; c < d > e",    // markup characters and an entity-like text
        "x\r\ny\nz",                // line breaks
        "tab\there",                // a tab stays a tab
        "caf\xC3\xA9 \xE2\x82\xAC", // UTF-8 is kept as it is
        "",                         // empty
    };
    // Items are named s0 to s6 after their place in the table, so the loop further down finds each
    // one again from the same index.
    for (size_t k = 0; k < std::size(values); ++k)
        ASSERT_TRUE(list.SetItemValueA(("s" + std::to_string(k)).c_str(), VarID_string, &values[k]));

    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&root, text));
    // The round trip below would also pass if writer and reader shared a wrong escape, so the
    // written form is pinned here. A CR LF becomes "<br/>" and a lone LF becomes "&#10;", which
    // turns "x\r\ny\nz" into "x<br/>y&#10;z". A literal "<br/>" in a value is escaped, so the
    // reader can tell it from a line break.
    EXPECT_NE(text.find("<varlist name=\"a&quot;b&lt;&amp;&gt;\">"), std::string::npos);
    EXPECT_NE(text.find(">ends &lt;/string&gt; early<"), std::string::npos);
    EXPECT_NE(text.find(">literal &lt;br/&gt; stays<"), std::string::npos);
    EXPECT_NE(text.find(">x<br/>y&#10;z<"), std::string::npos);
    EXPECT_NE(text.find(">caf\xC3\xA9 \xE2\x82\xAC<"), std::string::npos);

    CVar* pBack = Read(text);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetName(), "a\"b<&>");
    const CVarList& back = *pBack->GetList();
    for (size_t k = 0; k < std::size(values); ++k)
    {
        // The seventh value is empty, so this also checks that an element with nothing between its
        // tags reads as an empty string.
        EXPECT_EQ(StringValue(back, ("s" + std::to_string(k)).c_str()), values[k]) << k;
    }
}

namespace
{
// Texts XML cannot hold as they stand: every one must come back byte for
// byte, as a name, a plain string and a class member, and be told apart from
// the others.
const struct
{
    // Goes into the trace of a failing case, since many of the texts cannot be printed legibly.
    const char* what;
    // A std::string and not a char pointer, because two entries hold NUL bytes. Those are built
    // with an explicit length: "a\0b" without the 3 would end after the first letter.
    std::string text;
} kRawTexts[] = {
    {"Latin-1 o umlaut", "H\xF6he"},
    {"Latin-1 u umlaut", "H\xFChe"},
    {"the question mark old files wrote", "H?he"},
    {"NUL", std::string("a\0b", 3)},
    {"NUL alone", std::string(1, '\0')},
    {"bell, escape, 0x01", "bell\x07 esc\x1B \x01"},
    {"0x1F and DEL", "\x1F\x7F"},
    {"lone LF", "a\nb"},
    {"lone CR", "a\rb"},
    {"CR LF", "a\r\nb"},
    {"LF CR", "a\n\rb"},
    {"no line break", "ab"},
    {"tab", "a\tb"},
    {"lone continuation byte", "\x80x"},
    {"truncated sequence at the end", "x\xC3"},
    {"overlong slash", "\xC0\xAF"},
    {"UTF-16 surrogate", "\xED\xA0\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
    {"0xFF 0xFE", "\xFF\xFE"},
    {"non-character U+FFFE", "\xEF\xBF\xBE"},
    {"non-character U+FFFF", "\xEF\xBF\xBF"},
    {"C1 control U+0085 (valid UTF-8)", "\xC2\x85"},
    {"the escape's own character U+F7F6", "H\xEF\x9F\xB6he"},
    {"the escape's own reference as text", "H&#xF7F6;he"},
    {"an old control reference as text", "&#6;"},
};

// The first character in the file text that XML 1.0 forbids, as it stands or
// as a character reference; empty when there is none.
std::string ForbiddenInXml(const std::string& text)
{
    // Leaves out the control characters below 0x20 except tab, LF and CR, the surrogates from
    // 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF. It takes a code point, so the same rule serves raw
    // characters and character references.
    const auto allowed = [](uint32_t cp) {
        return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
               (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    };
    // The step is made at the end of the body by the length of the character just decoded, so
    // continuation bytes are not examined as characters of their own.
    for (size_t i = 0; i < text.size();)
    {
        // Gives 0 past the end, so the looks ahead at i + 1 and i + 2 need no bounds check of
        // their own.
        const auto b = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
        const unsigned c = b(i);
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0x80)
        {
            // The lead byte tells the length of the sequence. A continuation byte from 0x80 to
            // 0xBF in this place gets 0, which reports it as a stray byte, and a sequence running
            // past the end is reported in the same way.
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            if (len == 0 || i + len > text.size())
                return "byte " + std::to_string(c) + " at " + std::to_string(i);
            // Keeps only the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F
            // for three and 0x07 for four. For C3 A9 this gives 3, and the loop makes it (3 << 6)
            // | 0x29, which is 0xE9.
            cp = c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k)
            {
                if ((b(i + k) & 0xC0) != 0x80)
                    return "broken UTF-8 at " + std::to_string(i);
                cp = (cp << 6) | (b(i + k) & 0x3F);
            }
            // Indexed by sequence length, the smallest code point that needs that many bytes. C0
            // AF decodes to 0x2F, below the 0x80 needed for two bytes, so it is overlong. The
            // first two entries only fill the places of lengths 0 and 1.
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < least[len])
                return "overlong UTF-8 at " + std::to_string(i);
        }
        if (!allowed(cp))
            return "character " + std::to_string(cp) + " at " + std::to_string(i);
        // A reference made of allowed characters can still name a forbidden one, so its number is
        // decoded as well. In "&#10;" the digits start at i + 2 and "10" passes; "&#6;" would be
        // reported. The "x" form starts one place later and is read in base 16.
        if (c == '&' && b(i + 1) == '#')
        {
            const bool hex = b(i + 2) == 'x';
            const size_t semi = text.find(';', i);
            const std::string digits = text.substr(i + (hex ? 3 : 2), semi - i - (hex ? 3 : 2));
            const unsigned long ref = std::stoul(digits, nullptr, hex ? 16 : 10);
            if (!allowed(static_cast<uint32_t>(ref)))
                return "reference to " + std::to_string(ref) + " at " + std::to_string(i);
        }
        // For a reference this moves past the "&" only. Its other characters are plain ASCII and
        // pass the same check on the following turns.
        i += len;
    }
    return {};
}

} // namespace

TEST_F(M4TRxml, EveryNameAndTextReadsBackByteEqualFromAFileXmlAllows)
{
    m4tr::test::TempEnv env;
    const fs::path path = env.Root() / "raw.xml";
    for (const auto& c : kRawTexts)
    {
        SCOPED_TRACE(c.what);
        // Each text starts with no recorded errors, so the count at the end of the body belongs to
        // this text alone.
        m_Errors.Clear();
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "R"));
        CVarList& list = *root.GetList();
        // A name is held as a C string: it never holds a NUL.
        const bool asName = c.text.find('\0') == std::string::npos;
        const int32_t one = 1;
        if (asName)
        {
            // Added before the other two items, so it is item 0 when read back. None of the texts
            // in the table holds a dot, so the path lookup takes each of them as a single name.
            ASSERT_TRUE(list.SetItemValueA(c.text.c_str(), VarID_int, &one));
        }
        ASSERT_TRUE(list.SetItemValueA("value", VarID_string, &c.text));
        CVar* pDir = nullptr;
        ASSERT_TRUE(list.Create(VarID_dirsel, "member", &pDir));
        // Writes straight into the record held by the item, so the text arrives there byte for
        // byte, NUL included.
        static_cast<CDirSelector*>(pDir->GetDataPtr())->Path = c.text;

        ASSERT_TRUE(M4TRxml_WriteFile(path.c_str(), &root));
        const std::string written = ReadBytes(path);
        // Checked before reading: a reader that accepts forbidden characters would hide a file
        // that other XML parsers refuse.
        EXPECT_EQ(ForbiddenInXml(written), "") << written;
        // A new list at each turn keeps the items of the text before out of the comparison.
        CVarList read;
        ASSERT_TRUE(M4TRxml_ReadFile(path.c_str(), &read, 0)) << written;
        CVar* pBack = nullptr;
        ASSERT_TRUE(read.GetItemI(0, &pBack));
        const CVarList& back = *pBack->GetList();
        if (asName)
        {
            std::string name;
            // Found by index, so a changed name shows as a difference between two strings and not
            // as a failed lookup.
            ASSERT_TRUE(back.GetItemNameI(0, name));
            EXPECT_EQ(name, c.text);
        }
        EXPECT_EQ(StringValue(back, "value"), c.text);
        CVar* pDirBack = nullptr;
        ASSERT_TRUE(back.GetItemA("member", &pDirBack));
        EXPECT_EQ(static_cast<const CDirSelector*>(pDirBack->GetDataPtr())->Path, c.text);
        // Also catches changes the single checks above do not look at, such as an additional item
        // or another type.
        EXPECT_TRUE(pBack->IsSameAs(root));
        EXPECT_EQ(m_Errors.Count(), 0u);
    }
}

TEST_F(M4TRxml, NamesDifferingOnlyInBytesXmlCannotHoldStayDistinct)
{
    m4tr::test::TempEnv env;
    const fs::path path = env.Root() / "names.xml";
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "R"));
    // Holds the texts that can serve as C strings. That leaves out the two entries with a NUL
    // byte.
    std::vector<std::string> names;
    for (const auto& c : kRawTexts)
        if (c.text.find('\0') == std::string::npos)
            names.push_back(c.text);
    for (size_t k = 0; k < names.size(); ++k)
    {
        // The value is the index of the name, so two names that changed places would show in the
        // comparison. If the odd byte were written as "?", the first three texts would all become
        // "H?he", and the reader refuses a list that holds a name twice.
        const int32_t value = static_cast<int32_t>(k);
        ASSERT_TRUE(root.GetList()->SetItemValueA(names[k].c_str(), VarID_int, &value)) << names[k];
    }
    // Setting a value under a name that already exists would add no item, so a smaller count would
    // mean that two names had met before anything was written.
    ASSERT_EQ(root.GetList()->nItems(), static_cast<int>(names.size()));
    ASSERT_TRUE(M4TRxml_WriteFile(path.c_str(), &root));
    CVarList read;
    ASSERT_TRUE(M4TRxml_ReadFile(path.c_str(), &read, 0)) << ReadBytes(path);
    CVar* pBack = nullptr;
    ASSERT_TRUE(read.GetItemI(0, &pBack));
    EXPECT_TRUE(pBack->IsSameAs(root));
    EXPECT_EQ(m_Errors.Count(), 0u);
}

// Every way an item name holding the path separator comes into being; each
// list must read back whole and equal, with paths reaching what they did.
TEST_F(M4TRxml, DottedNamesBesideTheListsTheySeemToNameReadBackEqual)
{
    const int32_t one = 1;
    auto named = [](CVarList& list, const char* name) {
        // Named after insertion, as writers do that keep a name as it is.
        CVar* pVar = nullptr;
        // Succeeds only if both steps do, so it can stand in the && chains below.
        return list.Create(VarID_int, nullptr, &pVar) && pVar->Rename(name);
    };
    struct Case
    {
        const char* what;
        // Fills the empty root list and returns false when any step fails, which ends the test
        // instead of comparing a half-built list.
        std::function<bool(CVarList&)> build;
    };
    const std::vector<Case> cases = {
        {"the dotted item before the list",
         [&](CVarList& l) { return l.Create(VarID_int, "a.b") && l.SetItemValueA("a.b", VarID_int, &one); }},
        {"the list before the dotted item",
         [&](CVarList& l) { return l.SetItemValueA("a.b", VarID_int, &one) && named(l, "a.b"); }},
        {"deeper, at both levels",
         [&](CVarList& l) {
             CVar* pX = nullptr;
             // Builds x with a list y that holds z, then adds dotted items at two levels: "y.z"
             // inside x, and "x.y.z" and "x.y" beside x. The path "x.y.z" could thus be met in
             // several ways.
             return l.SetItemValueA("x.y.z", VarID_int, &one) && l.GetItemA("x", &pX) &&
                    named(*pX->GetList(), "y.z") && named(l, "x.y.z") && named(l, "x.y");
         }},
        {"names no path can reach",
         [&](CVarList& l) {
             // Each name except the last has an empty part before, between or after its dots, so
             // splitting it would give nothing to look up. Create takes them as they stand, beside
             // a plain "a".
             return l.Create(VarID_int, ".a") && l.Create(VarID_int, "a.") && l.Create(VarID_int, "a..b") &&
                    l.Create(VarID_int, ".") && l.Create(VarID_int, "..") && l.Create(VarID_int, "a");
         }},
        {"a copy of such a list",
         [&](CVarList& l) {
             // The source list ends with this function while the copy is written later, so the
             // copy has to stand by itself. It holds two items, the list a and the item named
             // "a.b".
             CVarList src;
             return src.SetItemValueA("a.b", VarID_int, &one) && named(src, "a.b") && l.CopyList(&src) &&
                    l.nItems() == 2;
         }},
        {"format options",
         [&](CVarList& l) {
             CFileConfig* cfg = nullptr;
             CVarList* opts = nullptr;
             const std::string mode = "fast";
             // Create puts an int named "Tiles.Mode" directly among the options, and
             // SetOptionValue then adds a list Tiles with a string Mode. The count of two confirms
             // that the second call did not reuse the dotted int.
             return l.CreateData(VarID_FileConfig, "Format", reinterpret_cast<void**>(&cfg)) &&
                    cfg->GetOptionList(&opts) && opts->Create(VarID_int, "Tiles.Mode") &&
                    cfg->SetOptionValue("Tiles.Mode", VarID_string, &mode) && opts->nItems() == 2;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "R"));
        ASSERT_TRUE(c.build(*root.GetList()));
        std::string text;
        ASSERT_TRUE(M4TRxml_WriteString(&root, text));
        CVar* pBack = Read(text);
        ASSERT_NE(pBack, nullptr) << text;
        CVar* pFormat = nullptr;
        // Only the last case has an item of this name, so the others go to the plain comparison
        // below.
        if (root.GetList()->GetItemA("Format", &pFormat))
        {
            // Format records have no comparison of their own: their options are compared.
            CVarList* optsWritten = nullptr;
            CVarList* optsRead = nullptr;
            CVar* pFormatBack = nullptr;
            ASSERT_TRUE(pBack->GetList()->GetItemA("Format", &pFormatBack));
            ASSERT_TRUE(FileConfigOf(pFormat)->GetOptionList(&optsWritten));
            ASSERT_TRUE(FileConfigOf(pFormatBack)->GetOptionList(&optsRead));
            EXPECT_TRUE(optsRead->IsSameAs(*optsWritten));
            std::string mode;
            // Reading "fast" shows that the path leads to the string inside Tiles, since the
            // dotted item is an int that was given no value.
            EXPECT_TRUE(optsRead->GetItemValueA("Tiles.Mode", VarID_string, &mode));
            EXPECT_EQ(mode, "fast");
        }
        else
            EXPECT_TRUE(pBack->IsSameAs(root)) << text;
        // True for the cases whose list a holds an item b, which have both meanings of the name
        // side by side.
        if (root.GetList()->ItemExistsA("a.b"))
        {
            // The path still reaches the item in the list, not the dotted one.
            CVar* pItem = nullptr;
            ASSERT_TRUE(pBack->GetList()->GetItemA("a.b", &pItem));
            ASSERT_NE(pItem->GetParentPtr(), nullptr);
            // The parent tells the two apart: b lies in the list a, while the dotted item lies
            // directly in the root.
            EXPECT_EQ(pItem->GetParentPtr()->GetName(), "a");
        }
        // Writing the tree that was read must give the same bytes, so items keep their order and
        // names their form over repeated saves.
        std::string again;
        ASSERT_TRUE(M4TRxml_WriteString(pBack, again));
        EXPECT_EQ(again, text);
    }
}

// A list that holds one name twice would be refused when read, so it is not
// written, and the file on disk stays as it was.
TEST_F(M4TRxml, AListHoldingANameTwiceIsNotWritten)
{
    m4tr::test::TempEnv env;
    const fs::path path = env.Root() / "twice.xml";
    // Gives the refused write something to destroy, so an untouched file can be told from an
    // emptied one.
    WriteBytes(path, "old");
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "R"));
    CVar* pSub = nullptr;
    ASSERT_TRUE(root.GetList()->Create(VarID_varlist, "Maps", &pSub));
    CVar* pSecond = nullptr;
    ASSERT_TRUE(pSub->GetList()->Create(VarID_int, "HF.v2"));
    // Created under a name of its own first, because Create refuses one already used in the list.
    // The forced rename below then makes the duplicate.
    ASSERT_TRUE(pSub->GetList()->Create(VarID_int, "other", &pSecond));
    pSecond->RenameEvenIfInUse("HF.v2");
    m_Errors.Clear();
    EXPECT_FALSE(M4TRxml_WriteFile(path.c_str(), &root));
    // The text names the inner list that holds the duplicate and not the root, so the check has to
    // reach nested lists.
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteData_VarList error:\r\n - name 'HF.v2' is used twice in list 'Maps'"));
    EXPECT_EQ(ReadBytes(path), "old");
}

TEST_F(M4TRxml, ACharThatIsNotPrintableGoesByItsCode)
{
    // Typed but without a name, so the element has no name attribute.
    CVar ch(VarID_char);
    const char tab = '\t';
    ASSERT_TRUE(ch.SetValue(&tab));
    std::string text;
    ASSERT_TRUE(M4TRxml_WriteString(&ch, text));
    // A tab has code 9, so it is written as "#9". The read below must turn this back into one
    // character, not into the two characters "#" and "9".
    EXPECT_EQ(text, kDecl + "<char>#9</char>\r\n");
    CVar* pBack = Read(text);
    ASSERT_NE(pBack, nullptr);
    EXPECT_TRUE(pBack->IsSameAs(ch));
}

TEST_F(M4TRxml, FilesWithoutEntitiesReadAsBefore)
{
    // Written by the writer of older versions: markup characters raw.
    CVar* pRoot = Read(kDecl + "<varlist name=\"L\">\n"
                               "\t<string name=\"s\">a<b & c > d</string>\n"
                               "\t<string name=\"t\">one<br/>two</string>\n"
                               "\t<VarList name=\"alias\"></VarList>\n"
                               "</varlist>\n");
    ASSERT_NE(pRoot, nullptr);
    // The raw "<b" opens no element: the value runs to the end tag of the string, so markup
    // characters in between are taken as text.
    EXPECT_EQ(StringValue(*pRoot->GetList(), "s"), "a<b & c > d");
    EXPECT_EQ(StringValue(*pRoot->GetList(), "t"), "one\r\ntwo");
    // "VarList" is accepted as another spelling of varlist, although "VARLIST" is refused: the
    // comparison does not simply ignore letter case.
    EXPECT_EQ(pRoot->GetList()->GetItemTypeA("alias"), VarID_varlist);

    // Escaped by earlier writers: bytes they could not write as '?', a line
    // break in a name as "&#13;&#10;", a control character in a member by its
    // code; a raw private-use character is itself.
    pRoot = Read(kDecl + "<varlist name=\"L\">\r\n"
                         "\t<string name=\"H?he\">a?b</string>\r\n"
                         "\t<int name=\"x&#13;&#10;y\">1</int>\r\n"
                         "\t<dirsel name=\"d\">\r\n\t\t<string name=\"Path\">&#6;&#13;&#10;z</string>\r\n\t</dirsel>\r\n"
                         "\t<string name=\"pua\">\xEF\x9F\xB6</string>\r\n"
                         "</varlist>\r\n");
    // This Read emptied m_List, so the root of the first text is gone and all lookups from here on
    // use the new one.
    ASSERT_NE(pRoot, nullptr);
    const CVarList& list = *pRoot->GetList();
    // A "?" that once replaced another byte cannot be told from a real one, so it stays a "?" in
    // the name and in the value.
    EXPECT_EQ(StringValue(list, "H?he"), "a?b");
    std::string name;
    ASSERT_TRUE(list.GetItemNameI(1, name));
    EXPECT_EQ(name, "x\r\ny");
    CVar* pDir = nullptr;
    ASSERT_TRUE(list.GetItemA("d", &pDir));
    // The reader accepts "&#6;" although XML 1.0 forbids it, and gives the byte 0x06. The two
    // references after it become CR and LF.
    EXPECT_EQ(static_cast<const CDirSelector*>(pDir->GetDataPtr())->Path, "\x06\r\nz");
    EXPECT_EQ(StringValue(list, "pua"), "\xEF\x9F\xB6");
}

TEST_F(M4TRxml, SelfClosingElementIsNotEmpty)
{
    // Its end tag is searched further on, so the text up to the next end tag
    // of its type becomes its value.
    CVar* pRoot =
        Read(kDecl + "<varlist>\n\t<string name=\"a\"/>\n\t<string name=\"b\">x</string>\n</varlist>\n");
    ASSERT_NE(pRoot, nullptr);
    // The element named "b" is swallowed by the value of "a", which leaves one item. The value
    // begins right after "/>" and stops before the first "</string>".
    EXPECT_EQ(pRoot->GetList()->nItems(), 1);
    EXPECT_EQ(StringValue(*pRoot->GetList(), "a"), "\n\t<string name=\"b\">x");
}

TEST_F(M4TRxml, DeepNestingIsRefusedNotCrashing)
{
    std::string text = kDecl;
    // None of the 5000 lists is closed. Without a limit on depth the reader would go all the way
    // down before it could find that an end tag is lacking; the text checked below shows that the
    // depth itself stops it.
    for (int k = 0; k < 5000; ++k)
        text += "<varlist>";
    EXPECT_EQ(Read(text), nullptr);
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_ReadVar error:\r\n - elements nested too deeply"));
}

TEST_F(M4TRxml, WriteFileReplacesTheFileOnlyWhenTheWholeTextIsMade)
{
    m4tr::test::TempEnv env;
    // The test does not create "sub" or "dir", so the first write has to make the folders above
    // the file.
    const fs::path path = env.Root() / "sub" / "dir" / "test.ini.xml";
    CVar good(VarID_int);
    const int32_t seven = 7;
    ASSERT_TRUE(good.SetValue(&seven));
    ASSERT_TRUE(M4TRxml_WriteFile(path.c_str(), &good));
    EXPECT_EQ(ReadBytes(path), kDecl + "<int>7</int>\r\n");

    // A list holding a type the files do not carry fails before the file is
    // touched: the old file stays whole.
    CVar bad;
    ASSERT_TRUE(bad.Create(VarID_varlist, "L"));
    // A variable can hold this type in memory; only the file format has no element for it.
    ASSERT_TRUE(bad.GetList()->Create(VarID_rect32, "r"));
    EXPECT_FALSE(M4TRxml_WriteFile(path.c_str(), &bad));
    // Two reports come from one failure: the inner one gives the type, the outer one tells that
    // the file was not written.
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteVar error:\r\n - unsupported data type (rect32/12)"));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteFile error:\r\n - call to M4TRxml_WriteVar failed"));
    EXPECT_EQ(ReadBytes(path), kDecl + "<int>7</int>\r\n");

    // No temporary file is left beside it.
    int files = 0;
    // Counts what lies in the folder of the file after one good and one failed write. The entry
    // itself is not used, hence the attribute.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(path.parent_path()))
        ++files;
    EXPECT_EQ(files, 1);

    // A folder in the way of the file is reported, not overwritten.
    fs::create_directories(env.Root() / "taken.xml");
    EXPECT_FALSE(M4TRxml_WriteFile((env.Root() / "taken.xml").c_str(), &good));
    EXPECT_TRUE(fs::is_directory(env.Root() / "taken.xml"));

    // The good file must still be readable after both failed writes.
    CVarList back;
    ASSERT_TRUE(M4TRxml_ReadFile(path.c_str(), &back, 0));
    EXPECT_EQ(back.GetItemTypeI(0), VarID_int);
}

TEST_F(M4TRxml, AKilledWriteLeavesTheOldOrTheNewFileAndNothingAfterTheNextWrite)
{
    m4tr::test::TempEnv env;
    const fs::path dir = env.Root() / "killed";
    fs::create_directories(dir);
    const fs::path path = dir / "settings.ini.xml";
    // The texts differ in letter and in length, so a file holding the start of one and the rest of
    // the other, or a cut one, equals neither. Their size makes a write long enough to be
    // interrupted partway.
    const std::string texts[] = {std::string(300000, 'a'), std::string(300333, 'b')};
    CVar vars[2];
    for (int v = 0; v < 2; ++v)
        ASSERT_TRUE(vars[v].Create(VarID_string, "S") && vars[v].SetValue(&texts[v]));
    m4tr::test::KilledSaves how;
    // Both functions capture the locals by reference, so path, vars and texts have to live until
    // RunKilledSaves returns. The argument v selects which of the two texts is written.
    how.Save = [&](int v) { return M4TRxml_WriteFile(path.c_str(), &vars[v]); };
    how.ReadBack = [&](const fs::path& file) {
        CVarList back;
        ASSERT_TRUE(M4TRxml_ReadFile(file.c_str(), &back, 0));
        std::string text;
        ASSERT_TRUE(back.GetItemValueI(0, VarID_string, &text));
        // Either text is right, since a kill may come before or after the new file takes effect.
        // Comparing inside EXPECT_TRUE keeps the long strings out of a failure message.
        EXPECT_TRUE(text == texts[0] || text == texts[1]);
    };
    m4tr::test::RunKilledSaves(path, how);
}

TEST_F(M4TRxml, WriteFileChecksItsArguments)
{
    // Has no type yet, unlike v, which has one but no value set. That is the difference between a
    // variable the writer refuses and one it takes.
    CVar notCreated;
    CVar v(VarID_int);
    EXPECT_FALSE(M4TRxml_WriteFile(nullptr, &v));
    EXPECT_FALSE(M4TRxml_WriteFile("", &v));
    // The name is usable here and in the next call, so these two calls reach the checks on the
    // variable.
    EXPECT_FALSE(M4TRxml_WriteFile("/tmp/x.xml", nullptr));
    EXPECT_FALSE(M4TRxml_WriteFile("/tmp/x.xml", &notCreated));
    // The four calls give four different texts, so the recorder need not be cleared between them.
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteFile error:\r\n - invalid string handle"));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteFile error:\r\n - filename string is zero-length"));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteFile error:\r\n - invalid data var handle"));
    EXPECT_TRUE(m_Errors.Saw("M4TRxml_WriteFile error:\r\n - data var not initialised"));
}
