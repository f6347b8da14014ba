#pragma once
// The patch grid of a tessellated surface and its triangle pool: the driver
// that allocates, resets, tessellates and marks the patches, and the frame
// variance controller. The height field and the water map are both such a
// surface; they supply the altitudes, the view and the drawing.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "CtRoamPatch.h"

// What the tessellation needs of the landscape, the window and the camera.
class IRoamView
{
  public:
    virtual ~IRoamView() = default;
    virtual int GetPatchSize() const = 0;        // "Terrain.ROAM.PatchSize"
    virtual bool GetOptimiseForView() const = 0; // "Terrain.ROAM.OptimiseForView"
    virtual float GetFrameVariance() const = 0;
    virtual double GetFarDistance() const = 0; // "Terrain.FarDistance"
    virtual void GetCameraPosition(double& x, double& y, double& z) const = 0;
    virtual double GetViewConeAngle() const = 0;
    // Whether the camera sees the point within the half-angle of its view
    // cone, or because it lies nearer than nearDist.
    virtual bool IsInView(double x, double y, double z, double halfAngle, double nearDist) const = 0;
};

// A progress report of the long driver steps; false from SetPos means the
// user cancelled.
class IRoamProgress
{
  public:
    virtual ~IRoamProgress() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual bool SetPos(std::size_t pos, std::size_t max) = 0;
};

class CtRoamMesh
{
  public:
    // Nodes of the triangle pool; the pool is taken whole with the surface.
    static constexpr std::size_t kPoolSize = 2097152;

    // A smaller pool is for tests that run it dry.
    explicit CtRoamMesh(std::size_t poolSize = kPoolSize);
    virtual ~CtRoamMesh();
    CtRoamMesh(const CtRoamMesh&) = delete;
    CtRoamMesh& operator=(const CtRoamMesh&) = delete;

    // --- What the surface supplies ---------------------------------------------
    virtual int GetMapWidth() const = 0;
    virtual int GetMapHeight() const = 0;
    // The scaled altitude of a map pixel; false outside the map or on a failed read.
    virtual bool GetAltitude(int x, int y, float& altitude) = 0;
    // One leaf triangle; 0 and 1 are success.
    virtual int RenderTriangle(CtRoamPoint l, CtRoamPoint r, CtRoamPoint a) = 0;
    virtual bool PatchRenderBegin(int x0, int y0, CtRoamPatch* patch) = 0;
    virtual bool PatchRenderEnd(CtRoamPatch* patch) = 0;
    virtual bool PatchRenderBruteForce(int column, int row, CtRoamPatch* patch) = 0;
    // The OpenGL error check after a patch is drawn; the surface's own.
    virtual bool CheckRenderError(const char* where) { return where != nullptr; }
    // The error channel; the plug-in's surfaces send it to the host.
    virtual void ReportRoamError(const std::string& text) = 0;
    virtual void LogRoam([[maybe_unused]] const std::string& text) {}

    void SetRoamView(IRoamView* view) { m_View = view; }
    IRoamView* GetRoamView() const { return m_View; }

    // --- Driver -----------------------------------------------------------------
    bool RoamInit(IRoamProgress* progress);
    bool RoamAllocatePatches(IRoamProgress* progress);
    bool RoamReset(IRoamProgress* progress);
    bool RoamTessellate();
    bool RoamMarkDirty();
    void RoamFreePatches();
    CtRoamPatch* GetPatch(int column, int row);
    int nPatches() const { return static_cast<int>(m_Patches.size()); }
    int PatchColumns() const { return m_Columns; }
    int PatchRows() const { return m_Rows; }
    CtTriNode* AllocateTri();
    std::size_t TrianglesInUse() const { return m_NextFree; }

  private:
    // Runs step on every patch, rows outer, until a step fails; a missing
    // patch fails with the report missingPatch.
    template <typename F> bool ForEachPatch(const char* missingPatch, F&& step)
    {
        for (int row = 0; row < m_Rows; ++row)
            for (int col = 0; col < m_Columns; ++col)
            {
                CtRoamPatch* patch = GetPatch(col, row);
                if (!patch)
                {
                    ReportRoamError(missingPatch);
                    return false;
                }
                if (!step(*patch))
                    return false;
            }
        return true;
    }

    std::unique_ptr<CtTriNode[]> m_Pool;
    std::size_t m_PoolSize;
    std::size_t m_NextFree = 0;
    std::vector<std::unique_ptr<CtRoamPatch>> m_Patches;
    int m_Columns = 0, m_Rows = 0;
    IRoamView* m_View = nullptr;
};

// The frame variance controller: steers the threshold so that the number of
// triangles drawn stays near the target. Returns the new frame variance and
// sets previous when it changed.
struct RoamVarianceLimits
{
    float Minimum = 0.01f; // "Terrain.ROAM.MinFrameVariance"; 0 or below means 0.01
    float Maximum = 20.0f;
};
float Roam_UpdateFrameVariance(float frameVariance, float& previous, long long drawn, long long target,
                               RoamVarianceLimits limits = {});
