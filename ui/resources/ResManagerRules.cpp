/*
 * Works out the resource manager's texts, button states, control places and file paths as plain
 * functions over their arguments, with constant tables as the only stored data. The layout
 * functions build on one another: Arrange takes the whole column from ArrangeButtonColumn, which
 * like Arrange gets each full-width place from ColumnButton. Path functions chain the same way,
 * from KindFolder to ResolveValue. Only the two script editor functions reach outside, to the
 * settings tree and to a new process.
 */
#include "ui/resources/ResManagerRules.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "platform/Processes.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace resman
{
const KindInfo& KindOf(int kind)
{
    // The row order must follow the KIND_ values, as kind is the index. A further kind needs a row
    // here and a higher bound in the return below.
    static const KindInfo kKinds[] = {
        {"Script Manager",
         "Scripts",
         "<< new script >>",
         {"qs", "py"},
         "qs",
         "QelScript files (*.qs)|*.qs|Python files (*.py)|*.py|All files (*.*)|*.*|"},
        {"Graph Manager",
         "Graphs",
         "<< new graph >>",
         {"qgraph"},
         "qgraph",
         "QelGraph files (*.qgraph)|*.qgraph|All files (*.*)|*.*|"},
        {"Mask Manager",
         "Masks",
         "<< new mask >>",
         {"mask.xml"},
         "mask.xml",
         "Mask files (*.mask.xml)|*.mask.xml|All files (*.*)|*.*|"},
    };
    static const KindInfo kOther{"Resource Manager",    "", "<< new resource >>", {}, "",
                                 "All files (*.*)|*.*|"};
    return kind >= 0 && kind < 3 ? kKinds[kind] : kOther;
}

Buttons ButtonState(int sel, int n, bool loadOnNew)
{
    Buttons b;
    // Row 1 holds the first entry and row n the last, so with n = 3 Up works on rows 2 and 3, Down
    // on rows 1 and 2.
    b.Up = sel > 1;
    b.Down = sel > 0 && sel < n;
    b.Remove = sel > 0;
    b.Edit = sel > 0;
    b.CreateText = CreateLoads(sel, loadOnNew) ? "Load" : "Create";
    return b;
}

int MoveListedEntry(CVarList& list, int row, int step)
{
    // Rows count from 1 but list items from 0, hence the -1 on both: row 3 with step -1 calls
    // Sort(2, 1) and returns 2.
    const int to = row + step;
    if (row < 1 || to < 1 || to > list.nItems() || !list.Sort(row - 1, to - 1))
        return -1;
    return to;
}

ButtonColumn ArrangeButtonColumn(int W, int H, int rows, const LayoutValues& v)
{
    const int m = v.Margin, p = v.Padding, bw = v.ButtonCx, bh = v.ButtonCy;
    const Rect below = ColumnButton(W, rows, v);
    // Integer division may leave the pair one unit short: width 75 and padding 8 give 33 each, so
    // 33 + 8 + 33 = 74.
    const int half = (bw - p) / 2;
    ButtonColumn c;
    c.Up = {below.x, below.y, half, bh};
    c.Down = {below.x + half + p, below.y, half, bh};
    c.Scan = ColumnButton(W, rows + 1, v);
    c.Cancel = {below.x, H - m - bh, bw, bh};
    c.OK = {below.x, c.Cancel.y - p - bh, bw, bh};
    return c;
}

Rect ColumnButton(int W, int k, const LayoutValues& v)
{
    // With the default values and W = 400, row 2 gets x = 400 - 10 - 75 = 315 and y = 8 + 2 * 33 =
    // 74.
    return {W - v.Margin - v.ButtonCx, v.Padding + k * (v.ButtonCy + v.Padding), v.ButtonCx, v.ButtonCy};
}

Rect ListBesideColumn(int W, int H, const LayoutValues& v)
{
    return {-1, -1, W - v.Padding - v.Margin - v.ButtonCx, H + 2};
}

Places Arrange(int W, int H, const LayoutValues& v)
{
    Places r;
    // Fills the inherited five places. The 3 must match the number of full-width buttons placed
    // below, or Up and Down would overlap them or leave a gap.
    static_cast<ButtonColumn&>(r) = ArrangeButtonColumn(W, H, 3, v);
    r.List = ListBesideColumn(W, H, v);
    r.Create = ColumnButton(W, 0, v);
    r.Edit = ColumnButton(W, 1, v);
    r.Remove = ColumnButton(W, 2, v);
    return r;
}

std::string EntryName(const std::string& path)
{
    return StripFileExt(GetFileName(path));
}

std::string KindFolder(const std::string& resDir, const std::string& label)
{
    return label.empty() ? resDir : Join(resDir, label);
}

std::string ResolveValue(const std::string& value, const std::string& resDir, bool haveResDir,
                         const std::string& label)
{
    if (IsAbsolutePath(value) || !haveResDir)
        return value;
    // A backslash is an ordinary name character on POSIX systems, so "sub\a.qs" must become
    // "sub/a.qs" to reach the subfolder.
    std::string rel = value;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    return Join(KindFolder(resDir, label), rel);
}

bool LiesInside(const std::string& file, const std::string& folder)
{
    if (file.empty() || folder.empty())
        return false;
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so the file need not exist
    // yet. An error on either path counts as not inside.
    const fs::path f = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (ec)
        return false;
    const fs::path d = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec)
        return false;
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi)
    {
        // A trailing separator of the folder gives an empty last component.
        if (di->empty())
            continue;
        if (fi == f.end() || *fi != *di)
            return false;
    }
    // Something must follow: the folder itself is not inside itself.
    for (; fi != f.end(); ++fi)
        if (!fi->empty())
            return true;
    return false;
}

bool PreferredScriptEditor(std::string& editor)
{
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA("Local.PreferredApps.ScriptEditor", VarID_filesel, &pData) || !pData)
        return false;
    const std::string path = static_cast<const CFileSelector*>(pData)->FileName;
    struct stat st
    {
    };
    // The regular-file test is needed besides X_OK, because directories usually carry execute
    // permission too. The output stays untouched on each failure.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(path.c_str(), X_OK) != 0)
        return false;
    editor = path;
    return true;
}

bool StartScriptEditor(const std::string& editor, const std::string& script, const std::string& caller)
{
    int error = 0;
    if (platform::StartProcess({editor, script}, error))
        return true;
    ReportError(caller + " error:\r\n - call to preferred text editor failed\r\n - WinExec arg was '\"" +
                editor + "\" \"" + script + "\"'");
    return false;
}
} // namespace resman
