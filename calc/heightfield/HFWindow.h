#pragma once
// A rectangle of a height field's pixels copied out whole for the erosion
// passes, which read and write around each pixel many times: a mosaic's
// tiles are locked once per copy instead of once per pixel. Coordinates are
// the passes' own: on a wrapping map they run on past the edges, and the
// copy holds the wrapped pixels there.
#include <cstddef>
#include <cstdint>
#include <vector>

class CMapWrap;

class HFWindow
{
public:
    // [x0, x1] x [y0, y1]; inside the map unless it wraps. Without
    // forWriting the copy is only read (Store writes nothing). False after a
    // failed read (reported).
    [[nodiscard]] bool Load(CMapWrap& map, int x0, int y0, int x1, int y1, bool forWriting = true);
    // Writes back the pixels whose bits changed since Load; on a wrapping
    // map the window must be no wider and no higher than the map, so that
    // each pixel is in it once. False after a failed write (reported).
    [[nodiscard]] bool Store(CMapWrap& map);

    float& At(int x, int y) { return m_Px[Index(x, y)]; }
    float At(int x, int y) const { return m_Px[Index(x, y)]; }

private:
    size_t Index(int x, int y) const
    {
        return static_cast<size_t>(y - m_Y0) * static_cast<size_t>(m_W) + static_cast<size_t>(x - m_X0);
    }
    // Copies between the window and the map, run by run of map pixels.
    bool Copy(CMapWrap& map, bool store);

    std::vector<float> m_Px;
    std::vector<float> m_Was;
    int m_X0 = 0;
    int m_Y0 = 0;
    int m_W = 0;
    int m_H = 0;
    bool m_Writable = false;
};
