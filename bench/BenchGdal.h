#pragma once
// GDAL's DEM tools as the peers of our height-field calculations: the same
// altitudes as a GDAL dataset in memory and as a GeoTIFF for the gdaldem tool,
// and the timing of each in the same run. Only when GDAL was found at
// configure time (bench/install-peers.sh installs it).
#ifdef M4TR_HAVE_GDAL
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gdal.h>
#include <gdal_utils.h>
#include <unistd.h>

#include "maps/CMapWrap.h"

class BenchGdalDem
{
public:
    // hf: a float height field in RAM; pixelSize: its horizontal scale; tag
    // names the temporary folder.
    BenchGdalDem(CMapWrap& hf, double pixelSize, const char* tag)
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
        Folder = std::filesystem::temp_directory_path() / (std::string("m4tr_bench_") + tag + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        Tiff = (Folder / "in.tif").string();
        GDALDatasetH tiff =
            GDALCreateCopy(GDALGetDriverByName("GTiff"), Tiff.c_str(), Mem, FALSE, nullptr, nullptr, nullptr);
        if (!tiff)
            std::abort();
        GDALClose(tiff);
    }
    ~BenchGdalDem()
    {
        GDALClose(Mem);
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    BenchGdalDem(const BenchGdalDem&) = delete;
    BenchGdalDem& operator=(const BenchGdalDem&) = delete;

    // Times GDALDEMProcessing of the mode ("slope", "hillshade") with the
    // options after "-of MEM -compute_edges".
    void TimeInProcess(benchmark::State& state, const char* mode, std::vector<const char*> options) const
    {
        std::vector<const char*> argv = {"-of", "MEM", "-compute_edges"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(nullptr);
        GDALDEMProcessingOptions* pOptions = GDALDEMProcessingOptionsNew(const_cast<char**>(argv.data()), nullptr);
        for (auto _ : state)
        {
            const auto t0 = std::chrono::steady_clock::now();
            int usageError = 0;
            GDALDatasetH out = GDALDEMProcessing("", Mem, mode, nullptr, pOptions, &usageError);
            if (!out)
                state.SkipWithError("GDALDEMProcessing failed");
            else
                GDALClose(out);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        GDALDEMProcessingOptionsFree(pOptions);
    }

    // Times the gdaldem tool on the GeoTIFF as a subprocess, with the
    // options after "<mode> -q -compute_edges".
    void TimeSubprocess(benchmark::State& state, const char* mode, const std::string& options) const
    {
        const std::string out = (Folder / (std::string(mode) + ".tif")).string();
        const std::string command = std::string(M4TR_GDALDEM) + " " + mode + " -q -compute_edges " + options + " '" +
                                    Tiff + "' '" + out + "'";
        for (auto _ : state)
        {
            const auto t0 = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("gdaldem failed");
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }

    GDALDatasetH Mem = nullptr;
    std::filesystem::path Folder;
    std::string Tiff;
};
#endif
