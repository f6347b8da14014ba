#include "ui/frame/CommandDialogs.h"

#include <cstdint>

#include "base/Log.h"
#include "platform/MessageBox.h"
#include "ui/program/ProgramWindows.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"
#include "vars/dialogs/CVarListTree_dlg.h"

namespace
{
// Shows the list in the variable-list dialog; true on OK (the list then
// holds what the user entered).
bool AskList(CVarList& list, const char* caption)
{
    CVarListTree_dlg dlg(nullptr);
    dlg.Caption = caption;
    dlg.ShowTypeNames = false;
    return dlg.AttachList(&list) && dlg.DoModal() == platform::IDOK;
}

class CDefaultCommandDialogs final : public ICommandDialogs
{
  public:
    bool AskClipHeight(ClipHeightAnswer& answer) override
    {
        CVarList list;
        bool above = answer.ClipMode == 1;
        if (!list.AddValue(VarID_bool, "Clip above", &above) ||
            !list.AddValue(VarID_float, "Clip level (m)", &answer.ClipAlt) ||
            !list.AddValue(VarID_float, "to height (m)", &answer.SetAlt))
            return false;
        if (!AskList(list, "Clip heightfield"))
            return false;
        ClipHeightAnswer out;
        if (!list.GetItemValueA("Clip above", VarID_bool, &above) ||
            !list.GetItemValueA("Clip level (m)", VarID_float, &out.ClipAlt) ||
            !list.GetItemValueA("to height (m)", VarID_float, &out.SetAlt))
            return false;
        out.ClipMode = above ? 1 : 0;
        answer = out;
        return true;
    }

    bool AskResizeMap(int oldWidth, int oldHeight, ResizeMapAnswer& answer) override
    {
        CVarList list;
        int32_t w = oldWidth, h = oldHeight;
        if (!list.AddValue(VarID_int, "Width", &w) || !list.AddValue(VarID_int, "Height", &h))
            return false;
        if (!AskList(list, "Resize map"))
            return false;
        if (!list.GetItemValueA("Width", VarID_int, &w) || !list.GetItemValueA("Height", VarID_int, &h))
            return false;
        if (w <= 0 || h <= 0)
        {
            ReportError("Resize map error:\r\n - the new size must be greater than 0");
            return false;
        }
        answer.NewWidth = w;
        answer.NewHeight = h;
        return true;
    }

    bool AskNewMapLayer(NewMapLayerAnswer& answer) override
    {
        CVarList list;
        int32_t w = answer.Width, h = answer.Height, type = answer.MapType, tile = answer.TileSize;
        bool mosaic = answer.Mosaic;
        if (!list.AddValue(VarID_string, "Layer name", &answer.Name) || !list.AddValue(VarID_int, "Width", &w) ||
            !list.AddValue(VarID_int, "Height", &h) || !list.AddValue(VarID_mapid, "Map type", &type) ||
            !list.AddValue(VarID_bool, "Split map into tiles (mosaic map)", &mosaic) ||
            !list.AddValue(VarID_int, "Tile size", &tile) ||
            !list.AddValue(VarID_string, "File format", &answer.FileFormat))
            return false;
        if (!AskList(list, "New map layer"))
            return false;
        NewMapLayerAnswer out;
        if (!list.GetItemValueA("Layer name", VarID_string, &out.Name) || !list.GetItemValueA("Width", VarID_int, &w) ||
            !list.GetItemValueA("Height", VarID_int, &h) || !list.GetItemValueA("Map type", VarID_mapid, &type) ||
            !list.GetItemValueA("Split map into tiles (mosaic map)", VarID_bool, &mosaic) ||
            !list.GetItemValueA("Tile size", VarID_int, &tile) ||
            !list.GetItemValueA("File format", VarID_string, &out.FileFormat))
            return false;
        out.Width = w;
        out.Height = h;
        out.MapType = type;
        out.Mosaic = mosaic;
        out.TileSize = tile;
        answer = out;
        return true;
    }
};

CDefaultCommandDialogs g_Default;
} // namespace

ICommandDialogs& CProgramWindows::CommandDialogs()
{
    return g_Default;
}
