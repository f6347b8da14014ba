#pragma once
// The graph editor's plain rules, without a window: the layout of a filter
// box, hit tests, the scroll ranges, pin colours and labels, the command
// states, the context menus and the add-filter dialog's class tree. The
// window draws and asks with these; tests check them without a display.
#include <cstdint>
#include <string>
#include <vector>

#include "graphlib/CqFilter.h"
#include "graphlib/CqPin.h"
#include "graphlib/qelGraphTypes.h"
#include "host/qel_api.h"

class CqFilter;
class CqGraph;
class CqPin;

namespace qgedit
{
// Box geometry.
inline constexpr int kBoxWidth = 150;
inline constexpr int kTitleHeight = 16;
inline constexpr int kPinSize = 10;
inline constexpr int kPinTop = 31;
inline constexpr int kPinStep = 20;
inline constexpr int kOutputPinX = 140;
// Scroll ranges reach this far beyond the filters.
inline constexpr int kScrollMargin = 50;
// Where a new filter lands: scroll + (10 * UID, 10 * UID + 25).
inline constexpr int kCascadeStep = 10;
inline constexpr int kCascadeTop = 25;

// Command ids of the editor's menus and toolbar.
enum : int
{
    ID_FILE_SAVE = 32773,
    ID_FILE_LOAD = 32775,
    ID_FILE_SAVEAS = 32778,
    ID_FILE_NEW = 32779,
    ID_FILTER_ADD = 32783,
    ID_GRAPH_RUN = 32787,
    ID_GRAPH_STOP = 32789,
    ID_FILTER_DISCONNECT = 32791,
    ID_FILTER_OPTIONS = 32792,
    ID_FILTER_DELETE = 32793,
    ID_PIN_DISCONNECT = 32794,
    ID_PIN_EDITVALUE = 32796,
    ID_HELP_USERGUIDE = 32799,
    ID_EDIT_COPYWINDOW = 32809,
    ID_PIN_CONNECT = 32810,
    ID_FILTER_RENAME = 32811,
    ID_FILTER_DISABLE = 32817,
    ID_APP_EXIT = 57602,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
};

// Menu pictures (resource numbers).
enum : int
{
    BMP_LOAD = 17005,
    BMP_SAVE = 17006,
    BMP_NEW = 17007,
    BMP_ADDFILTER = 17008,
    BMP_DELETE = 17009,
    BMP_DISCONNECT = 17010,
    BMP_OPTIONS = 17011,
    BMP_RUN = 17012,
    BMP_STOP = 17013,
    BMP_DISABLE = 17014,
};

// Height of a box with that many pins on its busier side.
int BoxHeight(int nInputs, int nOutputs, bool hasOptions);
// Writes the box size and the pin squares of a filter, keeping its left and
// top. False after a report when a pin cannot be fetched.
bool LayoutFilter(CqFilter& filter);
// Lays out every filter of the graph.
void LayoutGraph(CqGraph& graph);

// A pin's square as stored (graph coordinates).
bool ReadPinRectOf(const CqPin& pin, QRect& r);

// Index of the topmost filter whose box holds the graph point, -1 for none.
int HitTestFilter(CqGraph& graph, int x, int y);
// The pin whose square holds the point (inputs first), null for none.
qelVar HitTestPin(CqFilter& filter, int x, int y);

// Calls visit(pin, input) for every pin of the filter, the inputs first
// (the outputs first when outputsFirst); false as soon as visit returns
// false. A pin that cannot be read ends the walk with unreadable(input).
template <typename Visit, typename Unreadable>
bool VisitPins(CqFilter& filter, bool outputsFirst, Visit&& visit, Unreadable&& unreadable)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool input = (pass == 0) != outputsFirst;
        const int n = input ? filter.nIPins() : filter.nOPins();
        for (int i = 0; i < n; ++i)
        {
            CqPin pin;
            if (!(input ? filter.GetIPin(pin, i) : filter.GetOPin(pin, i)))
                return unreadable(input);
            if (!visit(pin, input))
                return false;
        }
    }
    return true;
}

struct ScrollBar
{
    bool needed = false;
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
};
struct ScrollBars
{
    ScrollBar h;
    ScrollBar v;
};
// What the bars show for the filters' bounds (widened by the margin) and
// the view at that scroll offset and client size.
ScrollBars ComputeScrollBars(CqGraph& graph, int scrollX, int scrollY, int clientWidth, int clientHeight);

struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// Fill colour of a pin square for its value's type id.
Rgb PinColour(int32_t typeId);

// "Name [type]", with " = value" for an unconnected input that has one.
std::string PinLabel(const CqPin& pin);
// "QelGraph - <name>" or "QelGraph - Untitled".
std::string GraphTitle(CqGraph& graph);

// One command's state in the menu bar and on the toolbar.
struct CommandState
{
    int id = 0;
    bool checked = false;
    bool enabled = false;
    bool operator==(const CommandState&) const = default;
};
struct CommandInputs
{
    int32_t runState = 0;
    bool hasCopiedFilter = false;
    bool addFilterShown = false;
    // The selected (last) filter exists and could be fetched.
    bool hasSelected = false;
    uint32_t selectedFlags = 0;
    bool selectedConnected = false;
};
std::vector<CommandState> CommandStates(const CommandInputs& in);
// The inputs for the graph as it is now.
CommandInputs ReadCommandInputs(CqGraph& graph, int copiedUid, bool addFilterShown);

// One entry of a context menu; id 0 is a separator.
struct MenuEntry
{
    int id = 0;
    std::string text;
    bool checked = false;
    int bitmap = 0;
    bool operator==(const MenuEntry&) const = default;
};
std::vector<MenuEntry> EmptySpaceMenu(int32_t runState, bool hasCopiedFilter, bool addFilterShown);
std::vector<MenuEntry> FilterMenu(uint32_t flags, bool hasCopiedFilter, bool connected);
std::vector<MenuEntry> PinMenu(const CqPin& pin);

// The add-filter dialog's tree: a group per dotted name part that has parts
// below it, a class leaf per last part. A leaf keeps the class's full name,
// which is what "Add filter" adds.
struct ClassNode
{
    std::string name;  // this name part
    std::string label; // "part (count)" for a group, the part for a class
    std::string className; // full class name; empty for a group
    std::vector<ClassNode> children;
    bool IsGroup() const { return className.empty(); }
};
// Builds the sorted tree of the given visible classes; false when a name
// is both a class and the group of another (the tree then stays empty).
bool BuildClassTree(const std::vector<std::string>& classes, std::vector<ClassNode>& roots);
// Case-insensitive order of names by their lower-cased character codes;
// equal names keep their order.
bool NameLess(const std::string& a, const std::string& b);
} // namespace qgedit
