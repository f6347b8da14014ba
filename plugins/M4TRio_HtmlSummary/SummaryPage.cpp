// The project summary page. Every text that comes from the project (its
// name and folder, map names and files, settings names and values) is
// escaped, so a name holding markup cannot change the page a browser shows.
// The page is written whole or not at all.
#include "SummaryPage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/ReplacingFile.h"
#include "platform/Utf8.h"
#include "sdk/qelSDK.h"
#include "sdk/qelFormat.h"

namespace summary
{
namespace
{
constexpr const char* kPrefix = "M4TRio_HtmlSummary";
// Maps bigger than this get link cells instead of thumbnails.
constexpr int64_t kBigMapPixels = int64_t(1) << 24;
// A mosaic with more tiles across than this gets small text links; exactly 16 may still show
// thumbnails.
constexpr int kMaxThumbnailTilesX = 16;
constexpr int kAllocMosaic = 2;
constexpr int kFlagIsSaved = 2;

// Numbers only: inserted texts never go through a format.
std::string Num(int value)
{
    return std::to_string(value);
}

// A character beyond ASCII as a numeric reference: the page declares
// ISO-8859-1, and references stand for the same character in any encoding.
void AppendCharRef(std::string& out, uint32_t code)
{
    out += "&#" + std::to_string(code) + ";";
}

// The length of a valid UTF-8 sequence at i that XML allows, with its
// character in code, else 0.
size_t Utf8SequenceAt(const std::string& s, size_t i, uint32_t& code)
{
    char32_t c = 0;
    const size_t n = platform::Utf8SequenceAt(s, i, c);
    code = c;
    // A length of 1 is plain ASCII, which EscapeXml handles itself. U+FFFE and U+FFFF can be
    // encoded in UTF-8 but are not XML characters.
    return n > 1 && c != 0xFFFE && c != 0xFFFF ? n : 0;
}
} // namespace

// Walks the bytes and tries three readings in turn: ASCII, a UTF-8 sequence, then a single Latin-1
// byte. The bytes C3 A9 and a lone E9 both end up as &#233;. Escape a text once only, as a second
// pass would turn the & of each reference into &amp;.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            switch (c)
            {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // A raw tab or line break inside an attribute is read as a space by an XML parser; a
            // reference keeps the character. It also keeps Page::Text from adding a CR to a line
            // feed that belongs to a name.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                // Other control characters are not allowed in XML at all.
                if (c < 0x20 || c == 0x7F)
                    AppendCharRef(out, 0xFFFD);
                else
                    out += char(c);
            }
            ++i;
            continue;
        }
        uint32_t code = 0;
        if (const size_t n = Utf8SequenceAt(text, i, code))
        {
            AppendCharRef(out, code);
            i += n;
            continue;
        }
        // Older files hold names in the Windows Latin-1 code page.
        AppendCharRef(out, c);
        // Only one byte is consumed, so a valid sequence right after a stray byte is still
        // recognised.
        ++i;
    }
    return out;
}

namespace
{
// The facts of one listed map, filled by ReadMap before any of the page is built. The texts are
// kept raw and must be escaped where they are put into the page.
struct MapInfo
{
    std::string Name;
    std::string LongName;
    int Width = 0;
    int Height = 0;
    float HorizScale = 1.0f;
    int MapType = 0;
    // Min and Max mean something only when this is true; it stays false for map types that ReadMap
    // does not ask about and when the host gives no range.
    bool HasMinMax = false;
    float Min = 0.0f;
    float Max = 0.0f;
    // The map file with the project folder trimmed off, used for the link, the preview and the
    // base of the tile names.
    std::string RelFile;
    // Decides between a table of tile files and a single preview; the tile counts and size are
    // shown only for a mosaic.
    int AllocMode = 0;
    int TilesX = 0;
    int TilesY = 0;
    int TileSize = 0;
    // The extension without its dot, as the page adds the dot itself in tile names.
    std::string Ext;
};

// Key names the sublist in the project settings and also forms the anchor id, while Title is the
// text shown. Both go into the page unescaped, so they must hold no markup characters.
struct SettingsKey
{
    const char* Key;
    const char* Title;
};
// The contents list and the settings section both walk this table, which keeps links and anchors
// in the same order and spelling. The array size is written out, so a new entry needs the count
// raised too.
constexpr std::array<SettingsKey, 8> kSettingsKeys = {{
    {"DM", "Design map settings"},
    {"HF", "Heightfield settings"},
    {"WM", "Water map settings"},
    {"AM", "Attributes map settings"},
    {"TN", "Terrain normals settings"},
    {"LM", "Light map settings"},
    {"TX", "Texture map settings"},
    {"Alpha", "Alpha map settings"},
}};

// Pairs of selector and rules, each written as one style line. The selectors carry their own
// trailing space because only the brace is added after them. A class used in the page code below
// has to match a name here to get its look.
constexpr std::array<std::pair<const char*, const char*>, 15> kStyles = {{
    {"h1 ",
     "FONT-SIZE: 20pt; COLOR: #000000; FONT-FAMILY: Times New Roman; FONT-WEIGHT: bold; TEXT-DECORATION: "
     "none; text-align:left;"},
    {"h2 ",
     "FONT-SIZE: 18pt; COLOR: #004060; FONT-FAMILY: Georgia; FONT-STYLE: italic; TEXT-DECORATION: none; "
     "text-align:left;"},
    {"h3 ",
     "FONT-SIZE: 14pt; COLOR: #335599; FONT-FAMILY: Georgia; FONT-WEIGHT: bold; TEXT-DECORATION: none; "
     "text-align:left;"},
    {"h4 ",
     "FONT-SIZE: 10pt; COLOR: #000000; FONT-FAMILY: Georgia; FONT-STYLE: italic; TEXT-DECORATION: none; "
     "text-align:left;"},
    {".font1 ",
     "FONT-SIZE: 12pt; FONT-FAMILY: Garamond; text-align:justify; word-spacing:3px; line-height:150%; "
     "COLOR: #383838;"},
    {"a.link_intern ", "COLOR: #2244DD; text-decoration:none;"},
    {"a:hover.link_intern ", "COLOR: #ff9933; TEXT-DECORATION: underline"},
    {"a.link_file ", "COLOR: #000077; text-decoration: underline;"},
    {"a:hover.link_file ", "COLOR: #ff9933;"},
    {"img.img_thumbnail ", "border: 1px solid black;"},
    {"td.td_mosaictableitem  ", "padding:2px; text-align:center; font-size:8pt;  font-family:Courier New; "
                                "border:1px dashed #707070; background:#DDFFBB;"},
    {"td.td_mosaictableitem2 ", "padding:2px; text-align:center; font-size:6pt;  font-family:Courier New; "
                                "border:1px dashed #707070; background:#DDFFBB;"},
    {"td.td_mosaictabletitle ", "padding:5px; text-align:center; font-size:10pt; font-family:Courier New; "
                                "color:white; background:black;"},
    {"td.td_mapinfoitem   ", "padding-left: 5px; padding-right:5px; padding-top:2px; padding-bottom:2px; "
                             "text-align:center;  border:0px; font-weight:bold;"},
    {"td.td_mapinfoitem2  ", "padding-left: 5px; padding-right:5px; padding-top:2px; padding-bottom:2px; "
                             "text-align:justify; border:0px;"},
}};

// Whether the page may embed the file as an image. The comparison ignores case, so "PNG" matches,
// but a leading dot would not.
bool IsViewable(const std::string& ext)
{
    const std::string lower = qstr_Lower(ext);
    for (const char* viewable : {"bmp", "jpg", "png", "tga", "dds", "pcx"})
        if (lower == viewable)
            return true;
    return false;
}

// The text a host service writes into a string variable, or empty.
template <typename F> std::string HostText(F&& service)
{
    // The variable lives only for this call, so the text is copied out before it goes. A failed
    // service and an empty result look the same to the caller.
    CqStr result;
    if (!service(result.GetHandle()))
        return {};
    const char* text = result.GetText();
    return text ? text : "";
}

std::string TypeName(int32_t typeId)
{
    return qtype_NameOr(typeId, "");
}

// Whether the map is listed, and its facts. A listed map without an active
// format is logged and left out, so the page stays whole.
bool ReadMap(qelVar hMap, const std::string& name, const std::string& folder, MapInfo& info)
{
    CqMap map;
    if (!map.Attach(hMap))
        return false;
    // The product is taken in 64 bits, since 65536 by 65536 pixels would overflow an int. Maps
    // without pixels or without the saved flag are left out, because the page links to their
    // files.
    if (int64_t(map.GetWidth()) * map.GetHeight() <= 0 || !qmap_GetFlag(hMap, kFlagIsSaved))
        return false;
    info.Name = name;
    info.LongName = HostText([&](qelVar h) { return qproj_GetMapAlternateName(name.c_str(), h, true); });
    // The short name stands in, so the heading and the contents link are not blank.
    if (info.LongName.empty())
        info.LongName = name;
    info.Width = map.GetWidth();
    info.Height = map.GetHeight();
    info.HorizScale = map.GetHorizScale();
    info.MapType = map.GetMapType();
    if (info.MapType == 10 || info.MapType == 20 || info.MapType == 50)
        info.HasMinMax = qmap_GetMinMaxAlt(hMap, &info.Min, &info.Max);
    const char* file = qmap_GetFilename(hMap);
    // A null file name becomes empty text, as building a string from null is undefined.
    const std::string fileName = file ? file : "";
    info.RelFile = HostText([&](qelVar h) { return qfile_TrimPath(fileName.c_str(), folder.c_str(), h); });
    info.AllocMode = map.GetAllocMode();
    info.TilesX = map.GetMosaicTilesX();
    info.TilesY = map.GetMosaicTilesY();
    info.TileSize = map.GetTileSize();
    const qelVar hFormat = qformat_GetActiveFormat(name.c_str(), info.MapType);
    const char* ext = hFormat ? qformat_GetExt(hFormat) : nullptr;
    if (!ext)
    {
        return qelReportFailure(kPrefix, "cannot get active format for map '" + name + "'");
    }
    info.Ext = ext;
    return true;
}

// Collects the whole page in memory, so nothing reaches the disk until every section is built.
// Pieces are put in page order and are not checked, so escaping and balanced tags are up to the
// callers.
class Page
{
  public:
    // Pieces end lines with "\n"; the file gets CR LF.
    void Put(const std::string& piece) { m_Text += piece; }
    std::string Text() const
    {
        std::string out;
        // Leaves room for one line break in every 16 characters; a page with more only makes the
        // string grow again.
        out.reserve(m_Text.size() + m_Text.size() / 16);
        for (char c : m_Text)
        {
            // "</tr>\n" becomes "</tr>\r\n". A piece that already held CR LF would get a second
            // CR, so pieces use the bare line feed.
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    }

  private:
    std::string m_Text;
};

// One row of a two-column table. Both texts go in as they are, because values may hold markup such
// as a link or &times;, so project text must be escaped by the caller.
std::string InfoRow(const std::string& label, const std::string& value)
{
    return "<tr><td class = \"td_mapinfoitem\">" + label + "</td><td class = \"td_mapinfoitem2\">" + value +
           "</td></tr>\n";
}

// Takes the raw path and escapes it once for both the attribute and the visible text. The result
// is markup and must not be escaped again.
std::string FileLink(const std::string& href)
{
    const std::string e = EscapeXml(href);
    return "<a class = \"link_file\" href = \"" + e + "\">" + e + "</a>";
}

std::string Indent(int depth)
{
    return std::string(size_t(depth) * 2, ' ');
}

// Writes one list element per item and calls itself for nested lists with the depth raised by one,
// which affects only the indentation. The caller must already have opened the surrounding ul.
// Items without a handle are skipped.
void DumpList(Page& page, const CqList& list, int depth)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        const qelVar hItem = list.GetItemI(i);
        if (!hItem)
            continue;
        const char* rawName = list.GetItemName(i);
        const std::string name = EscapeXml(rawName ? rawName : "");
        const int32_t typeId = qvar_GetTypeID(hItem);
        const std::string type = EscapeXml(TypeName(typeId));
        page.Put(Indent(depth));
        // The types whose value is shown as text. Any other type, apart from a nested list, shows
        // just its name and type, so a new type has to be added here for its value to appear.
        const bool plain = typeId == 3 || (typeId >= 5 && typeId <= 11) || typeId == 13 || typeId == 14 ||
                           typeId == 105 || typeId == 106;
        if (plain)
        {
            const std::string value = HostText([&](qelVar h) { return qvar_GetValueText(hItem, h); });
            page.Put("<li>" + name + " [" + type + "] = " + EscapeXml(value) + "</li>\n");
        }
        else if (typeId == qVarID_varlist)
        {
            CqList sub;
            // The li stays open until after the nested ul, since XHTML allows a ul inside an li
            // but not directly inside another ul.
            page.Put("<li>" + name + " [" + type + "]\n");
            page.Put(Indent(depth + 1) + "<ul>\n");
            // If the sublist cannot be attached, the ul stays empty but its closing tags are still
            // written, so the page remains well formed.
            if (sub.Attach(hItem))
                DumpList(page, sub, depth + 1);
            page.Put(Indent(depth + 1) + "</ul></li>\n");
        }
        else
            page.Put("<li>" + name + " [" + type + "]</li>\n");
    }
}

// Writes one cell per tile in one of three forms: a small coordinate link when there are many
// tiles across, a thumbnail when the format is viewable and the map not too big, and otherwise a
// larger text link. The many-tiles test comes first and wins over the other two. relNoExt is the
// raw path without extension and is escaped here.
void PutMosaicTable(Page& page, const MapInfo& m, const std::string& relNoExt)
{
    const bool viewable = IsViewable(m.Ext);
    // The limit itself still counts as small: 4096 by 4096 is exactly 16777216 pixels and keeps
    // its thumbnails. The 64-bit product keeps large mosaics from overflowing.
    const bool big = int64_t(m.Width) * m.Height > kBigMapPixels;
    const bool manyTiles = m.TilesX > kMaxThumbnailTilesX;
    page.Put("<h4>Mosaic files:</h4>\n");
    if (!viewable)
        page.Put("<p class = \"font1\">(format cannot be displayed in browser)</p>");
    else if (manyTiles || big)
        page.Put("<p class = \"font1\">(too many tiles to preview in browser)</p>");
    page.Put("<table style = \"border:1px solid black;\">\n");
    if (viewable)
        page.Put("<tr><td colspan = \"" + Num(m.TilesX) + "\" class = \"td_mosaictabletitle\">Click on the " +
                 (big ? "links" : "thumbnails") + " to view the images</td></tr>\n");
    int thumbHeight = 32;
    // Doubles the height until the row of tiles spans 512 pixels or the height reaches 256. Four
    // tiles give 32, 64, then 128, as 128 * 4 = 512; a single tile stops at 256; 16 tiles stay at
    // 32. The second test also ends the loop for a tile count of 0.
    while (thumbHeight * m.TilesX < 512 && thumbHeight < 256)
        thumbHeight *= 2;
    const std::string ext = EscapeXml(m.Ext);
    // Counting down puts the tile row with the highest y at the top of the table and row 0 at the
    // bottom.
    for (int y = m.TilesY - 1; y >= 0; --y)
    {
        page.Put("<tr>\n");
        for (int x = 0; x < m.TilesX; ++x)
        {
            // Tile x 2, y 3 of "maps/HF" with extension "png" becomes "maps/HF_x2y3.png". This
            // must match the names of the mosaic's files on disk, or the links lead nowhere.
            const std::string target = EscapeXml(relNoExt) + "_x" + Num(x) + "y" + Num(y) + "." + ext;
            const std::string xy = "x" + Num(x) + "y" + Num(y);
            if (manyTiles)
                page.Put("<td class = \"td_mosaictableitem2\" width = \"32\" height = \"32\"><a class = "
                         "\"link_file\" href = \"" +
                         target + "\">" + Num(x) + "," + Num(y) + "</a></td>\n");
            else if (viewable && !big)
                page.Put("<td style = \"padding:0px;\"><a href = \"" + target +
                         "\"><img class = \"img_thumbnail\" height = \"" + Num(thumbHeight) + "\" src = \"" +
                         target + "\" alt = \"[" + xy + "]\"/></a></td>\n");
            else
                page.Put("<td class = \"td_mosaictableitem\" width = \"48px\" height = \"48px\"><a class = "
                         "\"link_file\" href = \"" +
                         target + "\">" + xy + "</a></td>\n");
        }
        page.Put("</tr>\n");
    }
    page.Put("</table>\n");
}

void PutMapSection(Page& page, const MapInfo& m)
{
    const std::string name = EscapeXml(m.Name);
    // The id has to equal the "#map_" link of the contents list, so both are built from the same
    // escaped short name, not from the long name.
    page.Put("\n<h3 id = \"map_" + name + "\">" + EscapeXml(m.LongName) + "</h3>\n");
    page.Put("<table class = \"font1\">\n");
    page.Put(InfoRow("Map size:", Num(m.Width) + " &times; " + Num(m.Height)));
    page.Put(InfoRow("Horiz. scale:", qelFormat("%.2fm", double(m.HorizScale))));
    if (m.HasMinMax)
    {
        // This map's values are shown as percentages: 0.035 is multiplied by 100 and printed as
        // 3.5%. The doubled %% in the format prints one percent sign.
        if (m.Name == "WS")
            page.Put(
                InfoRow("Salin. range:", qelFormat("%.3g...%.3g%%", double(m.Min) * 100.0, double(m.Max) * 100.0)));
        else
            page.Put(InfoRow("Vert. range:", qelFormat("%.4g...%.4gm", double(m.Min), double(m.Max))));
    }
    page.Put(InfoRow("Map file:", FileLink(m.RelFile)));
    const std::string ext = EscapeXml(m.Ext);
    // Four by four tiles of 512 pixels in png read as "4 × 4 mosaic of 512² pixel pngs (.png)".
    if (m.AllocMode == kAllocMosaic)
        page.Put(InfoRow("File type:", Num(m.TilesX) + " &times; " + Num(m.TilesY) + " mosaic of " +
                                           Num(m.TileSize) + "<sup>2</sup> pixel " + ext + "s (." + ext +
                                           ")"));
    else
        page.Put(InfoRow("File type:", ext));
    page.Put("</table>\n");
    if (m.AllocMode == kAllocMosaic)
    {
        // The extension is cut off because the tile coordinates go between the base name and the
        // extension.
        const std::string relNoExt = HostText([&](qelVar h) { return qfile_TrimExt(m.RelFile.c_str(), h); });
        PutMosaicTable(page, m, relNoExt);
    }
    else if (IsViewable(m.Ext))
    {
        // A map in a format the browser cannot show gets no preview; its file link in the table
        // above is all it has.
        const std::string rel = EscapeXml(m.RelFile);
        page.Put("<h4>Preview:</h4>\n");
        page.Put("<a href = \"" + rel + "\"><img class = \"img_thumbnail\" height = \"256px\" src = \"" +
                 rel + "\" alt = \"[" + rel + "]\"/></a>\n");
    }
}

// A settings list with items under the key, or none.
qelVar SettingsSubList(const CqList& settings, const char* key)
{
    // The type is checked as well, so an item of another type under the same key counts as absent.
    const qelVar hItem = settings.GetItemA(key);
    return hItem && qvar_GetTypeID(hItem) == qVarID_varlist ? hItem : nullptr;
}

// Null and a list that cannot be attached both count as 0, so the result of SettingsSubList can be
// passed in unchecked.
int ItemCount(qelVar hList)
{
    CqList list;
    return hList && list.Attach(hList) ? list.nItems() : 0;
}
} // namespace

// Works in three stages: it reads the project facts and the map list, builds the page in memory,
// and writes the file last. Every failure before the write returns early, with the disk untouched.
// A single map that cannot be read does not stop the export; it is just not listed.
bool ExportSummaryPage()
{
    if (!qproj_IsInit())
        return qelReportFailure(kPrefix, "map project isn't initialised");
    const char* rawPath = qproj_GetProjectFilename();
    const std::string projectPath = rawPath ? rawPath : "";
    if (projectPath.empty())
        return qelReportFailure(kPrefix, "map project name is invalid");
    const std::string folder = HostText([&](qelVar h) { return qfile_GetDir(projectPath.c_str(), h); });
    const std::string fileName = HostText([&](qelVar h) { return qfile_TrimDir(projectPath.c_str(), h); });
    // Splits the file name so that "isle.ext" gives the name "isle", which titles the page and
    // names the output file. The project link below joins name and extension again with a dot.
    const std::string name = HostText([&](qelVar h) { return qfile_TrimExt(fileName.c_str(), h); });
    const std::string ext = HostText([&](qelVar h) { return qfile_GetExt(fileName.c_str(), h); });

    CqList maps;
    const qelVar hMaps = qproj_GetMapList();
    if (!hMaps || !maps.Attach(hMaps))
        return qelReportFailure(kPrefix, "cannot retrieve map list");
    CqList settings;
    const qelVar hSettings = qproj_GetSettingsList();
    if (!hSettings || !settings.Attach(hSettings))
        return qelReportFailure(kPrefix, "cannot retrieve settings list");
    // May be null when the project has no such list; ItemCount then gives 0 and the section says
    // "(none)".
    const qelVar hOps = SettingsSubList(settings, "Ops");

    // The maps are gathered once and walked twice, for the contents links and for the sections, so
    // each link has its section.
    std::vector<MapInfo> listed;
    for (int i = 0; i < maps.nItems(); ++i)
    {
        const qelVar hMap = maps.GetItemI(i);
        const char* mapName = maps.GetItemName(i);
        MapInfo info;
        // The order of the tests matters: the name must be known to be non-null before ReadMap
        // turns it into a string.
        if (hMap && mapName && qvar_GetTypeID(hMap) == qVarID_map && ReadMap(hMap, mapName, folder, info))
            listed.push_back(std::move(info));
    }
    CqMap hf;
    const qelVar hHF = maps.GetItemA("HF");
    // Looked up apart from the listed maps, so the terrain and texture sizes appear even when
    // those maps are not saved and have no section of their own.
    const bool hasHF = hHF && qvar_GetTypeID(hHF) == qVarID_map && hf.Attach(hHF);
    CqMap tx;
    const qelVar hTX = maps.GetItemA("TX");
    const bool hasTX = hTX && qvar_GetTypeID(hTX) == qVarID_map && tx.Attach(hTX);

    const std::string eName = EscapeXml(name);
    const std::string eExt = EscapeXml(ext);
    Page page;
    page.Put("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n\t"
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n\n");
    page.Put("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n\n");
    page.Put("<head>\n");
    page.Put("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"/>\n");
    page.Put("<meta http-equiv=\"Content-Language\" content=\"en-au\"/>\n");
    page.Put("<title>M4TR map summary for '" + eName + "'</title>\n");
    page.Put("<style>\n");
    for (const auto& [selector, rules] : kStyles)
        page.Put(std::string(selector) + "{ " + rules + " }\n");
    page.Put("</style>\n");
    page.Put("</head>\n");

    page.Put("\n<body style = \"padding-left:30px;\">\n");
    page.Put("<h1>M4TR project summary for '" + eName + "'</h1>\n");
    page.Put("<table class = \"font1\">\n");
    // Both links are bare file names, which works because the page is written into the project's
    // own folder.
    page.Put(InfoRow("Project file:", FileLink(name + "." + ext)));
    page.Put(InfoRow("Definition file:", FileLink(name + ".def.xml")));
    page.Put(InfoRow("Project directory:", EscapeXml(folder)));
    if (hasHF && hf.nPixels() > 0)
        page.Put(InfoRow("Terrain size:", Num(hf.GetWidth()) + " &times; " + Num(hf.GetHeight())));
    if (hasTX && tx.nPixels() > 0)
        page.Put(InfoRow("Texture size:", Num(tx.GetWidth()) + " &times; " + Num(tx.GetHeight())));
    if (hasHF && hf.GetWrapFlag())
        page.Put(InfoRow("Wrap flag:", "true"));
    page.Put("</table>\n\n");

    page.Put("<h2>Project contents</h2>\n\n");
    page.Put("<ul class = \"font1\">\n");
    page.Put("<li>Map layers\n");
    page.Put("  <ul>\n");
    for (const MapInfo& m : listed)
        page.Put("  <li><a class = \"link_intern\" href = \"#map_" + EscapeXml(m.Name) + "\">" +
                 EscapeXml(m.LongName) + "</a></li>\n");
    page.Put("  </ul></li>\n");
    page.Put("<li>Settings and flags\n");
    page.Put("  <ul>\n");
    if (ItemCount(hOps) > 0)
        page.Put("  <li><a class = \"link_intern\" href = \"#settings_ops\">Operations</a></li>\n");
    // A link appears only for a list with items. A list that exists but is empty still gets its
    // section below, marked "(none)", and a missing one gets neither.
    for (const SettingsKey& key : kSettingsKeys)
        if (ItemCount(SettingsSubList(settings, key.Key)) > 0)
            page.Put(std::string("  <li><a class = \"link_intern\" href = \"#settings_") + key.Key + "\">" +
                     key.Title + "</a></li>\n");
    page.Put("  </ul></li>\n");
    page.Put("</ul>\n");

    page.Put("\n<h2 id = \"maps\">Map layers</h2>\n");
    for (const MapInfo& m : listed)
        PutMapSection(page, m);

    page.Put("\n<h2 id = \"settings\">Settings and flags</h2>\n");
    page.Put("<ul class = \"font1\">\n");
    page.Put("<li id = \"settings_ops\"><h3>Operations</h3>\n  <ul>\n");
    CqList ops;
    // The operations section is written even when there are none, unlike the keyed sections below,
    // which are skipped if their list is missing.
    if (ItemCount(hOps) > 0 && ops.Attach(hOps))
    {
        for (int i = 0; i < ops.nItems(); ++i)
        {
            const char* opName = ops.GetItemName(i);
            page.Put("  <li>" + EscapeXml(opName ? opName : "") + "</li>\n");
        }
    }
    else
        page.Put("  <li>(none)</li>\n");
    page.Put("  </ul></li>\n");
    for (const SettingsKey& key : kSettingsKeys)
    {
        const qelVar hList = SettingsSubList(settings, key.Key);
        if (!hList)
            continue;
        page.Put(std::string("<li id = \"settings_") + key.Key + "\"><h3>" + key.Title + "</h3>\n  <ul>\n");
        CqList list;
        if (ItemCount(hList) > 0 && list.Attach(hList))
            DumpList(page, list, 1);
        else
            page.Put("  <li>(none)</li>\n");
        page.Put("  </ul></li>\n");
    }
    page.Put("</ul>\n");
    page.Put("</body>\n");
    page.Put("</html>");

    std::string target = folder;
    // Adds a separator only where the folder lacks one: "maps" and "maps/" both give "maps/isle
    // summary.html". An empty folder is left empty, since a lone slash would point at the root.
    if (!target.empty() && target.back() != '/' && target.back() != '\\')
        target += '/';
    target += name + " summary.html";
    // Kept in a variable so that the pointer and the size passed to the write come from the same
    // living string.
    const std::string text = page.Text();
    int error = 0;
    if (!platform::WriteFileReplacing(target, text.data(), text.size(), false, error))
        return qelReportFailure(kPrefix, "cannot open file for writing");
    return true;
}
} // namespace summary
