#pragma once
// The terrain values of the mask pixels when the attributes map is finer
// than the height field: each output pixel (x, y) reads the height field at
// hx = x / (width - 1) x (heightfield width - 1), and likewise hy, with the
// pixel services' interpolation (altitude: the samples found, weighted; the
// slopes: the pixel slopes of the two cell corners of each row, weighted).
// An output one pixel wide or tall takes the height-field pixel nearest its
// centre in that direction.
//
// A block copies the height field around it once and interpolates from that
// copy, which gives the pixel services' values without a map call per
// sample; a height field that wraps goes through the services themselves.
// The water level and salinity always do.
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/derived/TileJobs.h"

class CMapWrap;

class CMaskInterp
{
public:
    // wm, ws: null when the run leaves them out.
    CMaskInterp(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, int width, int height);

    double HX(int x) const { return Coord(x, m_OutW, m_HFW); }
    double HY(int y) const { return Coord(y, m_OutH, m_HFH); }

    class Block
    {
    public:
        // Altitude, slope, water-table depth and salinity of pixels xa..xb
        // of output row y; false after one report.
        [[nodiscard]] bool Row(int y, int xa, int xb, float* alt, float* grad, float* depth, float* salin);

    private:
        friend class CMaskInterp;
        explicit Block(const CMaskInterp& owner) : m_Owner(owner) {}
        bool In(int x, int y) const;
        float H(int x, int y) const
        {
            return m_Grid[static_cast<size_t>(y - m_Y0) * static_cast<size_t>(m_GW) + static_cast<size_t>(x - m_X0)];
        }
        bool Diff(int x, int y, int dx, int dy, float& out) const;
        bool DiffEx(double x, double y, int dx, int dy, float& out) const;
        bool Altitude(double x, double y, float& out) const;

        const CMaskInterp& m_Owner;
        bool m_Services = false; // read through the map's pixel services
        int m_X0 = 0;
        int m_Y0 = 0;
        int m_GW = 0;
        std::vector<float> m_Grid; // the height field's pixels of the window
    };

    // The block's window of the height field; null after one report.
    std::unique_ptr<Block> Load(const TileArea& area) const;

private:
    static double Coord(int v, int out, int hf);

    CMapWrap& m_HF;
    CMapWrap* m_WM;
    CMapWrap* m_WS;
    int m_OutW;
    int m_OutH;
    int m_HFW;
    int m_HFH;
    float m_Scale;
    bool m_Wrap;
};
