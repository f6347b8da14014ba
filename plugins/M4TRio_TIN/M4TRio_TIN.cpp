// Height fields as TIN text files: always reduced by the mesh decimator,
// then a vertex list in metres and a triangle list of 1-based vertex
// numbers. Lines end with CR LF; numbers are printed in the C locale.
#include <cmath>

#include "platform/VersionInfo.h"
#include "sdk/qelHeightFieldExport.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kErr = "CM4TRio_TIN::qelSaveMapFile";
constexpr const char* kCaller = "CM4TRio_TIN::qelSaveMapFile";

// The key "OriginAtCentre" added here is the one SaveMapFile reads back, so the two spellings must
// stay the same.
void AddOptions(CqList& options)
{
    qhfx::AddAxes(options, false);
    qhfx::AddBool(options, "OriginAtCentre", false);
}

bool SaveMapFile(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgBox)
{
    CqList options;
    // Fills options from hFormat as well as giving the axis choice, so it must run before
    // BoolOption reads the list.
    const std::optional<bool> axesYUp = qhfx::OpenExport(hMap, hFormat, options, {kErr, kErr, kErr});
    if (!axesYUp)
        return false;
    const int32_t h = qmap_GetHeight(hMap);
    const int32_t w = qmap_GetWidth(hMap);
    const float hs = qmap_GetHorizScale(hMap);
    const bool yUp = *axesYUp;
    const bool wholeScale = hs == std::trunc(hs);
    const bool centre = qhfx::BoolOption(options, "OriginAtCentre").value_or(false);
    // Half the map's width in pixels times the pixel size, moved to the negative side: w = 100 and
    // hs = 10 give -500. Without the option both shifts are 0.
    const float sx = centre ? -0.5f * float(w) * hs : 0.0f;
    const float sy = centre ? -0.5f * float(h) * hs : 0.0f;

    qhfx::DecimatedMesh decimated;
    // A null result means success; otherwise the text is the reason that goes into the report.
    if (const char* why = qhfx::DecimateForExport(hMap, decimated))
        return qelReportFailure(kCaller, why);
    CqBuffer& verts = decimated.Verts;
    CqBuffer& idx = decimated.Indices;
    const int32_t n = verts.nItems();
    // Three indices make a triangle, and the division drops a remainder: 14 indices give 4
    // triangles.
    const int32_t t = idx.nItems() / 3;

    if (hProgBox)
    {
        qprogbox_SetTitle(hProgBox, "Exporting TIN");
        qprogbox_ShowWnd(hProgBox, 1);
    }
    // Vertices and triangles share one count that runs up to n + t. The sum is made in 64 bits so
    // that two large counts cannot overflow it.
    int64_t position = 0;
    const auto tick = [&]
    {
        if (hProgBox)
            (void)qprogbox_SetProgress(hProgBox, position, int64_t(n) + t); // progress only: no Cancel here
        ++position;
    };
    qhfx::FileBytes out;
    out.Line("TIN");
    out.Line("BEGT");
    out.Line("VERT " + std::to_string(n));
    qel::vector3f v;
    for (int32_t i = 0; i < n; ++i)
    {
        tick();
        if (!verts.GetValue(i, &v))
            return qelReportFailure(kCaller, "cannot get mesh vertex");
        // With Y up the height is printed second and the plane's y is mirrored before the centre
        // shift is added: with h = 101 and hs = 10, y = 0 becomes 1000 and y = 1000 becomes 0.
        const std::string x = qhfx::PlaneCoordinate(v.x + sx, wholeScale);
        const std::string z = qhfx::WholeOrFixed(v.z);
        if (yUp)
            out.Line(x + " " + z + " " + qhfx::PlaneCoordinate((float(h - 1) * hs - v.y) + sy, wholeScale) + "  0");
        else
            out.Line(x + " " + qhfx::PlaneCoordinate(v.y + sy, wholeScale) + " " + z + " 0");
    }
    out.Line("TRI " + std::to_string(t));
    for (int32_t i = 0; i < t; ++i)
    {
        tick();
        int32_t k[3];
        for (int j = 0; j < 3; ++j)
            if (!idx.GetValue(i * 3 + j, &k[j]))
                return qelReportFailure(kCaller, "cannot get face index");
        // The mesh counts vertices from 0, hence the + 1: indices 0, 4, 5 are printed as 1 5 6.
        out.Line(std::to_string(k[0] + 1) + " " + std::to_string(k[1] + 1) + " " + std::to_string(k[2] + 1));
    }
    out.Line("ENDT");
    const std::string path = fileName ? fileName : "";
    // The path is first used here, after the last mesh read, so a failed read above returns before
    // anything is saved under that name.
    if (!out.Save(path))
        return qelReportFailure(kCaller, "cannot create file '" + path + "'");
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.7")

    QEL_GUARDED_INIT(M4TRio_TIN, qhfx::RegisterExporter("Triangulated irregular network file", "tin",
                                                        "TIN-73", AddOptions))

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_TIN, SaveMapFile(hMap, FileName, hFormat, hProgress))

} // extern "C"
