#include "calc/heightfield/HFWindow.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"

namespace
{
int Wrap(int v, int n)
{
    v %= n;
    return v < 0 ? v + n : v;
}

// Window values and map values of one run: loads copy in, stores write the
// values whose bits changed. Returns whether anything was written.
bool Transfer(float* win, const float* was, float* map, int count, bool store)
{
    if (!store)
    {
        std::memcpy(win, map, static_cast<size_t>(count) * sizeof(float));
        return false;
    }
    bool wrote = false;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(&win[i], &was[i], sizeof(float)) != 0)
        {
            map[i] = win[i];
            wrote = true;
        }
    return wrote;
}
} // namespace

bool HFWindow::Load(CMapWrap& map, int x0, int y0, int x1, int y1, bool forWriting)
{
    m_X0 = x0;
    m_Y0 = y0;
    m_W = x1 - x0 + 1;
    m_H = y1 - y0 + 1;
    m_Px.resize(static_cast<size_t>(m_W) * static_cast<size_t>(m_H));
    m_Writable = false;
    if (!Copy(map, false))
        return false;
    m_Writable = forWriting;
    if (forWriting)
        m_Was = m_Px;
    return true;
}

bool HFWindow::Store(CMapWrap& map)
{
    return !m_Writable || Copy(map, true);
}

bool HFWindow::Copy(CMapWrap& map, bool store)
{
    const int W = map.GetWidth();
    const int H = map.GetHeight();
    const bool mosaic = map.IsMosaic() && map.GetMosaicTileSize() > 0;
    // Rows straight in RAM unless the pixel setter keeps mip levels.
    const bool ram = !mosaic && map.GetAllocMode() == MAPALLOC_RAM && !map.GetMipMapsEnabled();
    const int edge = mosaic ? map.GetMosaicTileSize() : std::max(W, H);
    bool wrote = false;
    // The window in pieces that are contiguous in the map (cut where a
    // wrapping map's edge runs through it), then in tiles.
    for (int wy = 0; wy < m_H;)
    {
        const int my0 = Wrap(m_Y0 + wy, H);
        const int ty = my0 / edge;
        const int rows = std::min({m_H - wy, H - my0, (ty + 1) * edge - my0});
        for (int wx = 0; wx < m_W;)
        {
            const int mx0 = Wrap(m_X0 + wx, W);
            const int tx = mx0 / edge;
            const int cols = std::min({m_W - wx, W - mx0, (tx + 1) * edge - mx0});
            CSubMap* sub = nullptr;
            bool locked = false;
            if (mosaic && !map.GetMipMapsEnabled())
            {
                locked = map.SetMosaicTileLock(tx, ty, true);
                sub = locked ? map.GetMosaicSubMap(tx, ty) : nullptr;
                if (sub && (sub->GetWidth() < mx0 - tx * edge + cols || sub->GetHeight() < my0 - ty * edge + rows))
                    sub = nullptr;
            }
            bool tileWrote = false;
            bool ok = true;
            for (int r = 0; r < rows && ok; ++r)
            {
                const size_t k = static_cast<size_t>(wy + r) * static_cast<size_t>(m_W) + static_cast<size_t>(wx);
                float* row = nullptr;
                if (ram)
                    row = reinterpret_cast<float*>(map.GetLinePtr(my0 + r));
                else if (sub)
                    row = reinterpret_cast<float*>(sub->LinePtrFast(my0 + r - ty * edge));
                if (row)
                {
                    row += ram ? mx0 : mx0 - tx * edge;
                    tileWrote |= Transfer(&m_Px[k], store ? &m_Was[k] : nullptr, row, cols, store);
                    continue;
                }
                // Through the map's own pixel access.
                for (int c = 0; c < cols && ok; ++c)
                {
                    float& v = m_Px[k + static_cast<size_t>(c)];
                    if (!store)
                        ok = map.GetPixel(mx0 + c, my0 + r, &v);
                    else if (std::memcmp(&v, &m_Was[k + static_cast<size_t>(c)], sizeof(float)) != 0)
                        ok = map.SetPixel(mx0 + c, my0 + r, &v);
                }
            }
            if (tileWrote && mosaic)
                map.MarkMosaicTileModified(tx, ty);
            if (locked)
                map.SetMosaicTileLock(tx, ty, false);
            wrote |= tileWrote;
            if (!ok)
            {
                ReportError(FormatStr("HFWindow error\r\n - cannot %s pixels of row %d", store ? "write" : "read", my0));
                return false;
            }
            wx += cols;
        }
        wy += rows;
    }
    // Rows written straight into the map bypass the setter, which would have
    // dropped the stored altitude range.
    if (wrote)
        map.ResetMinMaxAlt();
    return true;
}
