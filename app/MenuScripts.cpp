#include "app/MenuScripts.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/CallByName.h"
#include "app/FileSearch.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
// The file's text with each CR LF read as one line end, as text mode does.
std::string ReadText(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}

class Reader
{
  public:
    explicit Reader(std::string text) : m_Text(std::move(text)) {}
    bool AtEnd() const { return m_Pos >= m_Text.size(); }

    // The next token outside an item: ends at a space, CR or LF (consumed);
    // empty tokens are skipped. False at the end of the file.
    bool Token(std::string& out)
    {
        out.clear();
        while (!AtEnd())
        {
            const char c = m_Text[m_Pos++];
            if (c == ' ' || c == '\r' || c == '\n')
            {
                if (!out.empty())
                    return true;
                continue;
            }
            out += c;
        }
        return !out.empty();
    }
    // Text up to the delimiter (consumed); false when the file ends first.
    bool Until(char delim, std::string& out)
    {
        out.clear();
        while (!AtEnd())
        {
            const char c = m_Text[m_Pos++];
            if (c == delim)
                return true;
            out += c;
        }
        return false;
    }
    // The rest of the current line (its end consumed); false at the end.
    bool Line(std::string& out)
    {
        if (AtEnd())
            return false;
        Until('\n', out);
        return true;
    }

  private:
    std::string m_Text;
    std::size_t m_Pos = 0;
};

int ContextOf(const std::string& word)
{
    if (word == "EXT_ROOT" || word == "EXTENSIONS")
        return QMENU_CONTEXT_EXT;
    if (word == "FILE_IMPORT")
        return QMENU_CONTEXT_FILE_IMPORT;
    if (word == "FILE_EXPORT")
        return QMENU_CONTEXT_FILE_EXPORT;
    if (word == "OPERATIONS")
        return QMENU_CONTEXT_OPERATIONS;
    return -1;
}

void Fail(const char* what)
{
    ReportFailure("LoadQmenu", what);
}
} // namespace

void LoadQmenu(const std::string& path)
{
    bool ok = false;
    Reader reader(ReadText(path, ok));
    if (!ok)
        return;
    std::string token;
    while (reader.Token(token))
    {
        if (token[0] == '#')
            continue;
        if (token.rfind("VERSION", 0) == 0)
        {
            std::string number;
            if (!reader.Token(number))
                return Fail("cannot read version number");
            if (std::atoi(number.c_str()) != 1)
                return Fail("unsupported version number");
            continue;
        }
        if (token.rfind("MENU", 0) != 0)
            continue;

        std::string context, name, skipped;
        if (!reader.Until(' ', context))
            return Fail("cannot menu item context");
        if (!reader.Until('"', skipped))
            return Fail("cannot menu name");
        if (!reader.Until('"', name))
            return Fail("cannot menu name (2)");

        // The rest of the MENU line is the item's first line (nothing when
        // the name ends the line).
        std::string script, update, line;
        bool inUpdate = false;
        bool ended = false;
        bool haveLine = reader.Line(line) && (!line.empty() || reader.Line(line));
        for (; haveLine; haveLine = reader.Line(line))
        {
            if (line.rfind("ONUPDATE", 0) == 0)
            {
                inUpdate = true;
                continue;
            }
            if (line.rfind("END", 0) == 0)
            {
                ended = true;
                break;
            }
            (inUpdate ? update : script) += line + "\n";
        }
        if (!ended)
            return; // the file ended inside the item: it is not added
        if (name.empty())
            return Fail("menu item name is empty");
        if (context.empty())
            return Fail("menu item context is empty");
        if (script.empty())
            return Fail("menu item script is empty");
        // The item is handed on as C strings: a NUL would cut it short.
        if (name.find('\0') != std::string::npos || script.find('\0') != std::string::npos ||
            update.find('\0') != std::string::npos)
            return Fail("menu item holds a NUL character");
        const int contextId = ContextOf(context);
        if (contextId < 0)
            return Fail("unrecognised menu context");
        if (AddMenuItem(script.c_str(), name.c_str(), contextId, update.c_str(), nullptr) == -1)
            return Fail("cannot add menu item");
    }
}

void LoadMenuScripts()
{
    WriteLogStr("Loading menu scripts");
    std::string resources;
    VarID typeId = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, typeId))
        return;
    CVarList files;
    FindFile(resources + "/Menu", "*.qmenu", FINDFILE_THIS_FOLDER_ONLY, files);
    for (int i = 0; i < files.nItems(); ++i)
    {
        std::string file;
        if (files.GetItemValueI(i, VarID_string, &file))
            LoadQmenu(file);
    }
}
