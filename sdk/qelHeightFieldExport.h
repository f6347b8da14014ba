#pragma once
// What the height-field exporters share (mesh formats saved through the
// map file format hook): their two format records with options, reading
// the options back, the decimator question, the grid export's progress and
// numbers printed the same whatever the user's locale is.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "host/qel_api.h"
#include "sdk/CqBuffer.h"
#include "sdk/CqMesh.h"
#include "sdk/qelMeshFiles.h"

class CqList;

namespace qhfx
{
// Fixed-point text with the given decimals, as "%.*f" prints in the C locale.
std::string Fixed(double value, int decimals);
// "%.0f" for a whole number, "%f" otherwise.
std::string WholeOrFixed(float value);
// A coordinate of the map's plane: "%f" when the map's horizontal scale is
// not whole; with a whole scale, "%.0f", except for a value that is not
// whole itself (half a cell when the origin is centred on an odd size),
// which keeps its decimals rather than moving the vertex.
std::string PlaneCoordinate(float value, bool wholeScale);

// An exporter's start: the project record (map "Heightfield") and the
// generic one (map type 20), each saving only (flags 8) and given its options
// by addOptions, then the mesh file functions it offers other plug-ins (the
// registered name and the exported proc of each). A record the host does not
// create is skipped; a name it refuses fails the start (the start rule,
// qelBinding.h): false at the first refusal.
bool RegisterExporter(const char* fullName, const char* ext, const char* variant, void (*addOptions)(CqList&),
                      std::initializer_list<std::pair<const char*, const char*>> meshFunctions = {});
void AddCombo(CqList& options, const char* name, const char* choices, const char* selected);
void AddBool(CqList& options, const char* name, bool value);
// The "Axes" combo (XY plane with Z up, or XZ plane with Y up) and the
// "FaceWinding" combo (clockwise or counter-clockwise), at the given default.
void AddAxes(CqList& options, bool yUp);
void AddWinding(CqList& options, bool clockwise);
// "Axes", "FaceWinding" and "DecimatorPrompt" (on), the options of a mesh
// format that can also take its faces from the decimator.
void AddMeshOptions(CqList& options, bool yUp, bool clockwise);

// The selected text of a combo option; nothing when the item is missing.
std::optional<std::string> ComboText(const CqList& options, const char* name);
// Whether the "Axes" option chooses the XZ plane with Y up, and whether
// "FaceWinding" chooses clockwise faces; nothing when the option is missing.
std::optional<bool> AxesYUp(const CqList& options);
std::optional<bool> ClockwiseWinding(const CqList& options);
// A bool option; nothing when it is missing or not a bool.
std::optional<bool> BoolOption(const CqList& options, const char* name);

// Who a failed export step is reported as: a map that is not a height field,
// a format record without options, an options list without "Axes".
struct ExportCallers
{
    const char* mapType;
    const char* options;
    const char* axes;
};
// The start every height-field export shares: hMap checked as a height
// field, the options of hFormat attached to options and "Axes" read (true
// for Y up). Nothing after a report.
std::optional<bool> OpenExport(qelVar hMap, qelVar hFormat, CqList& options, const ExportCallers& callers);

// Whether the decimator's function is registered.
bool DecimatorAvailable();
// Asks whether the grid of w x h pixels should be decimated; true on Yes.
bool AskDecimator(int32_t w, int32_t h);

// Progress of a grid export: one unit per vertex and one per cell, the bar
// moved once per fiftieth of the work. The export cannot be cancelled.
class GridProgress
{
  public:
    GridProgress(qelVar hBox, const char* title, int64_t units, uint32_t showFlags);
    void Unit();
    void Hide();

  private:
    qelVar m_hBox;
    int64_t m_Step = 1, m_Max = 1, m_Count = 0, m_Ticks = 0;
};

// A file's bytes gathered in memory, then written whole or not at all.
class FileBytes
{
  public:
    void Text(const std::string& text) { m_Data += text; }
    // A text line ended by CR LF.
    void Line(const std::string& text) { m_Data.append(text).append("\r\n"); }
    void Int32(int32_t value);
    void Float32(float value);
    void Tag(const char* fourCC) { m_Data.append(fourCC, 4); }
    size_t Size() const { return m_Data.size(); }
    void PutInt32At(size_t offset, int32_t value);
    int32_t Int32At(size_t offset) const;
    const std::string& Data() const { return m_Data; }
    [[nodiscard]] bool Save(const std::string& path) const;

  private:
    std::string m_Data;
};
// A height field decimated into a triangle mesh through the decimator's
// dialog, with what the exporters read of it: the vertex buffer, the first
// face group and its vertex index buffer.
struct DecimatedMesh : qmesh_Triangles
{
    CqMesh Mesh;
};
// Null on success, else the reason (the user's cancel included). hOptions
// is handed to the decimator ("MaxTriangles" and "MaxVertices", ints, let
// its dialog refuse a mesh the format cannot hold).
const char* DecimateForExport(qelVar hMap, DecimatedMesh& out, qelVar hOptions = nullptr);
} // namespace qhfx
