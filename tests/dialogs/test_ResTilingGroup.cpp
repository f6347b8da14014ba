// The resolution and tiling controls in a dialog of their own, worked through
// their check boxes, edits and spin arrows as a user does.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/spinbutt.h>

#include "DialogTestSupport.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/wizard/panes/CResTilingGroup.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// Runs one resolution and tiling group in a real dialog. Open builds and fills it, the tests
// change controls by dialog id, and the read-outs and the last recorded Next state show whether
// the group followed.
class ResTilingGroup : public DialogTest
{
  protected:
    // The order matters: the controls must exist before Attach, and LoadFrom must fill the group
    // before Exchange(false) puts its values into them. A test may call this again to move on to
    // another row.
    void Open(const ResTilingRow& row, const CResTilingFields& fields)
    {
        // Attach gets the address of this member, so the fields are copied here instead of
        // pointing at the caller's argument, often a temporary.
        Pane = fields;
        Group = std::make_unique<CResTilingGroup>(row);
        // Without this a second Open in the same test would build its dialog with the previous
        // row's controls as well.
        Table.clear();
        CResTilingGroup::AppendControls(Table, row, 7, 7);
        // The extra 14 units match the origin of 7, 7 and leave a margin of 7 on each side of the
        // group.
        const DlgTemplate tmpl{"Tiling", CResTilingGroup::kWidth + 14, CResTilingGroup::kHeight + 14, DF_NONE,
                               Table.data(), Table.size()};
        Dlg = std::make_unique<wxDialog>();
        ASSERT_TRUE(BuildDialog(Dlg.get(), nullptr, tmpl));
        // Each report about Next is kept in order, and Next() looks at the latest one.
        Group->Attach(Dlg.get(), &Pane, nullptr, [this](bool on) { NextEnabled.push_back(on); });
        Group->LoadFrom(Pane);
        ASSERT_TRUE(Group->Exchange(false));
        Group->EnableControls();
        Group->UpdateInfo();
        Dlg->Show();
    }
    void TearDown() override
    {
        // The dialog goes before the group attached to it, and both go before the base class ends
        // its own setup.
        Dlg.reset();
        Group.reset();
        DialogTest::TearDown();
    }
    void Spin(int id, bool up)
    {
        wxWindow* spin = GetDlgItem(Dlg.get(), id);
        ASSERT_NE(spin, nullptr);
        // The event carries the window's own wx id, which need not equal the dialog id passed in.
        wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
        event.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(event);
    }
    std::string Text(int id) const { return TextOf(Dlg.get(), id); }
    // Reads as false until the group has reported at least once.
    bool Next() const { return !NextEnabled.empty() && NextEnabled.back(); }

    static CResTilingFields Known(int nx, int ny)
    {
        CResTilingFields f;
        f.HFnx = nx;
        f.HFny = ny;
        f.HFSizeKnown = true;
        return f;
    }

    CResTilingFields Pane;
    std::unique_ptr<CResTilingGroup> Group;
    std::vector<DlgControl> Table;
    std::unique_ptr<wxDialog> Dlg;
    std::vector<bool> NextEnabled;
};
} // namespace

TEST_F(ResTilingGroup, ClicksEditsAndSpinsKeepTheReadOutsAndNextInStep)
{
    const ResTilingRow& r = kResTilingAM;
    Open(r, Known(1000, 600));
    EXPECT_EQ(Text(r.SizeTextId), "1000 x 600 pixels");
    // With the default tile of 512, 1000 / 512 and 600 / 512 both round up to 2.
    EXPECT_EQ(Text(r.TileTextId), "2 x 2 tiles");
    EXPECT_TRUE(Next());
    EXPECT_FALSE(IsEnabled(Dlg.get(), r.RatioId));
    EXPECT_FALSE(IsEnabled(Dlg.get(), r.RatioSpinId));
    EXPECT_TRUE(IsEnabled(Dlg.get(), r.TileId));

    SetCheck(Dlg.get(), r.HiResId, true);
    EXPECT_TRUE(IsEnabled(Dlg.get(), r.RatioId));
    EXPECT_TRUE(IsEnabled(Dlg.get(), r.RatioSpinId));
    TypeText(Dlg.get(), r.RatioId, "3");
    EXPECT_EQ(Text(r.SizeTextId), "3000 x 1800 pixels");
    Spin(r.RatioSpinId, true);
    EXPECT_EQ(Text(r.RatioId), "4");
    EXPECT_EQ(Text(r.SizeTextId), "4000 x 2400 pixels");
    // 4000 / 512 is about 7.8 and 2400 / 512 about 4.7, rounded up to 8 and 5.
    EXPECT_EQ(Text(r.TileTextId), "8 x 5 tiles");
    // One step down halves the tile from 512 to 256, so 4000 / 256 gives 16 and 2400 / 256 gives
    // 10 after rounding up.
    Spin(r.TileSpinId, false);
    EXPECT_EQ(Text(r.TileId), "256");
    EXPECT_EQ(Text(r.TileTextId), "16 x 10 tiles");

    // Text that is no number reads as 0 and blocks Next until corrected.
    TypeText(Dlg.get(), r.RatioId, "x");
    EXPECT_EQ(Text(r.SizeTextId), "<- illegal value");
    EXPECT_EQ(Text(r.TileTextId), "");
    EXPECT_FALSE(Next());
    TypeText(Dlg.get(), r.RatioId, "2");
    EXPECT_TRUE(Next());
    TypeText(Dlg.get(), r.TileId, "0");
    EXPECT_EQ(Text(r.TileTextId), "<- illegal value");
    EXPECT_FALSE(Next());

    // Without tiles the tile size is not checked and its controls rest.
    SetCheck(Dlg.get(), r.MosaicId, false);
    EXPECT_FALSE(IsEnabled(Dlg.get(), r.TileId));
    EXPECT_FALSE(IsEnabled(Dlg.get(), r.TileSpinId));
    EXPECT_EQ(Text(r.TileTextId), "");
    EXPECT_TRUE(Next());

    ASSERT_TRUE(Group->Exchange(true));
    CResTilingFields stored;
    Group->StoreTo(stored);
    EXPECT_TRUE(stored.HiResFlag);
    EXPECT_EQ(stored.Ratio, 2);
    EXPECT_FALSE(stored.MosaicFlag);
    // The 0 typed earlier is stored as it stands, since an unticked mosaic leaves the tile size
    // unchecked.
    EXPECT_EQ(stored.TileSize, 0);
    EXPECT_EQ(Boxes().Count(), 0u);
}

TEST_F(ResTilingGroup, StrictEditsRefuseTextAndUntickingHiResResetsTheRatio)
{
    const ResTilingRow& r = kResTilingLM;
    CResTilingFields f = Known(512, 512);
    f.HiResFlag = true;
    f.Ratio = 8;
    Open(r, f);
    EXPECT_EQ(Text(r.SizeTextId), "4096 x 4096 pixels");
    // The strict edit puts up a box during typing, so its answer has to be set beforehand.
    Boxes().SetDefaultAnswer(platform::IDOK);
    TypeText(Dlg.get(), r.TileId, "abc");
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Please enter an integer.");
    EXPECT_EQ(Text(r.TileTextId), "8 x 8 tiles"); // the read-outs keep the last good values
    TypeText(Dlg.get(), r.TileId, "1024");
    // 512 times the ratio 8 is 4096, and 4096 / 1024 makes 4 tiles each way.
    EXPECT_EQ(Text(r.TileTextId), "4 x 4 tiles");

    SetCheck(Dlg.get(), r.HiResId, false);
    EXPECT_EQ(Text(r.RatioId), "1");
    EXPECT_FALSE(IsEnabled(Dlg.get(), r.RatioId));
    EXPECT_EQ(Text(r.SizeTextId), "512 x 512 pixels");
    // At ratio 1 the map is 512 wide, less than the 1024 tile, so a single tile covers it.
    EXPECT_EQ(Text(r.TileTextId), "mosaic with one tile?");
    EXPECT_EQ(Group->Ratio, 1);
    EXPECT_EQ(Boxes().Count(), 1u);
    SaveSnapshot(Dlg.get(), "ResTilingGroup");
}

// The largest map the four panes make without going hi-res shows its size
// whole in the read-out (the layout check of the picture), in each pane's
// group.
TEST_F(ResTilingGroup, ReadOutsShowTheLargestSizeWhole)
{
    for (const ResTilingRow* row : {&kResTilingAM, &kResTilingTN, &kResTilingLM, &kResTilingTX})
    {
        SCOPED_TRACE(row->PaneClass);
        Open(*row, Known(8192, 8192));
        EXPECT_EQ(Text(row->SizeTextId), "8192 x 8192 pixels");
        // 8192 / 512 is exactly 16, so nothing is rounded here.
        EXPECT_EQ(Text(row->TileTextId), "16 x 16 tiles");
        SaveSnapshot(Dlg.get(), std::string("ResTilingGroup_8192_") + row->PaneClass);
    }
}

TEST_F(ResTilingGroup, UnknownSizeLeavesTheReadOutsEmpty)
{
    const ResTilingRow& r = kResTilingTN;
    Open(r, CResTilingFields{});
    EXPECT_EQ(Text(r.SizeTextId), "");
    EXPECT_EQ(Text(r.TileTextId), "");
    // A size that is not known yet is no error: the read-outs stay blank but Next remains
    // available.
    EXPECT_TRUE(Next());
    EXPECT_EQ(Text(r.TileId), "512");
    EXPECT_EQ(Text(r.RatioId), "1");
}
