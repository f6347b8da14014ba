/*
 * Implements the map view interface with fixed answers plus three public fields that a test sets
 * directly. The setters accept their values without storing them, so a later getter still gives
 * the fixed answer or the field. Scheme queries, scheme resets and image drape loading answer
 * false.
 */
#pragma once
// A host map view that shows nothing: every request succeeds quietly, the
// active map is Active and the selection is Sel on SelMap. Tests derive
// from it and override what they watch.
#include <string>

#include "project/calllist/HostFnSeams.h"

namespace m4tr::test
{
class QuietMapView : public IHostMapView
{
  public:
    bool ShowMap(const std::string&, bool, bool) override { return true; }
    bool OnToolsEditActive(const std::string&) override { return true; }
    void Refresh(bool) override {}
    bool RedrawBufferThreadProc() override { return true; }
    void SetWaterMixFlags(bool, bool) override {}
    bool RefreshMap(const std::string&) override { return true; }
    void SetDrawDisabled(bool) override {}
    void SetBatchFlag(bool) override {}
    // The name is overwritten even when Active is empty; the false result then tells the caller
    // that no map is active.
    bool GetActiveMapName(std::string& name) override
    {
        name = Active;
        return !Active.empty();
    }
    int GetMouseMode() override { return 0; }
    bool SetMouseMode(int) override { return true; }
    // Stays 1 even after SetBrushRadius has returned true.
    int GetBrushRadius() override { return 1; }
    bool SetBrushRadius(int) override { return true; }
    bool GetSelAreaMapName(std::string& name) override
    {
        name = SelMap;
        return !SelMap.empty();
    }
    rect32 GetSelArea() override { return Sel; }
    // Reports success but leaves Sel and SelMap alone; a test that needs the new selection must
    // override this.
    bool SetSelArea2(const std::string&, int, int, int, int) override { return true; }
    bool SetSchemeDM(const std::string&) override { return true; }
    bool HasCurrentScheme(bool) override { return false; }
    bool IsCurrentScheme(bool, const CVar&) override { return false; }
    bool ResetScheme(bool) override { return false; }
    bool LoadImageDrape(const std::string&, int, float, bool, const colour&, bool, const colour&, bool,
                        int) override
    {
        return false;
    }
    void ClearImageDrape(bool) override {}
    bool IsImageDrapeShown() override { return false; }
    bool SetChildWnd(void*, unsigned) override { return true; }
    // A non-null value that is distinct for each live view, but not a real window handle, so it
    // must not be passed to window functions.
    void* GetHWND() override { return this; }

    std::string Active;
    std::string SelMap;
    rect32 Sel{-1, -1, -1, -1};
};
} // namespace m4tr::test
