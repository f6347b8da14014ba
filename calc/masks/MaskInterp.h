#pragma once
// The terrain values of the mask pixels when the attributes map is finer
// than the height field: each output pixel (x, y) reads the height field at
// hx = x / (width - 1) x (heightfield width - 1), and likewise hy, with the
// pixel services' interpolation (altitude: the samples found, weighted; the
// slopes: the pixel slopes of the two cell corners of each row, weighted).
// An output one pixel wide or tall takes the height-field pixel nearest its
// centre in that direction.
//
// A block copies the maps around it once and interpolates from that copy,
// which gives the pixel services' values without a map call per sample; a
// map that wraps goes through the services themselves. The copies live in
// buffers the sampler lends to one block at a time and takes back when the
// block ends, so a worker's next block writes over the same memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

    // The buffers of one block's copies, kept from block to block.
    struct Scratch;

    class Block
    {
      public:
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        // Altitude, slope, water-table depth and salinity of pixels xa..xb
        // of output row y; false after one report.
        [[nodiscard]] bool Row(int y, int xa, int xb, float* alt, float* grad, float* depth, float* salin);

        // One map's pixels of the block's window, as floats (the water
        // map's levels, with their wet flags).
        struct Grid
        {
            bool Services = true; // read through the map's pixel services
            int X0 = 0;
            int Y0 = 0;
            int GW = 0;
            int MW = 0; // the map's size
            int MH = 0;
            const float* V = nullptr;     // the window's values, row by row
            const uint8_t* Wet = nullptr; // and the water map's wet flags
            bool In(int x, int y) const { return x >= 0 && y >= 0 && x < MW && y < MH; }
            size_t At(int x, int y) const
            {
                return static_cast<size_t>(y - Y0) * static_cast<size_t>(GW) + static_cast<size_t>(x - X0);
            }
            // As LinInterpHF: the samples that exist, weighted by their share.
            bool Interp(double x, double y, float& out) const;
            // As the water map's LinInterp: the level of the wet samples.
            bool Level(double x, double y, float& out) const;
        };

      private:
        friend class CMaskInterp;
        Block(const CMaskInterp& owner, std::unique_ptr<Scratch> scratch);
        bool Diff(int x, int y, int dx, int dy, float& out) const;
        bool DiffEx(double x, double y, int dx, int dy, float& out) const;

        const CMaskInterp& m_Owner;
        std::unique_ptr<Scratch> m_Scratch;
        Grid m_HF;
        Grid m_WM;
        Grid m_WS;
    };

    // The block's window of the height field; null after one report.
    std::unique_ptr<Block> Load(const TileArea& area) const;

    ~CMaskInterp();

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
    // The buffers of the blocks that ended, for the next ones.
    mutable std::mutex m_PoolLock;
    mutable std::vector<std::unique_ptr<Scratch>> m_Pool;
};
