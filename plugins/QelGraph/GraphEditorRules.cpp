/*
 * Turns the graph's stored data into what the editor draws, hits and offers, and keeps no state of
 * its own between calls. Layout writes box sizes and pin squares into the graph; the hit tests and
 * the scroll ranges read them back, so they see whatever was last stored there. The last filter of
 * the graph's list counts as both the front one and the selected one, which ties the hit test
 * order to the command states. Command states, menus and labels are returned as plain values for
 * the caller to apply. The class tree is built apart from the graph, from a list of dotted names.
 */
#include "GraphEditorRules.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "graphlib/CqFilter.h"
#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "sdk/qelSDK.h"

namespace qgedit
{
namespace
{
bool ReadPinRect(const CqPin& pin, QRect& r)
{
    // The stored item holds left, right, top, bottom, while QRect is initialised elsewhere here as
    // left, top, right, bottom, so the fields are copied one by one.
    int32_t v[4] = {};
    if (!pin.GetDisplayRectItem() || !qvar_GetValueEx(pin.GetDisplayRectItem(), qVarID_rect32, v))
        return false;
    r.left = v[0];
    r.right = v[1];
    r.top = v[2];
    r.bottom = v[3];
    return true;
}

bool RectHolds(const QRect& r, int x, int y)
{
    // All four edges count as inside: a square from 10 to 20 holds both 10 and 20.
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

std::string TypeName(int32_t typeId)
{
    return qtype_NameOr(typeId, "");
}
} // namespace

bool ReadPinRectOf(const CqPin& pin, QRect& r)
{
    return ReadPinRect(pin, r);
}

int BoxHeight(int nInputs, int nOutputs, bool hasOptions)
{
    const int n = std::max(nInputs, nOutputs);
    // With 2 inputs and 3 outputs the busier side has 3 pins, giving 20 * 3 + 36 = 96, or 112 with
    // the extra options strip. A box without pins gets a fixed 46.
    const int height = n == 0 ? 46 : kPinStep * n + 36;
    return hasOptions ? height + kTitleHeight : height;
}

bool LayoutFilter(CqFilter& filter)
{
    const int nIn = filter.nIPins();
    const int nOut = filter.nOPins();
    QRect box;
    // The position is read first because the pin squares below are computed from its left and top.
    // A filter without a position gives false with no report.
    if (!filter.GetDisplayPos(&box))
        return false;
    const bool options = (filter.GetFlags() & QF_FLAG_HAS_OPTIONS) != 0;
    // The two zeros are placeholders: QF_DISPLAY_KEEP_POS leaves the box where it is and just the
    // size changes, so the left and top read above still hold for the pins.
    filter.SetDisplayPos(0, 0, kBoxWidth, BoxHeight(nIn, nOut, options), QF_DISPLAY_KEEP_POS);
    for (int i = 0; i < nIn; ++i)
    {
        CqPin pin;
        if (!filter.GetIPin(pin, i))
            return qelReportFailure("CQelGraphWnd::PrepareFilter", "cannot get input pin");
        // Inputs sit on the left edge; for a box at top 100 the first three are at 131, 151 and
        // 171. If a later pin cannot be fetched, the box size and the pins already placed stay
        // written.
        pin.SetDisplayPos(box.left, box.top + kPinTop + kPinStep * i);
    }
    for (int j = 0; j < nOut; ++j)
    {
        CqPin pin;
        if (!filter.GetOPin(pin, j))
            return qelReportFailure("CQelGraphWnd::PrepareFilter", "cannot get output pin");
        // The offset of 140 is the box width of 150 less the pin size of 10, so outputs end flush
        // with the right edge. Changing one of these constants means changing the others.
        pin.SetDisplayPos(box.left + kOutputPinX, box.top + kPinTop + kPinStep * j);
    }
    return true;
}

void LayoutGraph(CqGraph& graph)
{
    const int n = graph.nFilters();
    for (int i = 0; i < n; ++i)
    {
        CqFilter filter;
        // The result is ignored on purpose of the loop: a filter that fails to lay out does not
        // keep the rest from being laid out.
        if (graph.GetFilter(filter, i))
            LayoutFilter(filter);
    }
}

int HitTestFilter(CqGraph& graph, int x, int y)
{
    // Walks from the end because the last filter is in front; where boxes overlap, the one the
    // user sees on top must win.
    for (int i = graph.nFilters() - 1; i >= 0; --i)
    {
        CqFilter filter;
        if (!graph.GetFilter(filter, i))
        {
            qelReportError("CQelGraphWnd::HitTestFilter error:\r\n - cannot get filter");
            continue;
        }
        QRect box;
        if (filter.GetDisplayPos(&box) && RectHolds(box, x, y))
            return i;
    }
    return -1;
}

qelVar HitTestPin(CqFilter& filter, int x, int y)
{
    qelVar hit = nullptr;
    // The walk's own result is not needed, since hit tells the outcome. In the visitor, true means
    // go on and false means stop, so a pin without a stored square is passed over and a match ends
    // the walk.
    VisitPins(
        filter, false,
        [&](const CqPin& pin, bool)
        {
            QRect r;
            if (!ReadPinRect(pin, r) || !RectHolds(r, x, y))
                return true;
            hit = pin.GetHandle();
            return false;
        },
        [](bool input)
        {
            qelReportError(input ? "CQelGraphWnd::HitTestPin error:\r\n - cannot get input pin"
                                 : "CQelGraphWnd::HitTestPin error:\r\n - cannot get output pin");
            // Ends the walk, so an unreadable pin gives null even if a later pin would have held
            // the point.
            return false;
        });
    return hit;
}

ScrollBars ComputeScrollBars(CqGraph& graph, int scrollX, int scrollY, int clientWidth, int clientHeight)
{
    QRect bounds;
    bool first = true;
    const int n = graph.nFilters();
    for (int i = 0; i < n; ++i)
    {
        CqFilter filter;
        QRect box;
        if (!graph.GetFilter(filter, i) || !filter.GetDisplayPos(&box))
        {
            qelReportError("CQelGraphWnd::PrepareScrollBars error:\r\n - cannot get filter");
            continue;
        }
        // The first readable box replaces the default rectangle instead of being merged with it;
        // otherwise the origin would be drawn into the bounds.
        if (first)
            bounds = box;
        else
        {
            bounds.left = std::min(bounds.left, box.left);
            bounds.top = std::min(bounds.top, box.top);
            bounds.right = std::max(bounds.right, box.right);
            bounds.bottom = std::max(bounds.bottom, box.bottom);
        }
        first = false;
    }
    bounds.left -= kScrollMargin;
    bounds.top -= kScrollMargin;
    bounds.right += kScrollMargin;
    bounds.bottom += kScrollMargin;
    const QRect view{scrollX, scrollY, scrollX + clientWidth, scrollY + clientHeight};
    ScrollBars bars;
    // A bar is needed when the widened bounds stick out of the view on either side. A box from 100
    // to 250 widens to 50 to 300: a view from 0 to 400 needs no bar, but one from 100 to 500 does,
    // as 50 lies left of it. An empty graph needs none.
    bars.h.needed = n > 0 && (bounds.left < view.left || bounds.right > view.right);
    bars.v.needed = n > 0 && (bounds.top < view.top || bounds.bottom > view.bottom);
    bars.h.page = clientWidth;
    // The range spans both bounds and view, so pos stays within it even when the view has been
    // scrolled past the filters. In the second case above it is 50 to 500 with pos 100.
    bars.h.min = std::min(bounds.left, view.left);
    bars.h.max = std::max(bounds.right, view.right);
    bars.h.pos = view.left;
    bars.v.page = clientHeight;
    bars.v.min = std::min(bounds.top, view.top);
    bars.v.max = std::max(bounds.bottom, view.bottom);
    bars.v.pos = view.top;
    return bars;
}

Rgb PinColour(int32_t typeId)
{
    switch (typeId)
    {
    case 2: return {180, 180, 180};
    case 3: return {0, 0, 255};
    case 6:
    case 7:
    case 105:
    case 106: return {0, 255, 0};
    case 9:
    case 10: return {0, 255, 255};
    case 11: return {255, 255, 0};
    case 25: return {255, 0, 0};
    // Types not listed are drawn black.
    default: return {0, 0, 0};
    }
}

std::string PinLabel(const CqPin& pin)
{
    const char* name = pin.GetName();
    std::string text = std::string(name ? name : "") + " [" + TypeName(pin.GetTypeID()) + "]";
    const int32_t type = pin.GetTypeID();
    // A value is added just for an unconnected input, and not for types 1, 2 and 25, whose label
    // ends after the type.
    if (pin.GetDirection() != QF_PIN_INPUT || pin.IsConnected() || type == 1 || type == 2 || type == 25)
        return text;
    CqStr value;
    if (!qvar_GetValueText(pin.GetValue(), value.GetHandle()) || !value.GetText())
        return text;
    // Strings are quoted, so an empty one still shows as a pair of quotes.
    if (type == qVarID_string)
        return text + " = \"" + value.GetText() + "\"";
    return text + " = " + value.GetText();
}

std::string GraphTitle(CqGraph& graph)
{
    const char* file = graph.GetFileNameItem() ? qstr_GetText(graph.GetFileNameItem()) : nullptr;
    if (!file || !*file)
        return "QelGraph - Untitled";
    // Each trimming step falls back to the text before it: the stored path if the folder cannot be
    // cut off, the name with its extension if that cannot be. Normally a file demo.xyz in some
    // folder gives "QelGraph - demo".
    std::string shown = file;
    CqStr noDir;
    if (qfile_TrimDir(file, noDir.GetHandle()) && noDir.GetText())
    {
        shown = noDir.GetText();
        CqStr noExt;
        if (qfile_TrimExt(shown.c_str(), noExt.GetHandle()) && noExt.GetText())
            shown = noExt.GetText();
    }
    return "QelGraph - " + shown;
}

std::vector<CommandState> CommandStates(const CommandInputs& in)
{
    std::vector<CommandState> out;
    switch (in.runState)
    {
    case QG_RUNSTATE_ABORT:
        out.push_back({ID_GRAPH_RUN, true, false});
        out.push_back({ID_GRAPH_STOP, false, false});
        break;
    case QG_RUNSTATE_RUNNING:
        out.push_back({ID_GRAPH_RUN, true, true});
        out.push_back({ID_GRAPH_STOP, false, true});
        break;
    // Any state other than abort and running is shown as stopped, with Stop checked and disabled.
    default:
        out.push_back({ID_GRAPH_RUN, false, true});
        out.push_back({ID_GRAPH_STOP, true, false});
        break;
    }
    out.push_back({ID_EDIT_PASTE, false, in.hasCopiedFilter});
    out.push_back({ID_FILTER_ADD, in.addFilterShown, true});
    if (!in.hasSelected)
    {
        // The filter commands are listed as disabled rather than left out, so the result covers
        // the same nine commands with or without a selection and no earlier state lingers in the
        // menu or toolbar.
        for (int id : {ID_FILTER_OPTIONS, ID_FILTER_DISCONNECT, ID_FILTER_DELETE, ID_FILTER_DISABLE, ID_FILTER_RENAME})
            out.push_back({id, false, false});
        return out;
    }
    out.push_back({ID_FILTER_DELETE, false, true});
    // Checked and enabled are opposites here: a filter with no connected pins shows the command
    // checked and greyed.
    out.push_back({ID_FILTER_DISCONNECT, !in.selectedConnected, in.selectedConnected});
    out.push_back({ID_FILTER_OPTIONS, false, (in.selectedFlags & QF_FLAG_HAS_OPTIONS) != 0});
    out.push_back({ID_FILTER_DISABLE, (in.selectedFlags & QF_FLAG_DISABLED) != 0, true});
    out.push_back({ID_FILTER_RENAME, false, true});
    return out;
}

CommandInputs ReadCommandInputs(CqGraph& graph, int copiedUid, bool addFilterShown)
{
    CommandInputs in;
    // Run state and filter count are asked for only when a graph is attached; otherwise both are
    // taken as 0, which leaves the selection fields at their defaults.
    in.runState = graph.IsAttached() ? graph.GetRunState() : 0;
    in.hasCopiedFilter = copiedUid != -1;
    in.addFilterShown = addFilterShown;
    const int n = graph.IsAttached() ? graph.nFilters() : 0;
    CqFilter selected;
    // The selection is the last filter in the list. If it cannot be fetched, the inputs read as if
    // nothing were selected.
    if (n > 0 && graph.GetFilter(selected, n - 1))
    {
        in.hasSelected = true;
        in.selectedFlags = selected.GetFlags();
        in.selectedConnected = selected.nPinsConnected() > 0;
    }
    return in;
}

std::vector<MenuEntry> EmptySpaceMenu(int32_t runState, bool hasCopiedFilter, bool addFilterShown)
{
    // Any state but stopped, abort included, reduces the menu to Stop, so nothing that edits the
    // graph is offered here.
    if (runState != QG_RUNSTATE_STOPPED)
        return {{ID_GRAPH_STOP, "Stop", false, BMP_STOP}};
    std::vector<MenuEntry> menu{{ID_GRAPH_RUN, "Run", false, BMP_RUN}};
    if (hasCopiedFilter)
    {
        // A default entry has id 0 and so is a separator.
        menu.push_back({});
        menu.push_back({ID_EDIT_PASTE, "Paste", false, 0});
    }
    menu.push_back({});
    // A check mark takes the place of the picture.
    menu.push_back({ID_FILTER_ADD, "Add filter...", addFilterShown, addFilterShown ? 0 : BMP_ADDFILTER});
    return menu;
}

std::vector<MenuEntry> FilterMenu(uint32_t flags, bool hasCopiedFilter, bool connected)
{
    std::vector<MenuEntry> menu{{ID_EDIT_COPY, "Copy", false, 0}};
    if (hasCopiedFilter)
        menu.push_back({ID_EDIT_PASTE, "Paste", false, 0});
    menu.push_back({});
    if (flags & QF_FLAG_HAS_OPTIONS)
        menu.push_back({ID_FILTER_OPTIONS, "Options...", false, BMP_OPTIONS});
    // Both texts carry the same command id; the flag changes the wording alone.
    menu.push_back({ID_FILTER_DISABLE, (flags & QF_FLAG_DISABLED) ? "Enable" : "Disable", false, BMP_DISABLE});
    menu.push_back({ID_FILTER_DELETE, "Delete", false, BMP_DELETE});
    if (connected)
        menu.push_back({ID_FILTER_DISCONNECT, "Disconnect", false, BMP_DISCONNECT});
    menu.push_back({ID_FILTER_RENAME, "Rename...", false, 0});
    return menu;
}

std::vector<MenuEntry> PinMenu(const CqPin& pin)
{
    const char* raw = pin.GetName();
    const std::string name = raw ? raw : "";
    // A connected pin offers disconnecting and nothing else; connecting and value editing return
    // once it is free.
    if (pin.IsConnected())
        return {{ID_PIN_DISCONNECT, name.empty() ? "Disconnect pin" : "Disconnect '" + name + "'", false,
                 BMP_DISCONNECT}};
    std::vector<MenuEntry> menu{{ID_PIN_CONNECT, "Connect to...", false, 0}};
    if (pin.GetDirection() == QF_PIN_INPUT)
    {
        const std::string type = TypeName(pin.GetTypeID());
        menu.push_back({ID_PIN_EDITVALUE,
                        name.empty() ? "Edit pin value [" + type + "]..." : "Edit '" + name + "' [" + type + "]...",
                        false, 0});
    }
    return menu;
}

bool NameLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y)
                                        {
                                            // The cast matters: std::tolower is undefined for
                                            // negative values other than EOF, which a plain char
                                            // above 127 can be.
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

namespace
{
int CountClassLeaves(const ClassNode& node)
{
    if (!node.IsGroup())
        return 1;
    int n = 0;
    // Groups add nothing themselves, so the count covers classes at all depths below the node.
    for (const ClassNode& child : node.children)
        n += CountClassLeaves(child);
    return n;
}

void SortNodes(std::vector<ClassNode>& nodes, bool groupsFirst)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ClassNode& a, const ClassNode& b) { return NameLess(a.name, b.name); });
    // Partitioning stably after the sort keeps the name order within the groups and within the
    // classes.
    if (groupsFirst)
        std::stable_partition(nodes.begin(), nodes.end(), [](const ClassNode& n) { return n.IsGroup(); });
}

void FinishNodes(std::vector<ClassNode>& nodes, bool groupsFirst)
{
    SortNodes(nodes, groupsFirst);
    for (ClassNode& node : nodes)
    {
        if (!node.IsGroup())
        {
            node.label = node.name;
            continue;
        }
        node.label = node.name + " (" + std::to_string(CountClassLeaves(node)) + ")";
        // Below the root, groups come before classes; at the root BuildClassTree passes false and
        // the two are mixed by name.
        FinishNodes(node.children, true);
    }
}
} // namespace

bool BuildClassTree(const std::vector<std::string>& classes, std::vector<ClassNode>& roots)
{
    roots.clear();
    // Built aside and moved into roots at the end, so a refused list leaves roots empty rather
    // than half filled.
    std::vector<ClassNode> built;
    for (const std::string& className : classes)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;)
        {
            const size_t dot = className.find('.', start);
            parts.push_back(className.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        // Descends one level per name part, adding nodes as needed. "Video.Blur", "Video.Noise"
        // and "Tools" give the roots "Tools" and "Video (2)", the latter holding Blur and Noise.
        // Parts are matched with exact case, although sorting ignores case.
        std::vector<ClassNode>* level = &built;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            const bool last = i + 1 == parts.size();
            auto it = std::find_if(level->begin(), level->end(),
                                   [&](const ClassNode& n) { return n.name == parts[i]; });
            if (it == level->end())
            {
                ClassNode node;
                node.name = parts[i];
                // An empty className is what marks a group, so it is set on the last part alone.
                if (last)
                    node.className = className;
                level->push_back(std::move(node));
                // push_back may reallocate the vector, so the iterator is taken anew. Pointers to
                // outer levels are not used again during this descent.
                it = level->end() - 1;
            }
            else if (last || !it->IsGroup())
                return false; // a class name that is also a group, or twice the same
            level = &it->children;
        }
    }
    FinishNodes(built, false);
    roots = std::move(built);
    return true;
}
} // namespace qgedit
