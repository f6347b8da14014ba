/*
 * Runs the clip, resize and new-layer dialogs modally and carries their values to and from the
 * answer structs. Each method builds a dialog on the stack and gives AskModal a lambda that pairs
 * dialog fields with answer fields, so one list serves both directions. Values that travel only
 * one way are set before the call or read after it.
 */
#include "ui/frame/CommandDialogs.h"

#include "platform/MessageBox.h"
#include "ui/frame/ModalExchange.h"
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
        return AskModal(dlg,
                        [&](auto copy)
                        {
                            copy(dlg.ClipAlt, answer.ClipAlt);
                            copy(dlg.SetAlt, answer.SetAlt);
                            copy(dlg.ClipMode, answer.ClipMode);
                        });
    }

    bool AskResizeMap(int oldWidth, int oldHeight, ResizeMapAnswer& answer) override
    {
        CResizeMap_dlg dlg(nullptr);
        // The original size is input only, so it is set directly and has no pair in the exchange
        // below.
        dlg.OrigWidth = oldWidth;
        dlg.OrigHeight = oldHeight;
        return AskModal(
            dlg,
            [&](auto copy)
            {
                copy(dlg.NewWidth, answer.NewWidth);
                copy(dlg.NewHeight, answer.NewHeight);
            },
            [&dlg] { dlg.UpdateTexts(); });
    }

    bool AskNewMapLayer(NewMapLayerAnswer& answer) override
    {
        CNewMapLayer_dlg dlg(nullptr);
        const bool ok = AskModal(dlg,
                                 [&](auto copy)
                                 {
                                     copy(dlg.LayerName, answer.Name);
                                     copy(dlg.Width, answer.Width);
                                     copy(dlg.Height, answer.Height);
                                     copy(dlg.FileFormat, answer.FileFormat);
                                     copy(dlg.Mosaic, answer.Mosaic);
                                     copy(dlg.TileSize, answer.TileSize);
                                 });
        // What the dialog decides alone only comes back.
        if (ok)
        {
            // Reading these only after OK keeps the answer unchanged on cancel. The caller's
            // MapType is not passed to the dialog here.
            answer.MapType = dlg.MapType;
            answer.OverwriteAgreed = dlg.OverwriteAgreed;
        }
        return ok;
    }
};

// One shared instance is enough because the class has no fields; CommandDialogs returns a
// reference to it, so callers must not delete it.
CProgramCommandDialogs g_Program;
} // namespace

ICommandDialogs& CProgramWindows::CommandDialogs()
{
    return g_Program;
}
