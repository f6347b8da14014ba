/*
 * Carries out a mesh export once the choices are made. PrepareImageFormats settles an image
 * extension for a map name; RunMeshExport looks such extensions up in job.Formats, gets its tiles
 * from meshdlg::PlanExport and works through them in order. For a tile it copies the height field
 * if needed, saves the auxiliary images, decimates, trims the margin where the plan enlarged the
 * copy, then builds, places and saves the mesh with its texture and material. The first failure
 * ends the run, and files written before it stay on disk.
 */
#include "MeshExportRun.h"

#include <cstdio>
#include <cstring>

#include "CDeciHF.h"
#include "MeshDialogRules.h"
#include "MeshNormals.h"
#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"
#include "sdk/qelFormat.h"

namespace
{
constexpr const char* kRun = "CExportDlg::OnBnClickedOk";

// Returns the result of the report, so a failing step can end with "return RunFail(...)".
bool RunFail(const std::string& reason)
{
    return qelReportFailure(kRun, reason);
}

// The texts of qfile_TrimExt and qfile_GetExt.
bool SplitFileName(const std::string& file, std::string& base, std::string& ext)
{
    CqStr b, e;
    if (!b.Create() || !e.Create() || !qfile_TrimExt(file.c_str(), b.GetHandle()) ||
        !qfile_GetExt(file.c_str(), e.GetHandle()))
        return false;
    base = b.GetText() ? b.GetText() : "";
    ext = e.GetText() ? e.GetText() : "";
    // The names built from base and ext put in their own dot, so one left here would be doubled.
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return true;
}

// A copy of an area of a map in a new map of the source's type and scale.
bool CopyArea(qelVar hSrc, const meshdlg::Range& r, CqMap& dest)
{
    return dest.Create() &&
           qCalc_map_CopyArea(hSrc, r.X0, r.Y0, r.Width(), r.Height(), dest.GetHandle(), 0, 0, 1);
}

bool ResizeTo(CqMap& map, int nx, int ny)
{
    // A map that already has the size is left alone; otherwise it is resized in place, as source
    // and destination are the same handle.
    if (map.GetWidth() == nx && map.GetHeight() == ny)
        return true;
    return qCalc_map_Resize(map.GetHandle(), map.GetHandle(), nx, ny, 0);
}

std::string LogArea(const meshdlg::Range& r, int nx, int ny)
{
    return qelFormat(" - source x=%d...%d (nx=%d), y=%d..%d (ny=%d)\r\n - output nx = %d, ny = %d", r.X0, r.X1,
               r.Width(), r.Y0, r.Y1, r.Height(), nx, ny);
}

// Takes the buffer's items as three floats each, so the result has three entries per vertex or
// normal. A buffer without data gives an empty vector.
std::vector<float> ReadFloats(qelVar hBuf)
{
    const auto* p = static_cast<const float*>(qbuffer_GetPtr(hBuf));
    const size_t n = p ? static_cast<size_t>(qbuffer_nItems(hBuf)) * 3 : 0;
    return std::vector<float>(p, p + n);
}

bool WriteFloats(qelVar hBuf, const std::vector<float>& v)
{
    // The buffer is sized in whole triples while the copy below takes the entire vector, so
    // v.size() must be a multiple of 3. The old item count is replaced, which is how a trimmed
    // mesh shrinks.
    if (!qbuffer_InitByType(hBuf, static_cast<int32_t>(v.size() / 3), qVarID_vector3f))
        return false;
    if (!v.empty())
        std::memcpy(qbuffer_GetPtr(hBuf), v.data(), v.size() * sizeof(float));
    return true;
}
bool CanSave(qelVar hFormat)
{
    // Either of the two flag bits is enough.
    return (qformat_GetFlags(hFormat) & (1 | 8)) != 0;
}

// The first format of the map's type that saves files of this extension.
qelVar SavingFormat(const std::string& map, int32_t type, const char* ext)
{
    // The format's extension is lowered before the comparison but ext is not, so callers must pass
    // ext in lower case. Without a list the loop does not run and the result is null.
    const qelVar list = qformat_GetFormatList(map.c_str(), type);
    for (int i = 0, n = list ? qlist_nItems(list) : 0; i < n; ++i)
    {
        const qelVar f = qlist_GetItemI(list, i);
        const char* e = f && qvar_IsType(f, qVarID_format) ? qformat_GetExt(f) : nullptr;
        if (e && qstr_Lower(e) == ext && CanSave(f))
            return f;
    }
    return nullptr;
}
} // namespace

// Makes sure that the list holds, for each name, an extension that some format answers to. An
// entry that already works is kept; a new one tries png, then bmp, then the map's default format;
// an entry that no format answers to is replaced by the first format able to save. A name without
// a map is looked up with type 0.
bool PrepareImageFormats(qelVar hFormats, const std::vector<std::string>& names)
{
    const char* fn = "CExportDlg::PrepareFormatList";
    CqList formats;
    if (!hFormats || !formats.Attach(hFormats))
        return qelReportFailure(fn, "cannot get format list");
    for (const std::string& name : names)
    {
        const qelVar map = qproj_GetMap(name.c_str());
        const int32_t type = map ? qmap_GetMapType(map) : 0;
        qelVar item = formats.GetItemA(name.c_str());
        if (!item)
        {
            item = formats.CreateItem(qVarID_string, name.c_str());
            // The images go out beside a mesh for other programs to open:
            // the program's own map format is no use there.
            qelVar def = SavingFormat(name, type, "png");
            if (!def)
                def = SavingFormat(name, type, "bmp");
            if (!def)
                def = qformat_GetDefaultFormat(name.c_str(), type);
            const char* ext = def ? qformat_GetExt(def) : nullptr;
            qstr_SetText(item, ext ? ext : "");
        }
        const char* text = item ? qstr_GetText(item) : nullptr;
        // This lookup asks whether a format knows the extension; CanSave is consulted only in the
        // search below.
        if (qformat_GetFormatByExt(name.c_str(), type, text ? text : ""))
            continue;
        const qelVar list = qformat_GetFormatList(name.c_str(), type);
        if (!list)
            return qelReportFailure(fn, "cannot get format list for map");
        bool found = false;
        for (int i = 0, n = qlist_nItems(list); i < n && !found; ++i)
        {
            const qelVar f = qlist_GetItemI(list, i);
            if (!f || !qvar_IsType(f, qVarID_format))
                return qelReportFailure(fn, "cannot attach format");
            // The search ends at the first format that can save, so list order decides. An item
            // that is not a format fails the whole call if it comes before that one.
            if (CanSave(f))
            {
                const char* e = qformat_GetExt(f);
                qstr_SetText(item, e ? e : "");
                found = true;
            }
        }
        if (!found)
            return qelReportFailure(fn, "cannot find valid format handler for map");
    }
    return true;
}

bool RunMeshExport(const MeshExportJob& job)
{
    std::string base, ext;
    if (!SplitFileName(job.FileName, base, ext))
        return false;
    // A negative error is treated as 0.
    const float e = job.MaxError < 0.0f ? 0.0f : job.MaxError;
    CqMap hf;
    if (!job.hHF || !hf.Attach(job.hHF))
        return RunFail("invalid heightfield handle");
    const float s = hf.GetHorizScale();
    // Written as a negated comparison so that NaN is refused along with 0 and negative scales.
    // TrimToTile later divides by s.
    if (!(s > 0.0f))
        return RunFail("invalid horiz scale");
    const int W = hf.GetWidth();
    const int H = hf.GetHeight();
    CqMap tex;
    // If the texture is missing or cannot be attached, the export goes on without one: TexWidth
    // stays 0, so the plan cuts no texture, and the mesh gets neither texture coordinates nor
    // material.
    const bool withTexture = job.TexCoords && job.hTX && tex.Attach(job.hTX);

    meshdlg::ExportInput in;
    in.Width = W;
    in.Height = H;
    in.UseArea = job.UseArea;
    in.AreaX0 = job.AreaX0;
    in.AreaY0 = job.AreaY0;
    in.AreaWidth = job.AreaWidth;
    in.AreaHeight = job.AreaHeight;
    in.Tiles = job.Tiles;
    in.TileSize = job.TileSize;
    in.FileName = job.FileName;
    in.Base = base;
    in.Ext = ext;
    if (withTexture)
    {
        in.TexWidth = tex.GetWidth();
        in.TexHeight = tex.GetHeight();
    }
    in.PowerOfTwo = job.PowerOfTwo;
    const meshdlg::ExportPlan plan = meshdlg::PlanExport(in);

    // Half the size of the whole map, also when just an area is exported, so separately exported
    // areas keep their places relative to each other. With W = 1025 and s = 2, ox is -1025.
    const float ox = job.OriginCentre ? -0.5f * W * s : 0.0f;
    const float oy = job.OriginCentre ? -0.5f * H * s : 0.0f;
    // Needed after the axis swap, where the shift depends on the height of the exported region.
    const int regionH = job.UseArea ? job.AreaHeight : H;
    if (plan.EdgeOptimisation)
        qelWriteToLog(std::string(kRun) + " warning: testing edge optimisation");

    // The auxiliary maps that exist, with their formats' extensions.
    auto auxExt = [&](const std::string& name, const char* suffix, std::string& outExt, qelVar& hFormat,
                      int32_t type) {
        // The stored extension picks the format, but the file gets the format's own extension when
        // it has one. The leading dot goes because ImageFileName adds its own. The suffix in the
        // failure text tells the whole-map call, " (2)", from the tile call.
        const auto it = job.Formats.find(name);
        if (it == job.Formats.end())
            return RunFail(std::string("cannot get file extension for aux map") + suffix);
        hFormat = qformat_GetFormatByExt(name.c_str(), type, it->second.c_str());
        if (!hFormat)
            return RunFail(std::string("cannot get format handler for aux map") + suffix);
        const char* fe = qformat_GetExt(hFormat);
        outExt = fe && *fe ? fe : it->second;
        if (!outExt.empty() && outExt.front() == '.')
            outExt.erase(0, 1);
        return true;
    };
    std::vector<std::pair<std::string, qelVar>> aux;
    for (const std::string& name : job.AuxMaps)
    {
        // Names without a map, or with a map of type 0, are passed over without a message.
        const qelVar h = qproj_GetMap(name.c_str());
        if (h && qmap_GetMapType(h) != 0)
            aux.emplace_back(name, h);
    }

    for (const meshdlg::ExportTile& t : plan.Tiles)
    {
        qelWriteToLog(qelFormat("\r\nCExportDlg::OnBnClickedOk - exporting tile x%dy%d", t.Tx, t.Ty));
        // A plan error surfaces here, after the tiles before it have been written in full.
        if (!t.Error.empty())
            return RunFail(t.Error);
        const meshdlg::Range& x = t.Extent;
        const meshdlg::Range& c = t.Copied;
        // The same test as in PlanExport, which names the mesh file. The two must agree, or a
        // tile's images and its mesh would carry different names.
        const bool first = !job.Tiles || (t.Tx == 0 && t.Ty == 0);
        if (plan.EdgeOptimisation)
            qelWriteToLog(qelFormat("CExportDlg::OnBnClickedOk report:\r\n - oversampling tile %d..%d,%d..%d to %d..%d,%d..%d",
                              x.X0, x.X1, x.Y0, x.Y1, c.X0, c.X1, c.Y0, c.Y1));

        // The tile's height field.
        CqMap tileHF;
        // Stays on the caller's map unless the tile is copied. tileHF is declared outside the
        // branch because hTileHF refers to it until the decimation is done.
        qelVar hTileHF = job.hHF;
        if (t.Copy)
        {
            qelWriteToLog(qelFormat("CExportDlg::OnBnClickedOk - copying HF area x%d...%d, y%d...%d to temp tile", c.X0,
                              c.X1, c.Y0, c.Y1));
            if (!CopyArea(job.hHF, c, tileHF))
                return RunFail("cannot copy map area");
            hTileHF = tileHF.GetHandle();
        }
        else
        {
            // The whole map: its auxiliary maps are written whole first.
            for (const auto& [name, h] : aux)
            {
                std::string auxExtText;
                qelVar hFormat = nullptr;
                if (!auxExt(name, " (2)", auxExtText, hFormat, qmap_GetMapType(h)))
                    return false;
                const std::string file = meshdlg::ImageFileName(base, true, 0, 0, name, auxExtText);
                if (!qmap_SaveFile(h, file.c_str(), hFormat, false, true))
                    return RunFail("cannot save aux map");
            }
        }

        // The texture of the tile.
        CqMap texTile;
        // Without a cut the whole texture is written. texTile has to live until the save further
        // down, since hTexOut may be its handle.
        qelVar hTexOut = withTexture ? job.hTX : nullptr;
        if (withTexture && t.CutTexture)
        {
            if (!CopyArea(job.hTX, t.Texture, texTile))
                return RunFail("cannot copy tex area");
            qelWriteToLog(std::string("CExportDlg::OnBnClickedOk report:\r\n - resizeing texture for export\r\n") +
                          LogArea(t.Texture, t.TexOutWidth, t.TexOutHeight));
            if (!ResizeTo(texTile, t.TexOutWidth, t.TexOutHeight))
                return RunFail("cannot resize texture tile");
            hTexOut = texTile.GetHandle();
        }
        // The auxiliary maps of the tile.
        if (t.Copy)
            for (const auto& [name, h] : aux)
            {
                CqMap src;
                if (!src.Attach(h))
                    continue;
                // Scaled from the extent x, not from the enlarged copy c, so the image covers the
                // same ground as the trimmed mesh. The factor comes from this map's own width, so
                // auxiliary maps may differ in resolution.
                const meshdlg::Range r = meshdlg::ScaledRange(x, W, src.GetWidth(), src.GetHeight());
                CqMap part;
                if (!CopyArea(h, r, part))
                    return RunFail("cannot copy aux area");
                std::string auxExtText;
                qelVar hFormat = nullptr;
                if (!auxExt(name, "", auxExtText, hFormat, src.GetMapType()))
                    return false;
                const std::string file = meshdlg::ImageFileName(base, first, t.Tx, t.Ty, name, auxExtText);
                // The same rounding that the plan applies to the texture: a part 513 pixels wide
                // is written 512 wide, one of 769 as 1024.
                const int nx = job.PowerOfTwo ? meshdlg::NearestPowerOfTwo(r.Width()) : r.Width();
                const int ny = job.PowerOfTwo ? meshdlg::NearestPowerOfTwo(r.Height()) : r.Height();
                qelWriteToLog(qelFormat("CExportDlg::OnBnClickedOk report:\r\n - exporting layer '%s' as file '%s'\r\n",
                                  name.c_str(), file.c_str()) +
                              LogArea(r, nx, ny));
                if (!ResizeTo(part, nx, ny))
                    return RunFail("cannot resize aux map tile area");
                if (!qmap_SaveFile(part.GetHandle(), file.c_str(), hFormat, false, true))
                    return RunFail("cannot save aux tile");
            }

        // Decimation.
        CDeciHF deci;
        // The brute-force flag is set just for tiles that get no margin. A whole map, or an area
        // without tiling, is decimated with neither edge method.
        if (!deci.InitData(hTileHF, plan.BruteForceEdges ? 0x1u : 0u, true))
            return RunFail("cannot initialise decimator");
        CqBuffer verts, faces, norms;
        if (!deci.RenderMesh(e, verts.GetHandle(), faces.GetHandle(), true))
            return RunFail("decimator failed");
        // Normals are made before the trim, while the faces beyond the tile's border still exist.
        // After it, vertices on a shared edge would have faces on one side only.
        if (job.Normals && !GenNormals2(faces.GetHandle(), verts.GetHandle(), norms.GetHandle()))
            return RunFail("cannot generate normals");

        if (plan.EdgeOptimisation)
        {
            // The vertices are relative to the corner of the copied area. For a tile at 512..1024
            // copied from 448, the trim gets dx = 64 and spanX = 512 and leaves positions relative
            // to the tile's own corner, as they are for a tile without margin. The offset further
            // down relies on that.
            std::vector<float> xyz = ReadFloats(verts.GetHandle());
            std::vector<float> n = job.Normals ? ReadFloats(norms.GetHandle()) : std::vector<float>{};
            const auto* f = static_cast<const int32_t*>(qbuffer_GetPtr(faces.GetHandle()));
            std::vector<int32_t> idx(f, f + (f ? qbuffer_nItems(faces.GetHandle()) : 0));
            const int total = static_cast<int>(xyz.size() / 3);
            const int dropped =
                meshdlg::TrimToTile(xyz, n, idx, x.X0 - c.X0, x.Y0 - c.Y0, x.X1 - x.X0, x.Y1 - x.Y0, s);
            qelWriteToLog(qelFormat("Tile (%d,%d): %d/%d verts deleted (%d remaining)", t.Tx, t.Ty, dropped, total,
                              total - dropped));
            // The trimmed arrays are usually shorter, so the buffers are set up again with the new
            // counts. Faces are counted in single indices, three to a triangle.
            if (!WriteFloats(verts.GetHandle(), xyz) || (job.Normals && !WriteFloats(norms.GetHandle(), n)) ||
                !qbuffer_InitByType(faces.GetHandle(), static_cast<int32_t>(idx.size()), qVarID_int))
                return RunFail("decimator failed");
            if (!idx.empty())
                std::memcpy(qbuffer_GetPtr(faces.GetHandle()), idx.data(), idx.size() * sizeof(int32_t));
        }

        // The mesh.
        if (qstr_Lower(ext) == "3ds" && verts.nItems() >= 32768)
        {
            // Reached after the trim, so vertices in the margin do not count toward the limit. The
            // tile's auxiliary images have been saved by now and remain.
            qapp_MessageBox("Error: triangle count exceeded 32k limit for 3DS format. Please increase 'max. "
                                  "error' and try again.",
                                  platform::MB_OK);
            return false;
        }
        // One index buffer serves both positions and normals, because normal i belongs to vertex
        // i; TrimToTile keeps the two arrays in step. Without normals both normal arguments are
        // null.
        CqMesh mesh;
        CqMeshFaceGroup group;
        if (!mesh.Create() || !mesh.SetCoords(verts.GetHandle(), job.Normals ? norms.GetHandle() : nullptr, nullptr) ||
            mesh.NewFaceGroup(group, "") < 0 ||
            !group.Init(MESHMODE_TRIANGLES, withTexture ? "terrain_mtl" : nullptr, faces.GetHandle(),
                        job.Normals ? faces.GetHandle() : nullptr, nullptr))
            return RunFail("cannot create mesh");
        if (withTexture)
        {
            // Gets the scale and the tile's size but no position, so it has to run while the
            // vertices still start at the tile's corner, before the offset and the axis swap.
            if (!GenTexCoords(mesh.GetHandle(), s, x.Width(), x.Height()))
                return RunFail("cannot generate texture coords");
            // The texture needs an entry under "TX" in the job's formats, next to those of the
            // auxiliary maps.
            const auto it = job.Formats.find("TX");
            if (it == job.Formats.end())
                return RunFail("cannot get file extension for TX");
            const qelVar hFormat = qformat_GetFormatByExt("TX", 3, it->second.c_str());
            if (!hFormat)
                return RunFail("cannot get format handler for TX");
            const char* fe = qformat_GetExt(hFormat);
            std::string texExt = fe && *fe ? fe : it->second;
            if (!texExt.empty() && texExt.front() == '.')
                texExt.erase(0, 1);
            const std::string texFile = meshdlg::ImageFileName(base, first, t.Tx, t.Ty, "TX", texExt);
            // Saved under the same name that the material's diffuse texture refers to below.
            if (!qmap_SaveFile(hTexOut, texFile.c_str(), hFormat, false, true))
                return RunFail("cannot export texture map");
            CqMeshMtl mtl;
            if (mesh.NewMaterial(mtl, "terrain_mtl") < 0)
                return RunFail("cannot create new material");
            // The fourth component is the colour's opacity, which mesh
            // writers pass on (the MTL dissolve, the .X alpha): the terrain
            // is opaque.
            if (!mtl.SetAmbient({0, 0, 0, 1}, nullptr))
                return RunFail("cannot set ambient tile colour");
            if (!mtl.SetDiffuse({0.8f, 0.8f, 0.8f, 1}, texFile.c_str()))
                return RunFail("cannot set diffuse tile texture");
            if (!mtl.SetSpecular({0.2f, 0.2f, 0.2f, 1}, nullptr, 1.0f))
                return RunFail("cannot set specular tile colour");
            const int32_t illum = 1;
            if (const qelVar h = qlist_CreateItem(mtl.hInfoEx, qVarID_int, "MTL_illum"))
                (void)qvar_SetValueEx(h, qVarID_int, &illum); // an item of another type keeps its value
        }
        // Moves the tile from its own corner to its place on the map, which makes separately saved
        // tiles line up. With s = 2 and ox = -1025, a tile starting at column 512 moves by 1024 -
        // 1025 = -1.
        if (!qmesh_Offset(&mesh, x.X0 * s + ox, x.Y0 * s + oy, 0.0f))
            return RunFail("cannot export mesh file");
        // The shift along the third axis is worked out for a mesh that is already in place, so the
        // swap must follow the offset above. For a whole map with H = 1025 and s = 2 it is 2048
        // with the origin at the corner, and 2048 - 2050 = -2 with the origin at the centre.
        if (job.AxisMode == 1 && (!qmesh_SwapAxesToXrightZforwardYup(&mesh) ||
                                  !qmesh_Offset(&mesh, 0.0f, 0.0f, (regionH - 1) * s + 2.0f * oy)))
            return RunFail("cannot export mesh file");
        if (job.FaceMode == 1 && !qmesh_ReverseWindFaces(&mesh))
            return RunFail("cannot export mesh file");
        mesh.SetName(t.MeshName.c_str());
        // The save call is told the axis mode as well, although for mode 1 the vertices have
        // already been swapped above.
        CqList options;
        const int32_t axisMode = job.AxisMode;
        if (const qelVar h = options.CreateItem(qVarID_int, "AxisMode"))
            (void)qvar_SetValueEx(h, qVarID_int, &axisMode); // an item of another type keeps its value
        // The mesh is saved last, when the images belonging to the tile are already on disk.
        if (!qmesh_Save(&mesh, t.MeshFile.c_str(), 0, options.GetHandle()))
            return RunFail("cannot export mesh file");
    }
    return true;
}
