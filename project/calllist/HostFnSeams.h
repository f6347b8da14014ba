#pragma once
// The map view as the named host functions and the batches drive it: the
// operations plug-ins reach through the "view" family. The project's shell
// hands out the view (ProjectShell.h); without a view of this kind the
// functions find no view.
#include <string>

#include "base/ValueTypes.h"
#include "project/model/ProjectShell.h"

class CVar;

// The map view as the host interface drives it. A view that implements only
// IProjectView has none of these operations, and the view family then finds
// no view.
class IHostMapView : public IProjectView
{
public:
    // Shows the map again (at its zoom when it is the shown one, else at
    // base zoom) with the redraw forced.
    [[nodiscard]] virtual bool RefreshMap(const std::string& mapName) = 0;
    virtual void SetDrawDisabled(bool disabled) = 0;
    // While set, the view's timer leaves redraw requests and finalisation alone.
    virtual void SetBatchFlag(bool batch) = 0;
    // The shown map; false when none is shown.
    [[nodiscard]] virtual bool GetActiveMapName(std::string& name) = 0;
    virtual int GetMouseMode() = 0;
    [[nodiscard]] virtual bool SetMouseMode(int mode) = 0;
    virtual int GetBrushRadius() = 0;
    [[nodiscard]] virtual bool SetBrushRadius(int radius) = 0;
    // The same, and with reflect the current brush's tool window shows the
    // new radius.
    [[nodiscard]] virtual bool SetBrushRadiusEx(int radius, bool /*reflect*/)
    {
        return SetBrushRadius(radius);
    }
    // The map the selection was made on; false when there is no selection.
    [[nodiscard]] virtual bool GetSelAreaMapName(std::string& name) = 0;
    // The selection as x1, x2, y1, y2 (all -1 when none).
    virtual rect32 GetSelArea() = 0;
    [[nodiscard]] virtual bool SetSelArea2(const std::string& mapName, int x1, int y1, int x2, int y2) = 0;
    [[nodiscard]] virtual bool SetSchemeDM(const std::string& name) = 0;
    // Schemes: dm selects the design-map kind, else the heightfield kind.
    // Whether the view has a current scheme, whether a scheme variable is
    // the current one, and making the first scheme of the list current.
    virtual bool HasCurrentScheme(bool dm) = 0;
    virtual bool IsCurrentScheme(bool dm, const CVar& scheme) = 0;
    [[nodiscard]] virtual bool ResetScheme(bool dm) = 0;
    [[nodiscard]] virtual bool LoadImageDrape(const std::string& name, int nameMode, float transparency, bool bgndKey,
                                const colour& bgndColour, bool foreKey, const colour& foreColour, bool blink,
                                int blinkPeriodMs) = 0;
    virtual void ClearImageDrape(bool redraw) = 0;
    virtual bool IsImageDrapeShown() = 0;
    [[nodiscard]] virtual bool SetChildWnd(void* window, unsigned flags) = 0;
    virtual void* GetHWND() = 0;
};

// The installed view when it offers the host interface's operations.
IHostMapView* HostFn_GetView();
