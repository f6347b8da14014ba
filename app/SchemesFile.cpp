/*
 * Builds the default display schemes in the settings tree and moves the user's design-map schemes
 * between that tree and a text file of "key: value" lines. Loading makes the defaults first, then
 * walks the file line by line, and the current scheme and layer slot decide where a value goes.
 * Saving turns the schemes not flagged as built in into text and replaces the file with it. Both
 * directions share kFileLayers, and the key strings in SchemesText must agree with those the
 * loader knows, or a saved value is not read back.
 */
#include "app/SchemesFile.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/SettingsFiles.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "platform/ReplacingFile.h"
#include "vars/CVarList.h"
#include "vars/DisplaySchemes.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsFile.h"
#include "vars/SettingsTree.h"

namespace
{
// The layers the file carries, in the order they are written.
const struct
{
    // Written to the file as the layer's name and matched ignoring case on loading, so renaming
    // one makes existing files lose that layer.
    const char* Name;
    int Slot;
} kFileLayers[] = {
    {"Alt", SCHEMEDM_ALTITUDE},   {"Sea", SCHEMEDM_SEA},           {"Peak", SCHEMEDM_PEAK},
    {"Frac", SCHEMEDM_FRACTAL},   {"Cliffs", SCHEMEDM_CLIFFS},     {"Erosion", SCHEMEDM_EROSION},
    {"Lakes", SCHEMEDM_LAKES},    {"Climate", SCHEMEDM_CLIMATE},   {"SeaSeed", SCHEMEDM_SEASEED},
    {"Mountain", SCHEMEDM_MOUNTAIN}, {"Volcano", SCHEMEDM_VOLCANO}, {"Plateau", SCHEMEDM_PLATEAU},
    {"Crater", SCHEMEDM_CRATER},  {"FileOverlay", SCHEMEDM_FILEOVERLAY},
};

// Gives -1 for a name not in the table, which makes the loader skip the values that follow. The
// roughness slot has no entry, so it is neither written nor read.
int SlotOfFileName(const std::string& name)
{
    for (const auto& l : kFileLayers)
        if (EqualNoCase(name, l.Name))
            return l.Slot;
    return -1;
}

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(ws);
    // Both ends are inclusive, hence the + 1: "\tDM " has a = 1 and b = 2, which gives the two
    // characters "DM".
    return s.substr(a, b - a + 1);
}

// The first word of a value; double quotes group blanks into it.
std::string FirstToken(const std::string& value)
{
    const std::string v = Trim(value);
    if (!v.empty() && v[0] == '"')
    {
        // For "My layer" in quotes the closing quote is at 9, so 8 characters from index 1 are
        // taken. Without a closing quote the rest of the value is the token.
        const size_t end = v.find('"', 1);
        return v.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    const size_t end = v.find_first_of(" \t");
    return v.substr(0, end);
}

int ToInt(const std::string& value)
{
    // Text that does not begin with a number gives 0, and anything after the digits is ignored, so
    // "12abc" gives 12.
    return static_cast<int>(std::strtol(FirstToken(value).c_str(), nullptr, 10));
}

CVarList* SchemesList(const char* path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path, &pVar) ? pVar->GetList() : nullptr;
}

// Appends a variable of the type under a name that may already be in use:
// the list refuses a duplicate name on insertion, so the item is named after.
template <typename T>
T* AppendNamed(CVarList& list, VarID id, const std::string& name)
{
    // The pointer owns the new variable until the list has accepted it, so a failed Create or Add
    // frees it. After that the list holds it and release() must give up ownership to avoid a
    // double delete.
    auto pVar = std::unique_ptr<CVar>(new (std::nothrow) CVar());
    if (!pVar || !pVar->Create(id, nullptr) || !list.Add(pVar.get()))
        return nullptr;
    CVar* pAdded = pVar.release();
    pAdded->RenameEvenIfInUse(name.c_str());
    // The cast is unchecked: id must be the type id whose data is a T.
    return static_cast<T*>(pAdded->GetDataPtr());
}

// Sets these four fields only; the palette, overlay and text fields of the layer keep what they
// had.
void SetLayer(SchemeDMLayer& layer, int id, int r, int g, int b)
{
    layer.SchemeID = id;
    layer.Red = r;
    layer.Green = g;
    layer.Blue = b;
}

void FillBuiltInDM(CSchemeDM& s, bool classic)
{
    // This flag is what makes SchemesText leave the scheme out of the file. Without it the
    // defaults would be saved and then loaded again beside the freshly made ones.
    s.BuiltIn = true;
    SetLayer(s.Layers[SCHEMEDM_ALTITUDE], 2, classic ? 0 : 128, classic ? 200 : 128, classic ? 0 : 128);
    SetLayer(s.Layers[SCHEMEDM_SEA], 1, 0, 0, 128);
    const int red = classic ? 150 : 128;
    SetLayer(s.Layers[SCHEMEDM_ROUGHNESS], 2, red, 0, 0);
    SetLayer(s.Layers[SCHEMEDM_PEAK], 2, red, 0, 0);
    SetLayer(s.Layers[SCHEMEDM_FRACTAL], 2, red, 0, 0);
    SetLayer(s.Layers[SCHEMEDM_LAKES], 2, 0, 0, 180);
    s.Layers[SCHEMEDM_LAKES].LogPalette = true;
    s.Layers[SCHEMEDM_LAKES].TextFlag = true;
    s.Layers[SCHEMEDM_CLIMATE].SchemeID = classic ? 0 : 41;
    // Covers the slots from SCHEMEDM_SPECIAL up to the end of the array, so a layer added there
    // gets this scheme too.
    for (int slot = SCHEMEDM_SPECIAL; slot < CSchemeDM::kLayers; ++slot)
        s.Layers[slot].SchemeID = 40;
}

// The number goes to Level for a single line and to Spacing otherwise, so (false, 1000) sets a
// spacing of 1000 and leaves Level alone. False means the list could not make the item.
bool AddContourLine(CVarList& lines, bool single, float levelOrSpacing, int r, int g, int b, int blend)
{
    void* pData = nullptr;
    if (!lines.CreateData(VarID_ContourLine, nullptr, &pData) || !pData)
        return false;
    auto& line = *static_cast<CContourLine*>(pData);
    line.SingleLevel = single;
    if (single)
        line.Level = levelOrSpacing;
    else
        line.Spacing = levelOrSpacing;
    line.Red = r;
    line.Green = g;
    line.Blue = b;
    line.BlendMode = blend;
    return true;
}

// The line break comes before the key, not after the value. A caller that first adds its own
// "\r\n" therefore gets a blank line above the new one, and the text ends without a break.
void AppendLine(std::string& out, const char* key, const std::string& value)
{
    out += "\r\n";
    out += key;
    out += ":\t";
    out += value;
}

std::string SchemesText(const CVarList& dm)
{
    std::string text = "M4TR Display Scheme Index\r\nVersion:\tRelease 2.3\r\n";
    // Collected before anything more is written, so that the "Scheme type" line appears only when
    // a scheme follows it.
    std::vector<const CVar*> user;
    for (int i = 0; i < dm.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (dm.GetItemI(i, &pVar) && pVar->IsType(VarID_SchemeDM) && pVar->GetDataPtr() &&
            !static_cast<const CSchemeDM*>(pVar->GetDataPtr())->BuiltIn)
            user.push_back(pVar);
    }
    if (user.empty())
        return text;
    text += "\r\n";
    AppendLine(text, "Scheme type", "DM");
    for (const CVar* pVar : user)
    {
        const auto& scheme = *static_cast<const CSchemeDM*>(pVar->GetDataPtr());
        text += "\r\n";
        AppendLine(text, "Scheme name", pVar->GetName());
        for (const auto& fl : kFileLayers)
        {
            const SchemeDMLayer& l = scheme.Layers[fl.Slot];
            // A layer with neither a scheme nor text is left out whole, so colours set while
            // SchemeID is 0 are not kept. With SchemeID 0 and TextFlag set, just the text lines
            // are written.
            if (l.SchemeID == 0 && !l.TextFlag)
                continue;
            text += "\r\n";
            AppendLine(text, "Layer name", fl.Name);
            if (l.SchemeID != 0)
            {
                AppendLine(text, "Layer scheme ID", std::to_string(l.SchemeID));
                // Every non-zero component, negative ones included: a missing
                // line reads back as 0.
                if (l.Red != 0)
                    AppendLine(text, "r", std::to_string(l.Red));
                if (l.Green != 0)
                    AppendLine(text, "g", std::to_string(l.Green));
                if (l.Blue != 0)
                    AppendLine(text, "b", std::to_string(l.Blue));
                if (l.LogPalette)
                    AppendLine(text, "Log palette", "TRUE");
                AppendLine(text, "Overlay mode", std::to_string(l.OverlayMode));
            }
            if (l.TextFlag)
            {
                AppendLine(text, "Text flag", "TRUE");
                if (l.TextPriority >= 1)
                    AppendLine(text, "Text priority", std::to_string(l.TextPriority));
            }
        }
    }
    return text;
}

// The keys of a layer's values in the file: a number or a flag each.
struct LayerKey
{
    // Each entry sets exactly one of the two member pointers and leaves the other null; the loader
    // tests Int first and otherwise uses Flag.
    const char* Key;
    int SchemeDMLayer::*Int;
    bool SchemeDMLayer::*Flag;
};
constexpr LayerKey kLayerKeys[] = {
    {"Layer scheme ID", &SchemeDMLayer::SchemeID, nullptr},
    {"r", &SchemeDMLayer::Red, nullptr},
    {"g", &SchemeDMLayer::Green, nullptr},
    {"b", &SchemeDMLayer::Blue, nullptr},
    {"Overlay mode", &SchemeDMLayer::OverlayMode, nullptr},
    {"Text priority", &SchemeDMLayer::TextPriority, nullptr},
    {"Log palette", nullptr, &SchemeDMLayer::LogPalette},
    {"Text flag", nullptr, &SchemeDMLayer::TextFlag},
};

// The design-map schemes and the settings folder that loading and saving
// need; null after the report of what is missing.
CVarList* SchemesAndIniDir(const char* caller, const char* noSchemes, std::string& iniDir)
{
    CVarList* pDM = SchemesList("Display.Schemes.DM");
    if (!pDM)
    {
        ReportFailureHeaded(std::string(caller) + " error", noSchemes);
        return nullptr;
    }
    if (!GetIniDir(iniDir))
    {
        ReportFailure(caller, "cannot get IniDir");
        return nullptr;
    }
    return pDM;
}
} // namespace

void InitDefaultSchemes()
{
    CVarList& tree = SettingsTree();
    void* pData = nullptr;
    if (!tree.GetOrCreateDataEx(VarID_varlist, "Display.Schemes", &pData) || !pData)
    {
        ReportError("CM4TRApp::InitDefaultSchemes error:\r\n - cannot create schemes list");
        return;
    }
    CVarList& schemes = *static_cast<CVarList*>(pData);
    // Both lists present means nothing to do, so repeated calls add no second set of defaults. If
    // one is missing, the separate checks below make that one and leave the other as it is.
    if (schemes.ItemExistsA("HF") && schemes.ItemExistsA("DM"))
        return;

    void* pHF = nullptr;
    if (!schemes.ItemExistsA("HF") && schemes.CreateData(VarID_varlist, "HF", &pHF) && pHF)
    {
        void* pScheme = nullptr;
        if (static_cast<CVarList*>(pHF)->CreateData(VarID_SchemeHF, "Default Scheme", &pScheme) && pScheme)
        {
            auto& hf = *static_cast<CSchemeHF*>(pScheme);
            hf.ContourFlag = true;
            hf.ShadeFlag = false;
            CVarList& lines = hf.ContourLines;
            // stops at the first line that cannot be added; the lines made so far stay
            (void)(AddContourLine(lines, true, 0.0f, 220, 0, 0, 0) &&
                   AddContourLine(lines, false, 1000.0f, 100, 100, -100, 1) &&
                   AddContourLine(lines, false, 200.0f, 30, 30, 30, 1) &&
                   AddContourLine(lines, true, 100.0f, 0, 220, 0, 0) &&
                   AddContourLine(lines, true, -100.0f, 0, 0, 220, 0) &&
                   AddContourLine(lines, false, 20.0f, -10, -10, -10, 1));
        }
    }
    void* pDM = nullptr;
    if (!schemes.ItemExistsA("DM") && schemes.CreateData(VarID_varlist, "DM", &pDM) && pDM)
    {
        // The order of the values is the order in the list: the default scheme comes before the
        // classic one.
        for (const bool classic : {false, true})
        {
            const std::string name = classic ? "Classic Scheme" : "Default Scheme";
            if (CSchemeDM* pScheme = AppendNamed<CSchemeDM>(*static_cast<CVarList*>(pDM), VarID_SchemeDM, name))
            {
                pScheme->Name = name;
                FillBuiltInDM(*pScheme, classic);
            }
        }
    }
}

void LoadSchemesIni()
{
    const std::string op = "CM4TRApp::LoadSchemesIni error:\r\n - ";
    WriteLogStr("Loading schemes list");
    // Must come before the lookup below, which needs the design-map list to exist. It also puts
    // newly made built-in schemes ahead of those from the file.
    InitDefaultSchemes();
    std::string iniDir;
    CVarList* pDM =
        SchemesAndIniDir("CM4TRApp::LoadSchemesIni", "Cannot retrieve DM schemes from app var list", iniDir);
    if (!pDM)
        return;
    std::string path, lastTried;
    if (!FindSettingsFile(iniDir, "schemes.ini", path, lastTried))
    {
        ReportError(op + "file not found at '" + lastTried + "'");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        ReportError(op + "failed to open '" + path + "'");
        return;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Every line is "key:value"; keys compare ignoring case. A line without
    // a colon is a key alone.
    bool dmSection = false;
    // The parser's position: the scheme being filled, and below it the layer slot, with -1 for no
    // layer.
    CSchemeDM* pScheme = nullptr;
    int slot = -1;
    size_t pos = 0;
    while (pos < text.size())
    {
        // Either character ends a line, so "\r\n" yields the line and then an empty one, which the
        // empty-key check drops. Files with bare "\n" read the same way.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // A line ends at a zero byte, as the names made from it do.
        if (const size_t zero = line.find('\0'); zero != std::string::npos)
            line.resize(zero);
        // Only the first colon splits the line, so a scheme name may contain colons itself.
        const size_t colon = line.find(':');
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        if (key.empty())
            continue;
        const auto is = [&key](const char* k) { return EqualNoCase(key, k); };
        if (is("Scheme Type"))
        {
            // Forgets the scheme and layer so that values after a new type line cannot land in the
            // previous scheme.
            pScheme = nullptr;
            slot = -1;
            if (EqualNoCase(FirstToken(value), "DM"))
                dmSection = true;
            continue;
        }
        // Also passes over the title and "Version" lines at the top, which would otherwise be
        // reported as unrecognised.
        if (!dmSection)
            continue;
        if (is("Scheme Name"))
        {
            // Trimmed but not cut to its first word, since SchemesText writes names unquoted and
            // they may contain blanks.
            const std::string name = Trim(value);
            pScheme = AppendNamed<CSchemeDM>(*pDM, VarID_SchemeDM, name);
            if (!pScheme)
            {
                ReportError("CM4TRApp::LoadSchemesIni error\r\n - Cannot create new DM scheme");
                return;
            }
            pScheme->Name = name;
            // Values before the new scheme's first "Layer name" are then ignored instead of going
            // to the slot used last.
            slot = -1;
            continue;
        }
        if (is("Layer name"))
        {
            if (pScheme)
                slot = SlotOfFileName(FirstToken(value));
            continue;
        }
        const LayerKey* pField = nullptr;
        for (const LayerKey& k : kLayerKeys)
            if (is(k.Key))
            {
                pField = &k;
                break;
            }
        if (!pField)
        {
            ReportError(op + "unrecognised string '" + key + "'");
            continue;
        }
        // Tested after the key lookup, so an unknown key is reported even where no layer is open,
        // while a known one there is skipped silently.
        if (!pScheme || slot < 0)
            continue;
        SchemeDMLayer& layer = pScheme->Layers[slot];
        if (pField->Int)
            layer.*pField->Int = ToInt(value);
        else
            layer.*pField->Flag = EqualNoCase(FirstToken(value), "TRUE");
    }
}

void SaveSchemesIni()
{
    std::string iniDir;
    CVarList* pDM = SchemesAndIniDir("CM4TRApp::SaveSchemesIni", "Cannot retrieve app schemes list", iniDir);
    if (!pDM)
        return;
    const std::string target = SettingsWritePath(iniDir, "schemes.ini");
    WriteLogStr("Saving schemes list to '" + target + "'");
    // With no user schemes this is just the title and version, which is still written so that
    // schemes deleted since the last save do not come back.
    const std::string text = SchemesText(*pDM);
    int code = 0;
    if (!platform::WriteFileReplacing(target, text.data(), text.size(), false, code))
        ReportError("CM4TRApp::SaveSchemesIni error:\r\n - cannot write '" + target + "'");
}
