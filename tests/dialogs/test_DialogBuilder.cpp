// Dialogs built from tables: a dialog widened for a long caption places the
// controls it adds itself in dialog units alike, so they line up with the
// table's.
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <wx/dialog.h>

#include "DialogTestSupport.h"
#include "platform/gui/DialogBuilder.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    // Far too narrow for its caption: the dialog is widened.
    {IDC_STATIC, DlgCtl::Static, "A caption much longer than its place", 7, 7, 30, 8},
    {1000, DlgCtl::Edit, nullptr, 40, 20, 50, 12, DS_BORDER},
};
} // namespace

TEST_F(DialogTest, ControlsPlacedInDialogUnitsLineUpWithTheTableInAWidenedDialog)
{
    for (const bool widened : {false, true})
    {
        SCOPED_TRACE(widened);
        auto dlg = std::make_unique<wxDialog>();
        const DlgTemplate tmpl{"Builder", 120, 40, DF_NONE, widened ? kControls : kControls + 1,
                               widened ? std::size(kControls) : std::size(kControls) - 1};
        ASSERT_TRUE(BuildDialog(dlg.get(), nullptr, tmpl));
        const wxRect table = GetDlgItem(dlg.get(), 1000)->GetRect();
        int px = 0, py = 0, pcx = 0, pcy = 0;
        DlgRectToPixels(dlg.get(), 40, 20, 50, 12, px, py, pcx, pcy);
        EXPECT_EQ(wxRect(px, py, pcx, pcy), table);
        const wxSize plain = dlg->ConvertDialogToPixels(wxSize(120, 40));
        if (widened)
            EXPECT_GT(dlg->GetClientSize().x, plain.x);
        else
            EXPECT_EQ(dlg->GetClientSize().x, plain.x);
        dlg->Destroy();
    }
}
