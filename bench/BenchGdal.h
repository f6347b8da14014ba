#pragma once
// GDAL's DEM tools as the peers of our height-field calculations: the same
// altitudes as a GDAL dataset in memory, and GDALDEMProcessing on it timed in
// process. Only when GDAL was found at configure time (bench/install-peers.sh
// installs it).
#ifdef M4TR_HAVE_GDAL
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <gdal.h>
#include <gdal_utils.h>

#include "BenchRatio.h"
#include "maps/CMapWrap.h"

class BenchGdalDem
{
public:
    // hf: a float height field in RAM; pixelSize: its horizontal scale.
    BenchGdalDem(CMapWrap& hf, double pixelSize)
    {
        GDALAllRegister();
        const int nx = hf.GetWidth();
        const int ny = hf.GetHeight();
        Mem = GDALCreate(GDALGetDriverByName("MEM"), "", nx, ny, 1, GDT_Float32, nullptr);
        if (!Mem)
            std::abort();
        double transform[6] = {0.0, pixelSize, 0.0, 0.0, 0.0, -pixelSize};
        GDALSetGeoTransform(Mem, transform);
        GDALRasterBandH band = GDALGetRasterBand(Mem, 1);
        for (int y = 0; y < ny; ++y)
            if (GDALRasterIO(band, GF_Write, 0, y, nx, 1, hf.GetLinePtr(y), nx, 1, GDT_Float32, 0, 0) != CE_None)
                std::abort();
    }
    ~BenchGdalDem() { GDALClose(Mem); }
    BenchGdalDem(const BenchGdalDem&) = delete;
    BenchGdalDem& operator=(const BenchGdalDem&) = delete;

    // Times GDALDEMProcessing of the mode ("slope", "hillshade") with the
    // options after "-of MEM -compute_edges", the output made and freed in
    // each run (GDAL's tools give no way to write into a dataset of the
    // caller's, see bench_ratio::KeepFreedMemory); gives the time of all runs.
    bench_ratio::Times TimeInProcess(benchmark::State& state, const char* mode, std::vector<const char*> options) const
    {
        std::vector<const char*> argv = {"-of", "MEM", "-compute_edges"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(nullptr);
        GDALDEMProcessingOptions* pOptions = GDALDEMProcessingOptionsNew(const_cast<char**>(argv.data()), nullptr);
        bench_ratio::Times times;
        for (auto _ : state)
        {
            const bench_ratio::Lap lap;
            int usageError = 0;
            GDALDatasetH out = GDALDEMProcessing("", Mem, mode, nullptr, pOptions, &usageError);
            if (!out)
                state.SkipWithError("GDALDEMProcessing failed");
            else
                GDALClose(out);
            state.SetIterationTime(lap.Stop(times));
        }
        GDALDEMProcessingOptionsFree(pOptions);
        return times;
    }

    GDALDatasetH Mem = nullptr;
};
#endif
