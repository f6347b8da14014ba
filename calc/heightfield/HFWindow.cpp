#include "calc/heightfield/HFWindow.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/MapSpans.h"
#include "maps/CMapWrap.h"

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
    // Every tile a row of the window crosses stays held while the rows go by.
    const int edge = map.IsMosaic() ? map.GetMosaicTileSize() : 0;
    MapSpans<float> spans(map, edge > 0 ? std::max(8, m_W / edge + 3) : 8);
    const bool direct = store ? spans.Writable() : spans.Readable();
    // Each row in runs that are contiguous in the map: cut where a wrapping
    // map's edge or a tile's edge runs through it.
    for (int wy = 0; wy < m_H; ++wy)
    {
        const int my = Wrap(m_Y0 + wy, H);
        for (int wx = 0; wx < m_W;)
        {
            const int mx = Wrap(m_X0 + wx, W);
            int cols = std::min(m_W - wx, W - mx);
            const size_t k = static_cast<size_t>(wy) * static_cast<size_t>(m_W) + static_cast<size_t>(wx);
            int count = 0;
            float* run = direct ? spans.Span(mx, my, false, count) : nullptr;
            bool ok = true;
            if (run)
            {
                cols = std::min(cols, count);
                // Only the tiles whose bits changed are marked written.
                if (Transfer(&m_Px[k], store ? &m_Was[k] : nullptr, run, cols, store))
                    spans.MarkWritten(mx, my);
            }
            else
            {
                // Through the map's own pixel access.
                if (edge > 0)
                    cols = std::min(cols, edge - mx % edge);
                for (int c = 0; c < cols && ok; ++c)
                {
                    float& v = m_Px[k + static_cast<size_t>(c)];
                    if (!store)
                        ok = map.GetPixel(mx + c, my, &v);
                    else if (std::memcmp(&v, &m_Was[k + static_cast<size_t>(c)], sizeof(float)) != 0)
                        ok = map.SetPixel(mx + c, my, &v);
                }
            }
            if (!ok)
            {
                ReportError(FormatStr("HFWindow error\r\n - cannot %s pixels of row %d", store ? "write" : "read", my));
                return false;
            }
            wx += cols;
        }
    }
    return true;
}
