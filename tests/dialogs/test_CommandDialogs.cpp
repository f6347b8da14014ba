// The clip, resize and new-layer dialogs driven through their real controls:
// the clip sentence, the resize's locked aspect ratio and percentages and
// its refusal of an empty size, the new layer's limits, name rule, overwrite
// question, tile spin and format list, and a picture of each dialog.
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/spinbutt.h>

#include "DialogTestSupport.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/resources/CClipHeight_dlg.h"
#include "ui/resources/CNewMapLayer_dlg.h"
#include "ui/resources/CResizeMap_dlg.h"
#include "vars/CFileConfig.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
using CmdClipDlg = CClipHeight_dlg;
using CmdResizeDlg = CResizeMap_dlg;
using CmdLayerDlg = CNewMapLayer_dlg;

// Picks the entry of a drop-down list and notifies as a user's choice does.
void CmdDlgChoose(wxWindow* dlg, int id, const std::string& entry)
{
    // The ASSERT checks here return from this helper alone; the calling test carries on after a
    // failure.
    auto* choice = GetDlgItemAs<wxChoice>(dlg, id);
    ASSERT_NE(choice, nullptr) << id;
    // The match is case-sensitive. FindString gives wxNOT_FOUND, which is -1, for an unknown
    // entry, so the check for at least 0 stops before a wrong index is selected.
    const int at = choice->FindString(wxString::FromUTF8(entry), true);
    ASSERT_GE(at, 0) << entry;
    choice->SetSelection(at);
    // SetSelection changes the control without sending an event, so the dialog's handler would not
    // run. The event is therefore built by hand, with the index, text and sender a real choice
    // would carry.
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(at);
    event.SetString(choice->GetString(at));
    event.SetEventObject(choice);
    // Handlers run inside this call, so the caller can check their effect on its next line.
    choice->ProcessWindowEvent(event);
}

// Reads the entries in list order, which lets a test compare order as well as content. An absent
// control and an empty list both give an empty vector.
std::vector<std::string> CmdDlgEntries(const wxWindow* dlg, int id)
{
    std::vector<std::string> entries;
    if (auto* choice = GetDlgItemAs<wxChoice>(dlg, id))
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            entries.push_back(choice->GetString(i).utf8_string());
    return entries;
}

// Gives the text of the selected entry, or an empty string when nothing is selected or the control
// is not found.
std::string CmdDlgChosen(const wxWindow* dlg, int id)
{
    auto* choice = GetDlgItemAs<wxChoice>(dlg, id);
    return choice ? choice->GetStringSelection().utf8_string() : std::string();
}

// One press of an arrow of the spin control.
void CmdDlgSpin(wxWindow* dlg, int id, bool up)
{
    auto* spin = GetDlgItemAs<wxSpinButton>(dlg, id);
    ASSERT_NE(spin, nullptr);
    // Only the arrow's event is sent; the position held by the spin control does not move. What
    // the test sees in the tile size box is therefore the work of the dialog's own handler.
    wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
    event.SetEventObject(spin);
    spin->ProcessWindowEvent(event);
}

// Shared base of the tests here: it reads back the message boxes that the test environment
// recorded, so a refusal can be checked by its exact text.
class CommandDialogs : public DialogTest
{
  protected:
    std::vector<std::string> BoxTexts() const
    {
        return Env->Boxes.Texts();
    }
    std::string LastBox() const
    {
        // The list is empty until a box has been shown, and back() on an empty vector is
        // undefined, hence the empty string.
        const auto texts = BoxTexts();
        return texts.empty() ? std::string() : texts.back();
    }
};
} // namespace

// One step drives the whole conversation from inside the modal run: a refused OK, a corrected
// field, then an accepted OK. The members are checked after DoModal has returned.
TEST_F(CommandDialogs, ClipReadsAsOneSentenceAndRefusesATextThatIsNoNumber)
{
    CmdClipDlg dlg;
    ModalDriver driver;
    // The step is queued before DoModal because that call returns only once the dialog has closed.
    driver.Then(
        [&](wxDialog& d)
        {
            EXPECT_EQ(CmdDlgEntries(&d, CmdClipDlg::IDC_MODE),
                      (std::vector<std::string>{"Clip below", "Clip above"}));
            EXPECT_EQ(CmdDlgChosen(&d, CmdClipDlg::IDC_MODE), "Clip below");
            CmdDlgChoose(&d, CmdClipDlg::IDC_MODE, "Clip above");
            // This field gets a valid number so that the refusal below can come only from the
            // other one.
            TypeText(&d, CmdClipDlg::IDC_CLIPLEVEL, "120.5");
            TypeText(&d, CmdClipDlg::IDC_NEWHEIGHT, "ten");
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsModal()) << "a text that is no number keeps the dialog open";
            EXPECT_EQ(LastBox(), "Please enter a number.");
            // A negative height is a valid number, so the next OK goes through.
            TypeText(&d, CmdClipDlg::IDC_NEWHEIGHT, "-3");
            EXPECT_FALSE(SaveSnapshot(&d, "clip_height").empty());
            Click(&d, platform::IDOK);
        });
    ASSERT_EQ(dlg.DoModal(), platform::IDOK);
    // Confirms that the queued step really ran; without it the checks inside the lambda could be
    // skipped unnoticed.
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(dlg.ClipMode, CmdClipDlg::MODE_ABOVE);
    EXPECT_FLOAT_EQ(dlg.ClipAlt, 120.5f);
    EXPECT_FLOAT_EQ(dlg.SetAlt, -3.0f);
}

// Follows the lock through a whole session: width leads height, the lock is released and set
// again, height leads width, and an empty size is refused before a good one is accepted.
TEST_F(CommandDialogs, ResizeKeepsTheAspectRatioWhileLockedAndRefusesAnEmptySize)
{
    CmdResizeDlg dlg;
    // Original and new size start equal, which is why the percentage opens at 100%. The texts are
    // updated after all four values are set.
    dlg.OrigWidth = dlg.NewWidth = 1000;
    dlg.OrigHeight = dlg.NewHeight = 600;
    dlg.UpdateTexts();
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_ORIGINAL), "Original size:\n1000 x 600");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_WIDTHPCT), "100%");
            EXPECT_TRUE(IsDlgButtonChecked(&d, CmdResizeDlg::IDC_LOCK));

            // With the lock on, the height is 501 * 600 / 1000 = 300.6, rounded to 301. The
            // height's percentage comes from that rounded value, 301 / 600 = 50.17%, and so
            // differs slightly from the width's 50.10%.
            TypeText(&d, CmdResizeDlg::IDC_WIDTH, "501");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_HEIGHT), "301");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_WIDTHPCT), "50.10%");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_HEIGHTPCT), "50.17%");
            EXPECT_FALSE(SaveSnapshot(&d, "resize_map").empty());

            // Unlocked, each side goes its own way; locking again follows the width.
            SetCheck(&d, CmdResizeDlg::IDC_LOCK, false);
            // With the lock off, the width has to stay at 501 although the height no longer fits
            // the ratio.
            TypeText(&d, CmdResizeDlg::IDC_HEIGHT, "100");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_WIDTH), "501");
            SetCheck(&d, CmdResizeDlg::IDC_LOCK, true);
            // Locking recomputes the height from the width at once, without any typing, and
            // replaces the 100 entered above.
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_HEIGHT), "301");

            // The lock works in the other direction too: 1200 * 1000 / 600 = 2000. Whole
            // percentages are written without decimals, as in 200%.
            TypeText(&d, CmdResizeDlg::IDC_HEIGHT, "1200");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_WIDTH), "2000");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_WIDTHPCT), "200%");

            // Zero is accepted while typing and carried over to the height; it is turned down only
            // when OK is pressed.
            TypeText(&d, CmdResizeDlg::IDC_WIDTH, "0");
            EXPECT_EQ(TextOf(&d, CmdResizeDlg::IDC_HEIGHT), "0");
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsModal()) << "0 x 0 is refused";
            EXPECT_EQ(LastBox(), "The new size must be greater than 0.");
            // The boxes hold 0 x 0 at this point, so the ratio has to come from the original size:
            // 250 * 600 / 1000 = 150.
            TypeText(&d, CmdResizeDlg::IDC_WIDTH, "250");
            Click(&d, platform::IDOK);
        });
    ASSERT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(dlg.NewWidth, 250);
    // This height was never typed; it is the value the lock derived from the width of 250.
    EXPECT_EQ(dlg.NewHeight, 150);
}

// Adds an open project with a map list and a small set of file formats, so that the new-layer
// dialog has layers to find and formats to offer.
class NewLayerDialog : public CommandDialogs
{
  protected:
    // The base sets up the test environment first and the project is built on top of it; TearDown
    // goes the opposite way. A failed ASSERT here makes GoogleTest skip the test body, while
    // TearDown still runs.
    void SetUp() override
    {
        CommandDialogs::SetUp();
        Project = std::make_unique<ScopedProject>();
        ASSERT_TRUE(Project->Group().InitMapList());
        // Tile formats: both kinds of flags are needed for a format to be offered.
        AddFormatRecord("Generic maps.BYTE.raw", "Raw bytes", "raw", FILECFG_NATIVE | FILECFG_MOSAIC, false);
        AddFormatRecord("Generic maps.BYTE.png", "PNG image", "png", FILECFG_NATIVE | FILECFG_MOSAIC, false);
        // This record has only one of the two flags, so "bmp" must not appear in the list for
        // 8-bit maps.
        AddFormatRecord("Generic maps.BYTE.bmp", "Bitmap", "bmp", FILECFG_NATIVE, false);
        AddFormatRecord("Generic maps.HF.hff", "HFF", "hff", FILECFG_ALL, false);
        // "raw" is registered for both BYTE and HF, but second for HF. A test can thus tell a
        // choice that was kept from a fall back to the first entry.
        AddFormatRecord("Generic maps.HF.raw", "Raw floats", "raw", FILECFG_NATIVE | FILECFG_MOSAIC, false);
    }
    void TearDown() override
    {
        // The project has to go while the environment still exists. Left to the member's
        // destructor, it would be released only after the base's TearDown.
        Project.reset();
        CommandDialogs::TearDown();
    }
    // Makes a layer in the project for a dialog to find. It uses EXPECT because the ASSERT macros
    // need a function returning void, so each use of the pointer is guarded instead.
    static CMapWrap* Layer(const char* name, int w, int h, int type)
    {
        CMapWrap* map = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &map) && map);
        EXPECT_TRUE(map && map->InitMap(w, h, type, 1.0f, false));
        return map;
    }
    // Runs the dialog with the step; its answer.
    static int Run(CmdLayerDlg& dlg, const ModalDriver::Step& step)
    {
        // Each run has its own driver, so a step left over from one dialog cannot reach the next,
        // and Done is checked for every run.
        ModalDriver driver;
        driver.Then(step);
        const int answer = dlg.DoModal();
        EXPECT_TRUE(driver.Done());
        return answer;
    }
    // Held by pointer so that SetUp and TearDown decide when the project begins and ends, rather
    // than the fixture's constructor and destructor.
    std::unique_ptr<ScopedProject> Project;
};

// Checks the state the dialog opens in, then what ticking the mosaic box enables. It leaves by
// Cancel, so no layer data is examined afterwards.
TEST_F(NewLayerDialog, OpensWithTheHeightfieldsSizeAndTheFirstTypeAndItsTileFormats)
{
    // The sides differ, so a mix-up of width and height would show in the two boxes.
    Layer("HF", 64, 32, MAPTYPE_HF);
    CmdLayerDlg dlg;
    EXPECT_EQ(Run(dlg,
                  [&](wxDialog& d)
                  {
                      EXPECT_EQ(TextOf(&d, CmdLayerDlg::IDC_WIDTH), "64");
                      EXPECT_EQ(TextOf(&d, CmdLayerDlg::IDC_HEIGHT), "32");
                      EXPECT_EQ(TextOf(&d, CmdLayerDlg::IDC_TILESIZE), "512");
                      EXPECT_EQ(CmdDlgEntries(&d, CmdLayerDlg::IDC_MAPTYPE).size(), 9u);
                      EXPECT_EQ(CmdDlgChosen(&d, CmdLayerDlg::IDC_MAPTYPE), "8-bit integer");
                      // The formats appear in the order they were registered in SetUp, without
                      // "bmp".
                      EXPECT_EQ(CmdDlgEntries(&d, CmdLayerDlg::IDC_FORMAT),
                                (std::vector<std::string>{"raw", "png"}));
                      EXPECT_EQ(CmdDlgChosen(&d, CmdLayerDlg::IDC_FORMAT), "raw");
                      // Tile settings matter only for a mosaic, so all three controls stay
                      // disabled until its box is ticked.
                      for (const int id :
                           {CmdLayerDlg::IDC_TILESIZE, CmdLayerDlg::IDC_TILESPIN, CmdLayerDlg::IDC_FORMAT})
                          EXPECT_FALSE(IsEnabled(&d, id)) << id;
                      SetCheck(&d, CmdLayerDlg::IDC_MOSAIC, true);
                      for (const int id :
                           {CmdLayerDlg::IDC_TILESIZE, CmdLayerDlg::IDC_TILESPIN, CmdLayerDlg::IDC_FORMAT})
                          EXPECT_TRUE(IsEnabled(&d, id)) << id;
                      TypeText(&d, CmdLayerDlg::IDC_NAME, "Roads");
                      EXPECT_FALSE(SaveSnapshot(&d, "new_map_layer").empty());
                      Click(&d, platform::IDCANCEL);
                  }),
              platform::IDCANCEL);
}

// Switches the map type back and forth to test the rule for the format: the old choice stays if
// the new list has it, otherwise the first entry is taken.
TEST_F(NewLayerDialog, TheFormatListFollowsTheTypeAndKeepsTheChosenFormatWhenItCan)
{
    CmdLayerDlg dlg;
    ASSERT_EQ(Run(dlg,
                  [&](wxDialog& d)
                  {
                      SetCheck(&d, CmdLayerDlg::IDC_MOSAIC, true);
                      // raw is in both lists: it stays chosen.
                      CmdDlgChoose(&d, CmdLayerDlg::IDC_MAPTYPE, "Heightfield");
                      // "raw" is the second entry here, so finding it still selected below shows
                      // that the choice was kept and not reset to the first.
                      EXPECT_EQ(CmdDlgEntries(&d, CmdLayerDlg::IDC_FORMAT),
                                (std::vector<std::string>{"hff", "raw"}));
                      EXPECT_EQ(CmdDlgChosen(&d, CmdLayerDlg::IDC_FORMAT), "raw");
                      // png is not: the first of the new list takes its place.
                      CmdDlgChoose(&d, CmdLayerDlg::IDC_MAPTYPE, "8-bit integer");
                      CmdDlgChoose(&d, CmdLayerDlg::IDC_FORMAT, "png");
                      CmdDlgChoose(&d, CmdLayerDlg::IDC_MAPTYPE, "Heightfield");
                      EXPECT_EQ(CmdDlgChosen(&d, CmdLayerDlg::IDC_FORMAT), "hff");
                      // A type without tile formats offers none.
                      CmdDlgChoose(&d, CmdLayerDlg::IDC_MAPTYPE, "Water map");
                      // SetUp registers no format for this type, so the list becomes empty and
                      // there is no choice left to keep.
                      EXPECT_TRUE(CmdDlgEntries(&d, CmdLayerDlg::IDC_FORMAT).empty());
                      // Coming from an empty list, the first entry "hff" is chosen again; the
                      // check of FileFormat after the run relies on this.
                      CmdDlgChoose(&d, CmdLayerDlg::IDC_MAPTYPE, "Heightfield");
                      TypeText(&d, CmdLayerDlg::IDC_NAME, "Slopes");
                      TypeText(&d, CmdLayerDlg::IDC_WIDTH, "100");
                      TypeText(&d, CmdLayerDlg::IDC_HEIGHT, "50");
                      Click(&d, platform::IDOK);
                  }),
              platform::IDOK);
    EXPECT_EQ(dlg.LayerName, "Slopes");
    EXPECT_EQ(dlg.MapType, MAPTYPE_HF);
    EXPECT_EQ(dlg.FileFormat, "hff");
    EXPECT_TRUE(dlg.Mosaic);
    EXPECT_EQ(dlg.Width, 100);
    EXPECT_EQ(dlg.Height, 50);
}

// Runs a table of start value, direction and expected result through the spin's handler, covering
// plain steps, values between powers of two, and both ends of the range.
TEST_F(NewLayerDialog, TheTileSpinStepsByPowersOfTwoWithin64To4096)
{
    CmdLayerDlg dlg;
    // Set on the object before the dialog opens, in place of ticking the box as the other tests
    // do.
    dlg.Mosaic = true;
    ASSERT_EQ(Run(dlg,
                  [&](wxDialog& d)
                  {
                      const struct
                      {
                          const char* From;
                          bool Up;
                          // A value between two powers goes to the nearest one in the direction
                          // pressed: 500 up gives 512 and 600 down gives 512. At the ends nothing
                          // changes: 4096 up and 64 down stay as they are.
                          const char* To;
                      } steps[] = {{"512", true, "1024"}, {"1024", false, "512"}, {"500", true, "512"},
                                   {"600", false, "512"}, {"4096", true, "4096"}, {"64", false, "64"}};
                      for (const auto& s : steps)
                      {
                          // Each row types its own start value, so no row depends on the result of
                          // the one before.
                          TypeText(&d, CmdLayerDlg::IDC_TILESIZE, s.From);
                          CmdDlgSpin(&d, CmdLayerDlg::IDC_TILESPIN, s.Up);
                          EXPECT_EQ(TextOf(&d, CmdLayerDlg::IDC_TILESIZE), s.To)
                              << s.From << (s.Up ? " up" : " down");
                      }
                      Click(&d, platform::IDCANCEL);
                  }),
              platform::IDCANCEL);
}

// Walks through the checks behind OK in their order: the name, then the overwrite question, then
// the sizes. Every refusal leaves the dialog open, so a single run can meet them all.
TEST_F(NewLayerDialog, OkChecksTheNameTheOverwriteAndTheSizeLimits)
{
    // A layer with this name has to exist, or the overwrite question would not be asked.
    Layer("Roads", 8, 8, MAPTYPE_BYTE);
    CmdLayerDlg dlg;
    ASSERT_EQ(Run(dlg,
                  [&](wxDialog& d)
                  {
                      // The width is already too large for a layer in one piece. The name messages
                      // still come first, which shows that the name is checked before the size.
                      TypeText(&d, CmdLayerDlg::IDC_WIDTH, "8194");
                      TypeText(&d, CmdLayerDlg::IDC_HEIGHT, "100");
                      // Each refusal keeps the dialog open with its message.
                      const struct
                      {
                          const char* Name;
                          const char* Box;
                      } refusals[] = {
                          {"", "Layer name is empty."},
                          {"say \"hi\"",
                           "Layer name must be a plain name: no quotes, slashes, colons, \"..\" or "
                           "control characters."},
                          {"../up", "Layer name must be a plain name: no quotes, slashes, colons, \"..\" or "
                                    "control characters."},
                      };
                      for (const auto& r : refusals)
                      {
                          TypeText(&d, CmdLayerDlg::IDC_NAME, r.Name);
                          Click(&d, platform::IDOK);
                          EXPECT_TRUE(d.IsModal()) << r.Name;
                          EXPECT_EQ(LastBox(), r.Box) << r.Name;
                      }
                      TypeText(&d, CmdLayerDlg::IDC_NAME, "Roads");
                      // The question is asked while the click is being handled, so its answer must
                      // be queued beforehand.
                      Env->Boxes.QueueAnswer(platform::IDCANCEL);
                      Click(&d, platform::IDOK);
                      EXPECT_EQ(LastBox(), "Layer 'Roads' already exists. Overwrite?");
                      EXPECT_TRUE(d.IsModal()) << "declining the overwrite keeps the dialog open";

                      // Too large for one piece: the dialog switches to a mosaic.
                      Env->Boxes.QueueAnswer(platform::IDOK);
                      Click(&d, platform::IDOK);
                      // The size message is the latest box, so it came after the overwrite
                      // question was agreed to.
                      EXPECT_EQ(LastBox(), "Layer size is too large, please split into a mosaic.");
                      EXPECT_TRUE(d.IsModal());
                      EXPECT_TRUE(IsDlgButtonChecked(&d, CmdLayerDlg::IDC_MOSAIC));
                      EXPECT_TRUE(IsEnabled(&d, CmdLayerDlg::IDC_TILESIZE));

                      TypeText(&d, CmdLayerDlg::IDC_TILESIZE, "1");
                      // The name still belongs to an existing layer, so each further OK gets its
                      // own answer queued for the overwrite question.
                      Env->Boxes.QueueAnswer(platform::IDOK);
                      Click(&d, platform::IDOK);
                      EXPECT_EQ(LastBox(), "Invalid tile size.");
                      TypeText(&d, CmdLayerDlg::IDC_TILESIZE, "256");
                      // One above the largest width accepted: 2097153 is refused here, and 2097152
                      // passes below with the same tile size and height.
                      TypeText(&d, CmdLayerDlg::IDC_WIDTH, "2097153");
                      Env->Boxes.QueueAnswer(platform::IDOK);
                      Click(&d, platform::IDOK);
                      EXPECT_EQ(LastBox(), "Layer size is too large.");
                      TypeText(&d, CmdLayerDlg::IDC_WIDTH, "2097152");
                      Env->Boxes.QueueAnswer(platform::IDOK);
                      Click(&d, platform::IDOK);
                  }),
              platform::IDOK);
    EXPECT_EQ(dlg.LayerName, "Roads");
    // The agreement is handed to the caller together with the name, so the caller can know that
    // replacing the layer was confirmed.
    EXPECT_TRUE(dlg.OverwriteAgreed);
    EXPECT_TRUE(dlg.Mosaic);
    EXPECT_EQ(dlg.TileSize, 256);
    EXPECT_EQ(dlg.Width, 2097152);
    EXPECT_EQ(dlg.Height, 100);
}
