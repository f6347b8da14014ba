// The renderer's terrain tessellation on a 4096² height field at the frame
// variance a landscape starts with, through a sink that only counts the
// triangles; beside the best plain copy of the height field's bytes in the
// same run ("x_memcpy_time", MemcpyBaseline.h). The time per iteration is
// one reset, tessellation and walk of the mesh.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchMemcpy.h"
#include "CtRoamMesh.h"

namespace
{
constexpr int kSize = 4096;

// The field is built on the first call and kept for the rest of the run, so both benchmarks use
// the same 4096 * 4096 floats, 67,108,864 bytes. Later calls return the same vector.
const std::vector<float>& Heights()
{
    static const std::vector<float> heights = []
    {
        std::vector<float> h(static_cast<std::size_t>(kSize) * kSize);
        // Stored row by row, as GetAltitude reads it: (x, y) lies at y * 4096 + x. Heights stay
        // within ±220, the sum of the two amplitudes.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                h[static_cast<std::size_t>(y) * kSize + x] = static_cast<float>(
                    200.0 * std::sin(x * 0.003) * std::cos(y * 0.004) + 20.0 * std::sin(x * 0.05 + y * 0.03));
        return h;
    }();
    return heights;
}

class CountingView : public IRoamView
{
  public:
    int GetPatchSize() const override { return 64; }
    bool GetOptimiseForView() const override { return true; }
    float GetFrameVariance() const override { return 2.0f; } // 2 × a horizontal scale of 1
    double GetFarDistance() const override { return 3000.0; }
    // The camera stands at (2048, 1024, 400), above the highest possible ground of 220.
    void GetCameraPosition(double& x, double& y, double& z) const override
    {
        x = kSize / 2.0;
        y = kSize / 4.0;
        z = 400.0;
    }
    double GetViewConeAngle() const override { return 0.8; }
    // Tests a point in the ground plane only; its height and the last argument are ignored. With a
    // half angle of 0.8, the point (2548, 1524) gives dx = dy = 500 and atan2 = 0.785, so it is in
    // view. Anything level with the camera or behind it (dy <= 0) is not.
    bool IsInView(double x, double y, double, double halfAngle, double) const override
    {
        // Looking along +y.
        const double dx = x - kSize / 2.0, dy = y - kSize / 4.0;
        return dy > 0.0 && std::atan2(std::fabs(dx), dy) <= halfAngle;
    }
};

class CountingMesh : public CtRoamMesh
{
  public:
    // Members are constructed before this body runs, so View is complete when its address is
    // handed over.
    CountingMesh() { SetRoamView(&View); }
    int GetMapWidth() const override { return kSize; }
    int GetMapHeight() const override { return kSize; }
    bool GetAltitude(int x, int y, float& altitude) override
    {
        // Coordinates run from 0 to 4095; outside them the altitude is left unwritten.
        if (x < 0 || y < 0 || x >= kSize || y >= kSize)
            return false;
        altitude = Heights()[static_cast<std::size_t>(y) * kSize + x];
        return true;
    }
    int RenderTriangle(CtRoamPoint l, CtRoamPoint, CtRoamPoint) override
    {
        ++Triangles;
        return l.x >= 0 ? 0 : 1;
    }
    bool PatchRenderBegin(int, int, CtRoamPatch*) override { return true; }
    bool PatchRenderEnd(CtRoamPatch*) override { return true; }
    bool PatchRenderBruteForce(int, int, CtRoamPatch*) override { return true; }
    void ReportRoamError(const std::string& text) override { Error = text; }

    CountingView View;
    long long Triangles = 0;
    std::string Error;
};

void BM_RoamRetessellate(benchmark::State& state)
{
    // Building the field here keeps its sines and cosines out of the measured time.
    Heights();
    CountingMesh mesh;
    if (!mesh.RoamInit(nullptr))
    {
        state.SkipWithError(mesh.Error.c_str());
        return;
    }
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        // Cleared each round, so the counter after the loop holds one frame's triangles rather
        // than the sum over all iterations.
        mesh.Triangles = 0;
        // The tessellation is attempted only after a successful reset.
        if (!mesh.RoamReset(nullptr) || !mesh.RoamTessellate())
        {
            state.SkipWithError(mesh.Error.c_str());
            return;
        }
        for (int row = 0; row < mesh.PatchRows(); ++row)
            for (int col = 0; col < mesh.PatchColumns(); ++col)
                if (CtRoamPatch* p = mesh.GetPatch(col, row); p->IsVisible())
                    p->Render();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["triangles_per_frame"] = static_cast<double>(mesh.Triangles);
    state.counters["nodes_used"] = static_cast<double>(mesh.TrianglesInUse());
    m4tr::bench::ReportAgainstCopy(state, Heights().size() * sizeof(float),
                                   seconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RoamRetessellate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyHeightField(benchmark::State& state)
{
    const size_t bytes = Heights().size() * sizeof(float);
    m4tr::bench::TimeMemcpy(state, bytes);
    // Widened before multiplying: 32 iterations already make 2,147,483,648 bytes, too many for a
    // signed 32-bit integer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyHeightField)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
