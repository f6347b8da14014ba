/*
 * Gives the height-field exporters their common steps, from start-up to the written file.
 * RegisterExporter creates the format records and fills their options. At export time OpenExport
 * checks the map and reads "Axes" back by the name it was added under, so the option names and
 * choice texts must stay the same in the Add functions and the readers. An exporter can then take
 * its faces from the raw grid, with GridProgress counting the work, or from DecimateForExport, and
 * gather its output in FileBytes until Save writes it.
 */
#include "sdk/qelHeightFieldExport.h"

#include <charconv>
#include <cmath>

#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "sdk/CqList.h"
#include "sdk/CqLittleEndian.h"
#include "sdk/CqStr.h"
#include "sdk/qelMeshDecimator.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace qhfx
{
std::string Fixed(double value, int decimals)
{
    // to_chars ignores the locale, so the decimal separator is a point for any user. 512 bytes
    // hold the largest double, with 309 digits before the point, and about 200 decimals; a longer
    // result fails and gives "nan".
    char buf[512];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

std::string WholeOrFixed(float value)
{
    // 3 prints as "3" and 2.5 as "2.500000".
    return Fixed(double(value), value == std::trunc(value) ? 0 : 6);
}

std::string PlaneCoordinate(float value, bool wholeScale)
{
    return wholeScale ? WholeOrFixed(value) : Fixed(double(value), 6);
}

namespace
{
void Setup(qelVar hFormat, void (*addOptions)(CqList&))
{
    if (!hFormat)
        return;
    (void)qformat_SetFlags(hFormat, 8); // a format without the flag is only missing from the export list
    CqList options;
    if (options.Attach(qformat_GetOptionList(hFormat)))
        addOptions(options);
}
} // namespace

bool RegisterExporter(const char* fullName, const char* ext, const char* variant, void (*addOptions)(CqList&),
                      std::initializer_list<std::pair<const char*, const char*>> meshFunctions)
{
    Setup(qformat_Create("Heightfield", fullName, ext, variant), addOptions);
    Setup(qformat_CreateGeneric(qMapType_HF, fullName, ext, variant), addOptions);
    // Functions registered before a refused name stay registered, since nothing here takes them
    // back.
    for (const auto& [name, proc] : meshFunctions)
        if (!qmesh_RegisterFileFunction(name, proc))
            return false;
    return true;
}

void AddCombo(CqList& options, const char* name, const char* choices, const char* selected)
{
    const qelVar h = options.CreateItem(qVarID_combosel, name);
    if (h && qcombosel_SetOptionsA(h, choices))
        (void)qcombosel_SetCurSelA(h, selected); // the choices were just set: the first stays selected otherwise
}

void AddBool(CqList& options, const char* name, bool value)
{
    options.SetItemValueA(name, qVarID_bool, &value);
}

namespace
{
constexpr const char* kAxesChoices = "XY plane, Z up|XZ plane, Y up";
constexpr const char* kAxesYUp = "XZ plane, Y up";
constexpr const char* kWindingChoices = "Clockwise|Counter-clockwise";
constexpr const char* kClockwise = "Clockwise";
} // namespace

void AddAxes(CqList& options, bool yUp)
{
    AddCombo(options, "Axes", kAxesChoices, yUp ? kAxesYUp : "XY plane, Z up");
}

void AddWinding(CqList& options, bool clockwise)
{
    AddCombo(options, "FaceWinding", kWindingChoices, clockwise ? kClockwise : "Counter-clockwise");
}

void AddMeshOptions(CqList& options, bool yUp, bool clockwise)
{
    AddAxes(options, yUp);
    AddWinding(options, clockwise);
    AddBool(options, "DecimatorPrompt", true);
}

// A missing item and an unreadable selection differ: the first gives nothing, the second an empty
// text, which AxesYUp then takes as Z up and ClockwiseWinding as counter-clockwise.
std::optional<std::string> ComboText(const CqList& options, const char* name)
{
    const qelVar h = options.GetItemA(name);
    if (!h)
        return std::nullopt;
    CqStr text;
    if (!text.Create() || !qcombosel_GetCurSelA(h, text.GetHandle()))
        return std::string();
    const char* s = text.GetText();
    return std::string(s ? s : "");
}

std::optional<bool> AxesYUp(const CqList& options)
{
    const std::optional<std::string> axes = ComboText(options, "Axes");
    return axes ? std::optional<bool>(*axes == kAxesYUp) : std::nullopt;
}

std::optional<bool> ClockwiseWinding(const CqList& options)
{
    const std::optional<std::string> winding = ComboText(options, "FaceWinding");
    return winding ? std::optional<bool>(*winding == kClockwise) : std::nullopt;
}

std::optional<bool> BoolOption(const CqList& options, const char* name)
{
    const qelVar h = options.GetItemA(name);
    bool value = false;
    // The type is checked first, so an item of another type is refused rather than read into a
    // bool.
    if (!h || qvar_GetTypeID(h) != qVarID_bool || !qvar_GetValueEx(h, qVarID_bool, &value))
        return std::nullopt;
    return value;
}

std::optional<bool> OpenExport(qelVar hMap, qelVar hFormat, CqList& options, const ExportCallers& callers)
{
    if (!hMap || qmap_GetMapType(hMap) != qMapType_HF)
    {
        qelReportFailure(callers.mapType, "unsupported map type");
        return std::nullopt;
    }
    if (!options.Attach(qformat_GetOptionList(hFormat)))
    {
        qelReportFailure(callers.options, "cannot get options list");
        return std::nullopt;
    }
    const std::optional<bool> yUp = AxesYUp(options);
    if (!yUp)
        qelReportFailure(callers.axes, "cannot get Axes option");
    return yUp;
}

bool DecimatorAvailable()
{
    return qfunc_GetFunc("UI.MeshDecimator.DecimateUI") != nullptr;
}

bool AskDecimator(int32_t w, int32_t h)
{
    // A grid of w by h vertices has (w-1)(h-1) cells of two triangles. The factors become doubles
    // before they are multiplied, so a large map cannot overflow an int: 1025 x 1025 gives
    // 2097.152, shown as 2097.2k.
    const double triangles = 2.0 * double(w - 1) * double(h - 1) / 1000.0;
    const std::string text =
        "The raw heightfield mesh contains " + Fixed(triangles, 1) +
        "k triangles.\r\n\r\nDo you want to use the mesh decimator to reduce the polycount?";
    return qapp_MessageBox(text.c_str(), platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

GridProgress::GridProgress(qelVar hBox, const char* title, int64_t units, uint32_t showFlags) : m_hBox(hBox)
{
    // 1000 units give 20 units a tick and 50 ticks. Below 50 units the division gives 0, so each
    // unit becomes a tick and the total is the unit count, 30 for 30 units.
    m_Step = units / 50;
    m_Max = 50;
    if (m_Step < 1)
    {
        m_Step = 1;
        m_Max = units;
    }
    if (m_hBox)
    {
        qprogbox_SetTitle(m_hBox, title);
        qprogbox_ShowWnd(m_hBox, showFlags);
    }
}

void GridProgress::Unit()
{
    // A full step is counted on the call after it, so the first call shows 0 and, with 1000 units,
    // the 21st shows 1 and the last update is 49 of 50.
    if (m_Count == m_Step)
    {
        ++m_Ticks;
        m_Count = 0;
    }
    // Only the box is updated: the window messages are the caller's.
    if (m_Count == 0 && m_hBox)
        (void)qprogbox_SetProgress(m_hBox, m_Ticks, m_Max); // the export has no Cancel
    ++m_Count;
}

void GridProgress::Hide()
{
    if (m_hBox)
        qprogbox_HideWnd(m_hBox);
}

void FileBytes::Int32(int32_t value)
{
    unsigned char b[4];
    qle::Put32(b, uint32_t(value));
    m_Data.append(reinterpret_cast<const char*>(b), 4);
}

void FileBytes::Float32(float value)
{
    unsigned char b[4];
    qle::PutFloat(b, value);
    m_Data.append(reinterpret_cast<const char*>(b), 4);
}

// Overwrites four bytes already appended, for a value known only once later bytes are written.
// offset + 4 must not pass Size(), or replace lengthens the data or throws.
void FileBytes::PutInt32At(size_t offset, int32_t value)
{
    unsigned char b[4];
    qle::Put32(b, uint32_t(value));
    m_Data.replace(offset, 4, reinterpret_cast<const char*>(b), 4);
}

int32_t FileBytes::Int32At(size_t offset) const
{
    return int32_t(qle::Get32(reinterpret_cast<const unsigned char*>(m_Data.data() + offset)));
}

bool FileBytes::Save(const std::string& path) const
{
    int error = 0;
    return platform::WriteFileReplacing(path, m_Data.data(), m_Data.size(), false, error);
}
const char* DecimateForExport(qelVar hMap, DecimatedMesh& out, qelVar hOptions)
{
    if (!out.Mesh.Create() || !kvMeshDecimator_DecimateHF_UI(hMap, &out.Mesh, 0, hOptions))
        return "mesh decimator failed or was cancelled";
    // Validate must pass before the buffers are attached to the base part of out. The reason is
    // returned for the caller to report, though the decimator client may already have reported or
    // logged its own.
    if (!out.Mesh.Validate())
        return "invalid mesh";
    return qmesh_AttachTriangles(out.Mesh, out);
}
} // namespace qhfx
