#include "ui/frame/CommandDialogs.h"

#include "platform/MessageBox.h"
#include "ui/program/ProgramWindows.h"
#include "ui/resources/CClipHeight_dlg.h"
#include "ui/resources/CNewMapLayer_dlg.h"
#include "ui/resources/CResizeMap_dlg.h"

namespace
{
class CProgramCommandDialogs final : public ICommandDialogs
{
  public:
    bool AskClipHeight(ClipHeightAnswer& answer) override
    {
        CClipHeight_dlg dlg(nullptr);
        dlg.ClipAlt = answer.ClipAlt;
        dlg.SetAlt = answer.SetAlt;
        dlg.ClipMode = answer.ClipMode;
        if (dlg.DoModal() != platform::IDOK)
            return false;
        answer.ClipAlt = dlg.ClipAlt;
        answer.SetAlt = dlg.SetAlt;
        answer.ClipMode = dlg.ClipMode;
        return true;
    }

    bool AskResizeMap(int oldWidth, int oldHeight, ResizeMapAnswer& answer) override
    {
        CResizeMap_dlg dlg(nullptr);
        dlg.OrigWidth = oldWidth;
        dlg.OrigHeight = oldHeight;
        dlg.NewWidth = answer.NewWidth;
        dlg.NewHeight = answer.NewHeight;
        dlg.UpdateTexts();
        if (dlg.DoModal() != platform::IDOK)
            return false;
        answer.NewWidth = dlg.NewWidth;
        answer.NewHeight = dlg.NewHeight;
        return true;
    }

    bool AskNewMapLayer(NewMapLayerAnswer& answer) override
    {
        CNewMapLayer_dlg dlg(nullptr);
        dlg.LayerName = answer.Name;
        dlg.Width = answer.Width;
        dlg.Height = answer.Height;
        dlg.FileFormat = answer.FileFormat;
        dlg.Mosaic = answer.Mosaic;
        dlg.TileSize = answer.TileSize;
        if (dlg.DoModal() != platform::IDOK)
            return false;
        answer.Name = dlg.LayerName;
        answer.Width = dlg.Width;
        answer.Height = dlg.Height;
        answer.MapType = dlg.MapType;
        answer.FileFormat = dlg.FileFormat;
        answer.Mosaic = dlg.Mosaic;
        answer.TileSize = dlg.TileSize;
        answer.OverwriteAgreed = dlg.OverwriteAgreed;
        return true;
    }
};

CProgramCommandDialogs g_Program;
} // namespace

ICommandDialogs& CProgramWindows::CommandDialogs()
{
    return g_Program;
}
