/*
 * Works out what the dialogs show and what an export writes, with no window involved. Small
 * functions turn text into numbers and back and step the spin values within their bounds.
 * PlanExport turns the export choices into a row-by-row list of tiles, using CeilDiv, ScaledRange
 * and NearestPowerOfTwo, and stores a problem in the tile's Error text instead of reporting it.
 * TrimToTile belongs to a later stage: it cuts a mesh made from a tile's enlarged Copied range
 * back to its Extent.
 */
#include "MeshDialogRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sdk/qelFormat.h"
#include "sdk/CqStr.h"

namespace meshdlg
{
namespace
{
int PowerAbove(int v) // the smallest power of two above v
{
    // Strictly above: 512 gives 1024. The bound on p ends the doubling at 2^29, so the shift
    // cannot overflow for a huge v.
    int p = 1;
    while (p <= v && p < (1 << 29))
        p <<= 1;
    return p;
}

int PowerBelow(int v) // the largest power of two below v (1 at least)
{
    // Strictly below: 512 gives 256, 600 gives 512.
    int p = 1;
    while (p * 2 < v)
        p <<= 1;
    return p;
}

int CeilDiv(int a, int b)
{
    // Needs a positive b; callers ensure it by ruling out tile sizes below 2.
    return a <= 0 ? 0 : (a + b - 1) / b;
}
} // namespace

// Measures the number by hand and passes just that part to strtod, so the other forms strtod
// accepts do not get through: "inf" gives 0, and "0x10" stops after its first digit.
float ParseLeadingFloat(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (!digits)
        return 0.0f;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        // An exponent counts only when a digit follows, so a half-typed "2e+" reads as 2.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
        {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    return static_cast<float>(std::strtod(text.substr(start, i - start).c_str(), nullptr));
}

std::string FormatMaxError(float value)
{
    return qelFormat("%.3g", static_cast<double>(value));
}

std::string FormatTriangleCount(int triangles)
{
    if (triangles < 1000)
        return qelFormat("%d", triangles);
    return qelFormat("%.1fk", triangles / 1000.0);
}

std::string LimitText(const MeshLimits& limits)
{
    if (limits.MaxTriangles > 0 && limits.MaxVertices > 0)
        return qelFormat("Limit: %d triangles, %d vertices", limits.MaxTriangles, limits.MaxVertices);
    if (limits.MaxTriangles > 0)
        return qelFormat("Limit: %d triangles", limits.MaxTriangles);
    if (limits.MaxVertices > 0)
        return qelFormat("Limit: %d vertices", limits.MaxVertices);
    return {};
}

std::string OverLimitText(const MeshLimits& limits, int triangles, int vertices)
{
    // Triangles are tested first, so a mesh over both limits is reported for its triangles alone.
    // A count equal to its limit passes.
    const char* advice = "\r\n\r\nPlease increase 'max. error' and try again.";
    if (limits.MaxTriangles > 0 && triangles > limits.MaxTriangles)
        return qelFormat("The decimated mesh has %d triangles; this file format allows at most %d.", triangles,
                      limits.MaxTriangles) +
               advice;
    if (limits.MaxVertices > 0 && vertices > limits.MaxVertices)
        return qelFormat("The decimated mesh has %d vertices; this file format allows at most %d.", vertices,
                      limits.MaxVertices) +
               advice;
    return {};
}

float StepDecimatorMaxError(float value, int delta)
{
    // Doubling leaves 0 at 0 here, unlike the export dialog's step, which restarts from 1.
    value = delta < 0 ? value * 2.0f : value * 0.5f;
    return value < 0.0f ? 0.0f : value;
}

float StepExportMaxError(float value, int delta, bool& beep)
{
    beep = false;
    if (delta < 0)
    {
        value *= 2.0f;
        if (value == 0.0f)
            value = 1.0f;
    }
    else
    {
        value *= 0.5f;
        // Tested before the clamp below, so a value such as -2 comes back as 0 without a beep.
        beep = value == 0.0f;
    }
    return value < 0.0f ? 0.0f : value;
}

int StepTileSize(int tileSize, int delta)
{
    // The steps work on the span T - 1. From 513 the span is 512, giving 1025 upward and 257
    // downward; 600 goes to 1025 or 513.
    const int span = tileSize - 1;
    int t = delta <= 0 ? PowerAbove(span) + 1 : PowerBelow(span) + 1;
    return std::clamp(t, 65, 8193);
}

std::string TileCountText(bool tiling, int tileSize, int width, int height)
{
    if (!tiling)
        return "";
    if (tileSize < 2)
        return "Invalid tile size";
    // Neighbouring tiles share a border pixel, so spans are divided, not pixel counts: width 1025
    // at tile size 513 gives 1024 / 512 = 2.
    const int nx = CeilDiv(width - 1, tileSize - 1);
    const int ny = CeilDiv(height - 1, tileSize - 1);
    if (nx == 1 && ny == 1)
        return "One tile?";
    return qelFormat("%d x %d tiles", nx, ny);
}

ExtensionRule RuleForExtension(const std::string& ext)
{
    const std::string e = qstr_Lower(ext);
    if (e == "3ds")
        return {false, true};
    if (e == "b3d" || e == "tin")
        return {false, false};
    return {true, true};
}

int NearestPowerOfTwo(int size)
{
    if (size <= 1)
        return 1;
    // The loop ends with below <= size < 2 * below. For 769 the distances are 257 to 512 and 255
    // to 1024, so 1024 wins.
    int below = 1;
    while (below * 2 <= size)
        below <<= 1;
    if (below == size)
        return size;
    const int above = below * 2;
    return (size - below < above - size) ? below : above;
}

std::string ImageFileName(const std::string& base, bool firstOrWhole, int tx, int ty, const std::string& map,
                          const std::string& ext)
{
    if (firstOrWhole)
        return base + "_" + map + "." + ext;
    return base + qelFormat("_x%dy%d_", tx, ty) + map + "." + ext;
}

Range ScaledRange(const Range& tile, int hfWidth, int mapWidth, int mapHeight)
{
    // With a field 1024 wide and a map 2048 wide r is 2, so columns 512..1023 become 1024..2046.
    const double r = hfWidth > 0 ? static_cast<double>(mapWidth) / hfWidth : 1.0;
    Range out;
    out.X0 = static_cast<int>(tile.X0 * r);
    out.Y0 = static_cast<int>(tile.Y0 * r);
    out.X1 = std::min(static_cast<int>(tile.X1 * r), mapWidth - 1);
    out.Y1 = std::min(static_cast<int>(tile.Y1 * r), mapHeight - 1);
    return out;
}

ExportPlan PlanExport(const ExportInput& in)
{
    ExportPlan plan;
    const int T = in.TileSize;
    const int regionW = in.UseArea ? in.AreaWidth : in.Width;
    const int regionH = in.UseArea ? in.AreaHeight : in.Height;
    // Otherwise the counts stay at 1. With tiling on and T below 2, that one tile comes out
    // narrower than 2 pixels and gets an Error, and nothing is divided by T - 1 here.
    if (in.Tiles && T >= 2)
    {
        plan.TilesX = CeilDiv(regionW - 1, T - 1);
        plan.TilesY = CeilDiv(regionH - 1, T - 1);
    }
    // The two edge methods exclude each other and both need tiling. T = 513 over the whole map
    // takes the first, as 512 is a multiple of 64; T = 500 or a selected area takes brute force.
    plan.EdgeOptimisation = in.Tiles && !in.UseArea && T >= 2 && (T - 1) % 64 == 0;
    plan.BruteForceEdges = in.Tiles && !plan.EdgeOptimisation;
    const int ax = in.UseArea ? in.AreaX0 : 0;
    const int ay = in.UseArea ? in.AreaY0 : 0;
    const int areaLastX = ax + in.AreaWidth - 1;
    const int areaLastY = ay + in.AreaHeight - 1;
    for (int ty = 0; ty < plan.TilesY; ++ty)
        for (int tx = 0; tx < plan.TilesX; ++tx)
        {
            ExportTile t;
            t.Tx = tx;
            t.Ty = ty;
            const bool first = !in.Tiles || (tx == 0 && ty == 0);
            t.MeshFile = first ? in.FileName : in.Base + qelFormat("_x%dy%d.", tx, ty) + in.Ext;
            t.MeshName = first ? "TerrainMesh" : qelFormat("TerrainMesh_x%dy%d", tx, ty);
            // Range's fields run X0, X1, Y0, Y1, so the braced lists below give both x ends before
            // the y ends.
            Range& e = t.Extent;
            if (!in.Tiles && !in.UseArea)
                e = {0, in.Width - 1, 0, in.Height - 1};
            else if (!in.Tiles)
                e = {ax, areaLastX, ay, areaLastY};
            else
            {
                // Starts lie T - 1 apart, so T = 513 gives 0..512, then 512..1024.
                e.X0 = ax + (T - 1) * tx;
                e.Y0 = ay + (T - 1) * ty;
                if (in.UseArea && e.X0 >= areaLastX + 1)
                    t.Error = "tile is outside selected area (x axis)";
                else if (in.UseArea && e.Y0 >= areaLastY + 1)
                    t.Error = "tile is outside selected area (y axis)";
                e.X1 = e.X0 + T - 1;
                e.Y1 = e.Y0 + T - 1;
                if (in.UseArea)
                {
                    e.X1 = std::min(e.X1, areaLastX);
                    e.Y1 = std::min(e.Y1, areaLastY);
                }
            }
            // The first error found is kept. The tile still enters the plan, and the export stops
            // on reaching it.
            if (t.Error.empty() && e.X0 >= in.Width)
                t.Error = "tile is outside map area (x axis)";
            else if (t.Error.empty() && e.Y0 >= in.Height)
                t.Error = "tile is outside map area (y axis)";
            // The copy stays on the map: a tile reaching past the last column
            // or row would be refused on a map that does not wrap.
            e.X1 = std::min(e.X1, in.Width - 1);
            e.Y1 = std::min(e.Y1, in.Height - 1);
            // Checked after the limits above, because they can shrink the tile.
            if (t.Error.empty() && e.Width() < 2)
                t.Error = "invalid output tile size (x axis)";
            else if (t.Error.empty() && e.Height() < 2)
                t.Error = "invalid output tile size (y axis)";
            t.Copy = in.Tiles || in.UseArea;
            t.Copied = e;
            if (plan.EdgeOptimisation)
            {
                // With T = 513 on a map 1537 wide, tile 1 covers 512..1024 and copies 448..1088.
                // At the map's border the margin is cut short.
                t.Copied.X0 = std::max(e.X0 - 64, 0);
                t.Copied.Y0 = std::max(e.Y0 - 64, 0);
                t.Copied.X1 = std::min(e.X1 + 64, in.Width - 1);
                t.Copied.Y1 = std::min(e.Y1 + 64, in.Height - 1);
            }
            if (t.Copy && in.TexWidth > 0 && in.TexHeight > 0)
            {
                t.CutTexture = true;
                // Scaled from Extent, not Copied: the margin is trimmed off the mesh, so the image
                // must leave it out too.
                t.Texture = ScaledRange(e, in.Width, in.TexWidth, in.TexHeight);
                t.TexOutWidth = in.PowerOfTwo ? NearestPowerOfTwo(t.Texture.Width()) : t.Texture.Width();
                t.TexOutHeight = in.PowerOfTwo ? NearestPowerOfTwo(t.Texture.Height()) : t.Texture.Height();
            }
            plan.Tiles.push_back(t);
        }
    return plan;
}

int TrimToTile(std::vector<float>& xyz, std::vector<float>& normals, std::vector<int32_t>& faces, int dx, int dy,
               int spanX, int spanY, float s)
{
    const size_t n = xyz.size() / 3;
    const bool withNormals = normals.size() == xyz.size();
    std::vector<int32_t> renumber(n, -1);
    std::vector<float> keptXyz, keptNorm;
    int32_t kept = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // With dx = 64, s = 2 and spanX = 512, a vertex at x = 1152 moves to 1024, pixel 512, and
        // stays; one at 1154 lands on pixel 513 and is dropped.
        const float x = xyz[3 * i] - static_cast<float>(dx) * s;
        const float y = xyz[3 * i + 1] - static_cast<float>(dy) * s;
        // Truncation toward zero, as the pixel of a vertex is taken.
        const int px = static_cast<int>(x / s);
        const int py = static_cast<int>(y / s);
        if (px < 0 || px > spanX || py < 0 || py > spanY)
            continue;
        // Position alone decides, so a vertex stays even when none of the remaining faces uses it.
        renumber[i] = kept++;
        keptXyz.insert(keptXyz.end(), {x, y, xyz[3 * i + 2]});
        if (withNormals)
            keptNorm.insert(keptNorm.end(), normals.begin() + 3 * i, normals.begin() + 3 * i + 3);
    }
    std::vector<int32_t> keptFaces;
    for (size_t f = 0; f + 2 < faces.size(); f += 3)
    {
        // -1 marks a dropped vertex and also an index outside the array; either one removes the
        // face.
        int32_t a = -1, b = -1, c = -1;
        if (faces[f] >= 0 && size_t(faces[f]) < n)
            a = renumber[size_t(faces[f])];
        if (faces[f + 1] >= 0 && size_t(faces[f + 1]) < n)
            b = renumber[size_t(faces[f + 1])];
        if (faces[f + 2] >= 0 && size_t(faces[f + 2]) < n)
            c = renumber[size_t(faces[f + 2])];
        if (a >= 0 && b >= 0 && c >= 0)
            keptFaces.insert(keptFaces.end(), {a, b, c});
    }
    xyz.swap(keptXyz);
    if (withNormals)
        normals.swap(keptNorm);
    faces.swap(keptFaces);
    return static_cast<int>(n) - kept;
}
} // namespace meshdlg
