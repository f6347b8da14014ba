// The XHTML project summary plug-in, loaded through the extension manager:
// written at each project save beside the project file, compared with a
// golden page, and checked to be well-formed XML whatever the names hold.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImportPluginEnv.h"
#include "host/HostFunctionTable.h"
#include "app/ServiceTypes.h"
#include "vars/VarFactory.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/CVarList.h"

#include <expat.h>
#include <set>

using m4tr::test::ImportPluginTest;
namespace fs = std::filesystem;

namespace
{
std::string HsumRead(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void HsumReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// The named entities of XHTML 1.0 that a page of ours may use. The page
// declares the XHTML DTD, which the parser does not read: it hands each named
// entity over as skipped, and a name that XHTML does not define is an error.
const std::set<std::string>& XhtmlEntities()
{
    static const std::set<std::string> names = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
        "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
        "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
        "frac34", "iquest", "times",  "divide", "ndash",  "mdash",  "lsquo",  "rsquo",  "ldquo",  "rdquo",
        "bull",   "hellip", "prime",  "Prime",  "euro",   "trade",  "larr",   "uarr",   "rarr",   "darr",
        "minus",  "le",     "ge",     "ne",     "asymp",  "infin",  "sum",    "radic",  "thinsp", "ensp",
        "emsp",   "permil", "dagger", "Dagger", "lsaquo", "rsaquo", "sbquo",  "bdquo",  "oelig",  "OElig"};
    return names;
}

// The parser's complaint, or empty when the text is a well-formed XHTML page.
std::string HsumXmlError(const std::string& text)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    std::string unknown;
    XML_SetUserData(parser, &unknown);
    XML_SetSkippedEntityHandler(parser, [](void* data, const XML_Char* name, int isParameter) {
        auto& first = *static_cast<std::string*>(data);
        if (!isParameter && first.empty() && !XhtmlEntities().count(name))
            first = name;
    });
    std::string error;
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR)
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    else if (!unknown.empty())
        error = "entity '" + unknown + "' is not an XHTML entity";
    XML_ParserFree(parser);
    return error;
}

class HtmlSummary : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_Image", "M4TRio_HtmlSummary"});
    }
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    void Fill(CMapWrap* pMap, float low, float high)
    {
        const int w = pMap->GetWidth(), h = pMap->GetHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const float v = low + (high - low) * float(y * w + x) / float(w * h - 1);
                ASSERT_TRUE(pMap->SetPixel(x, y, &v));
            }
    }
    // A project with a height field and a salinity map in memory, a texture
    // as a 4 x 4 mosaic of PNG tiles and settings with nested lists and
    // names that hold markup.
    void MakeProject()
    {
        ASSERT_TRUE(Group().InitGroup());
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(Group().AutoInitMap(pHF, 16, 8, MAPTYPE_HF, 2.5f, true, false, 0, nullptr));
        Fill(pHF, -12.5f, 830.0f);
        CMapWrap* pWS = Map("WS");
        ASSERT_NE(pWS, nullptr);
        ASSERT_TRUE(Group().AutoInitMap(pWS, 16, 8, MAPTYPE_HF, 2.5f, false, false, 0, nullptr));
        Fill(pWS, 0.0f, 0.035f);
        ASSERT_TRUE(SetActiveFormatFor("TX", 0, "png"));
        CMapWrap* pTX = Map("TX");
        ASSERT_TRUE(Group().AutoInitMap(pTX, 64, 64, MAPTYPE_RGB, 2.5f, false, true, 16, nullptr));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const uint8_t rgb[3] = {uint8_t(x * 4), uint8_t(y * 4), 128};
                ASSERT_TRUE(pTX->SetPixel(x, y, rgb));
            }
        CVarList& s = Group().Settings().List();
        const int depth = 3;
        const float rough = 0.5f;
        ASSERT_TRUE(s.SetItemValueA("HF.Seed", VarID_int, &depth));
        ASSERT_TRUE(s.SetItemValueA("HF.Shape.Roughness", VarID_float, &rough));
        ASSERT_TRUE(s.SetItemValueA("HF.Shape.Inner.Depth", VarID_int, &depth));
        CVar* pHFList = nullptr;
        ASSERT_TRUE(s.GetItemA("HF", &pHFList));
        CVar* pOdd = nullptr;
        ASSERT_TRUE(pHFList->GetList()->Create(VarID_string, "a<b & \"c\"", &pOdd));
        // Markup, a byte of an old single-byte file, a control character
        // and a UTF-8 letter.
        const std::string odd = "x </li> & y \xE9t\xE9\x01 \xC3\xBC";
        ASSERT_TRUE(pOdd->SetValue2(VarID_string, &odd));
        ASSERT_TRUE(s.Create(VarID_varlist, "AM"));
        Group().Settings().SetOpFlag("GenHF", true);
    }
    fs::path Folder() { return Env.Env.Root() / "maps & \"more\""; }
};

// The script plug-in itself runs the save's call by name, as in the program.
class HtmlSummaryScripted : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        for (const char* name : {"M4TRio_HFF", "QelScript", "M4TRio_HtmlSummary"})
            if (const std::string missing = m4tr::test::LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        static const bool functions =
            HOSTFN_GetProvided("application.GetPath") || PROJECT_RegisterHostFunctions();
        static const bool services =
            VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes();
        ASSERT_TRUE(types && functions && services);
        (void)MakeResources();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_HFF", "QelScript", "M4TRio_HtmlSummary"}));
        SetFunctionRegistry(Plugins.Manager());
        ASSERT_TRUE(Group().InitMapList());
    }
    void TearDown() override
    {
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    m4tr::test::LoadedPlugins Plugins;
};
} // namespace

TEST_F(HtmlSummary, EachSaveWritesThePageBesideTheProjectAsTheGoldenFileShows)
{
    MakeProject();
    ASSERT_TRUE(Group().SaveGroupAs((Folder() / "island.proj").string().c_str()));
    EXPECT_FALSE(LogContains("M4TRio_SaveProjectSummary warning"));

    const std::string page = HsumRead(Folder() / "island summary.html");
    ASSERT_FALSE(page.empty());
    std::string golden = HsumRead(fs::path(M4TR_TEST_DATA_DIR) / "summary" / "island summary.html");
    HsumReplaceAll(golden, "{ROOT}", Env.Env.Root().string());
    EXPECT_EQ(page, golden);
    EXPECT_EQ(HsumXmlError(page), "");
    // The page declares ISO-8859-1 and holds only ASCII: every other
    // character is a reference.
    EXPECT_NE(page.find("charset=ISO-8859-1"), std::string::npos);
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The check itself: an entity that XHTML does not define is caught.
    std::string bogus = page;
    HsumReplaceAll(bogus, "&times;", "&by;");
    EXPECT_EQ(HsumXmlError(bogus), "entity 'by' is not an XHTML entity");
    // Every line ends in CR LF.
    EXPECT_EQ(page.find("\n"), page.find("\r\n") + 1);
    for (size_t pos = page.find('\n'); pos != std::string::npos; pos = page.find('\n', pos + 1))
        ASSERT_EQ(page[pos - 1], '\r') << pos;
    // The mosaic's thumbnails name tiles that exist.
    EXPECT_TRUE(fs::exists(Folder() / "TX" / "island_TX_x0y3.png"));
}

TEST_F(HtmlSummary, CalledByNameThePageGoesBesideTheProjectWhateverTheArgumentAndLeavesOutUnsavedMaps)
{
    MakeProject();
    ASSERT_TRUE(Group().SaveGroupAs((Folder() / "island.proj").string().c_str()));
    fs::remove(Folder() / "island summary.html");
    // A map made after the save was never saved.
    CMapWrap* pLM = Map("LM");
    ASSERT_NE(pLM, nullptr);
    ASSERT_TRUE(Group().AutoInitMap(pLM, 16, 8, MAPTYPE_RGB, 2.5f, false, false, 0, nullptr));
    // A saved map of a type without any file format is left out, and the
    // page goes on after it.
    CMapWrap* pOdd = nullptr;
    ASSERT_TRUE(GetOrCreateMap("Odd", &pOdd));
    ASSERT_TRUE(pOdd->InitMap(4, 4, MAPTYPE_DWORD, 1.0f, false));
    pOdd->SetMapFlag(MAPFLAG_SAVED, true);

    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("project.ExportSummaryHTML");
    ASSERT_NE(pFunc, nullptr);
    CVar args, rval;
    ASSERT_TRUE(args.Create(VarID_varlist, "Args"));
    const std::string elsewhere = (Env.Env.Root() / "elsewhere.html").string();
    ASSERT_TRUE(args.GetList()->SetItemValueA("FileName", VarID_string, &elsewhere));
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    ASSERT_TRUE(pFunc->CallFunction(&args, &rval));
    bool result = false;
    ASSERT_TRUE(rval.GetValue2(VarID_bool, &result));
    EXPECT_TRUE(result);
    EXPECT_FALSE(fs::exists(Env.Env.Root() / "elsewhere.html"));
    const std::string page = HsumRead(Folder() / "island summary.html");
    EXPECT_NE(page.find("href = \"#map_TX\""), std::string::npos);
    EXPECT_EQ(page.find("map_LM"), std::string::npos);
    EXPECT_EQ(page.find("map_Odd"), std::string::npos);
    EXPECT_TRUE(LogContains("M4TRio_HtmlSummary error:\r\n - cannot get active format for map 'Odd'"));
    EXPECT_NE(page.find("Attributes map settings"), std::string::npos);
    EXPECT_EQ(HsumXmlError(page), "");
}

TEST_F(HtmlSummary, AMosaicOfMoreThanSixteenTilesAcrossGetsSmallLinkCells)
{
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(SetActiveFormatFor("TX", 0, "png"));
    CMapWrap* pTX = Map("TX");
    ASSERT_TRUE(Group().AutoInitMap(pTX, 160, 16, MAPTYPE_RGB, 1.0f, false, true, 8, nullptr));
    ASSERT_TRUE(Group().SaveGroupAs((Folder() / "wide.proj").string().c_str()));
    const std::string page = HsumRead(Folder() / "wide summary.html");
    EXPECT_NE(page.find("<p class = \"font1\">(too many tiles to preview in browser)</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class = \"td_mosaictableitem2\" width = \"32\" height = \"32\"><a class = "
                        "\"link_file\" href = \"TX/wide_TX_x19y1.png\">19,1</a></td>"),
              std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(HsumXmlError(page), "");
}

TEST_F(HtmlSummary, RefusesWithoutAnArgumentOrAnOpenProject)
{
    IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("project.ExportSummaryHTML");
    ASSERT_NE(pFunc, nullptr);
    CVar empty, rval;
    ASSERT_TRUE(empty.Create(VarID_varlist, "Args"));
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    EXPECT_FALSE(pFunc->CallFunction(&empty, &rval));

    CVar args;
    ASSERT_TRUE(args.Create(VarID_varlist, "Args"));
    ASSERT_TRUE(args.GetList()->Create(VarID_string, "FileName"));
    // The project is open but was never saved: it has no path.
    ASSERT_TRUE(Group().InitGroup());
    EXPECT_FALSE(pFunc->CallFunction(&args, &rval));
    EXPECT_TRUE(LogContains("M4TRio_HtmlSummary error:\r\n - map project name is invalid"));
}

TEST_F(HtmlSummaryScripted, TheSavesCallByNameReachesTheSummaryThroughTheScriptPlugin)
{
    ASSERT_TRUE(Group().InitGroup());
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    ASSERT_TRUE(Group().AutoInitMap(pHF, 8, 8, MAPTYPE_HF, 1.0f, false, false, 0, nullptr));
    const fs::path folder = Env.Env.Root() / "isle";
    ASSERT_TRUE(Group().SaveGroupAs((folder / "isle.proj").string().c_str()));
    EXPECT_FALSE(LogContains("M4TRio_SaveProjectSummary"));
    const std::string page = HsumRead(folder / "isle summary.html");
    EXPECT_NE(page.find("<h3 id = \"map_HF\">"), std::string::npos);
}
