#pragma once
// The benchmarks' own DEM: fractal-Brownian terrain (gradient noise summed
// over octaves from a quarter of the map down to two pixels, amplitudes
// growing with the wavelength to the power 0.8, as real relief roughly
// does), so that the peers and our calculations meet ridges, valleys and
// thousands of closed pits instead of smooth sine hills. Deterministic: the
// same size and seed give the same altitudes on any machine and any number
// of threads, since every pixel is computed on its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

namespace bench_dem
{
// The horizontal scale of every benchmark DEM (metres per pixel).
constexpr float kPixelSize = 10.0f;

inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ salt * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Gradient noise in about -1 .. 1 at (x, y) in lattice units.
inline float GradientNoise(double x, double y, uint32_t salt)
{
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<uint32_t>(static_cast<int64_t>(fx));
    const auto iy = static_cast<uint32_t>(static_cast<int64_t>(fy));
    const float tx = static_cast<float>(x - fx);
    const float ty = static_cast<float>(y - fy);
    auto dot = [salt](uint32_t cx, uint32_t cy, float dx, float dy) {
        // Eight unit directions.
        static constexpr float kG[8][2] = {{1.0f, 0.0f},          {-1.0f, 0.0f},          {0.0f, 1.0f},
                                           {0.0f, -1.0f},         {0.7071f, 0.7071f},     {-0.7071f, 0.7071f},
                                           {0.7071f, -0.7071f},   {-0.7071f, -0.7071f}};
        const float* g = kG[Hash(cx, cy, salt) & 7u];
        return g[0] * dx + g[1] * dy;
    };
    const float n00 = dot(ix, iy, tx, ty);
    const float n10 = dot(ix + 1, iy, tx - 1.0f, ty);
    const float n01 = dot(ix, iy + 1, tx, ty - 1.0f);
    const float n11 = dot(ix + 1, iy + 1, tx - 1.0f, ty - 1.0f);
    auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
    const float u = fade(tx);
    const float v = fade(ty);
    const float a = n00 + u * (n10 - n00);
    const float b = n01 + u * (n11 - n01);
    return 1.41f * (a + v * (b - a));
}

// Altitudes (metres) of rows y0 .. y1 - 1 of an n x n DEM into rows[y].
inline void FillRows(float* const* rows, int n, int y0, int y1, uint32_t seed)
{
    std::vector<int> wavelengths;
    for (int w = std::max(2, n / 4); w >= 2; w /= 2)
        wavelengths.push_back(w);
    for (int y = y0; y < y1; ++y)
    {
        float* out = rows[y];
        std::fill(out, out + n, 0.0f);
        for (size_t o = 0; o < wavelengths.size(); ++o)
        {
            const double w = wavelengths[o];
            const float amplitude = 2.0f * static_cast<float>(std::pow(w, 0.8));
            const uint32_t salt = seed * 131u + static_cast<uint32_t>(o);
            // Each octave shifted, so that no lattice points coincide.
            const double ox = (Hash(static_cast<uint32_t>(o), 1u, seed) & 0xffffu) / 65536.0 * 977.0;
            const double oy = (Hash(static_cast<uint32_t>(o), 2u, seed) & 0xffffu) / 65536.0 * 977.0;
            const double gy = y / w + oy;
            for (int x = 0; x < n; ++x)
                out[x] += amplitude * GradientNoise(x / w + ox, gy, salt);
        }
    }
}

// Fills rows[0 .. n - 1] (each n floats) on every processor.
inline void Fill(float* const* rows, int n, uint32_t seed)
{
    const int threads = std::max(1, std::min(static_cast<int>(std::thread::hardware_concurrency()), 16));
    std::vector<std::thread> pool;
    const int band = (n + threads - 1) / threads;
    for (int t = 0; t < threads; ++t)
    {
        const int y0 = t * band;
        const int y1 = std::min(n, y0 + band);
        if (y0 < y1)
            pool.emplace_back([=] { FillRows(rows, n, y0, y1, seed); });
    }
    for (std::thread& thread : pool)
        thread.join();
}

// The DEM as one row-major block, made once per size and seed (benchmarks
// that interleave their sizes switch between them often).
inline const std::vector<float>& Get(int n, uint32_t seed = 1)
{
    static std::map<std::pair<int, uint32_t>, std::vector<float>> dems;
    std::vector<float>& dem = dems[{n, seed}];
    if (dem.empty())
    {
        dem.resize(static_cast<size_t>(n) * n);
        std::vector<float*> rows(static_cast<size_t>(n));
        for (int y = 0; y < n; ++y)
            rows[static_cast<size_t>(y)] = dem.data() + static_cast<size_t>(y) * n;
        Fill(rows.data(), n, seed);
    }
    return dem;
}

// The DEM into a height field in RAM (never a mosaic) at kPixelSize; aborts
// when the map cannot be made.
inline void FillMap(CMapWrap& hf, int n, uint32_t seed = 1)
{
    if (!(hf.IsInitialisedAs(MAPTYPE_HF) && !hf.IsMosaic() && hf.GetWidth() == n && hf.GetHeight() == n))
    {
        if (hf.IsInitialised())
            hf.FreeMap(true);
        if (!hf.InitMap2(n, n, MAPTYPE_HF, kPixelSize, false, MAPALLOC_RAM, 0))
            std::abort();
    }
    const std::vector<float>& dem = Get(n, seed);
    for (int y = 0; y < n; ++y)
        std::memcpy(hf.GetLinePtr(y), dem.data() + static_cast<size_t>(y) * n, static_cast<size_t>(n) * sizeof(float));
}
} // namespace bench_dem
