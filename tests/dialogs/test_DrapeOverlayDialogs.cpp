// The image drape's settings dialog and the overlay manager, driven through
// their real controls: the drape's map list, spin, OK checks and last-used
// settings; the overlays' numbering, name checks, new records, and Cancel.
// Both dialogs are rendered to PNGs under the build folder.
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/view/COverlayManager_dlg.h"
#include "ui/view/CViewImageOverlay_dlg.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;
using Drape = CViewImageOverlay_dlg;
using Ovl = COverlayManager_dlg;

namespace
{
// Reads the rows of a list box or of a choice, whichever the control turns out to be; the cast
// that does not fit gives null and is skipped. Another kind of control gives no rows, so a check
// on them fails.
std::vector<std::string> DrapeRows(const wxWindow* dlg, int id)
{
    std::vector<std::string> rows;
    if (auto* list = dynamic_cast<wxListBox*>(GetDlgItem(dlg, id)))
        for (unsigned i = 0; i < list->GetCount(); ++i)
            rows.push_back(list->GetString(i).utf8_string());
    if (auto* choice = dynamic_cast<wxChoice*>(GetDlgItem(dlg, id)))
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            rows.push_back(choice->GetString(i).utf8_string());
    return rows;
}

// Sends the arrow's event without pressing the control, so the position of the spin button itself
// plays no part: the tests check the value that the dialog works out for its transparency field.
void SpinDrape(wxWindow* dlg, bool up)
{
    auto* spin = dynamic_cast<wxSpinButton*>(GetDlgItem(dlg, Drape::IDC_SPIN));
    ASSERT_NE(spin, nullptr);
    wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
    event.SetEventObject(spin);
    spin->ProcessWindowEvent(event);
}

// SetValue switches the button without an event in wxWidgets, so the radio event is sent by hand;
// without it the dialog would not learn of the change and could not switch its other controls.
void PickRadio(wxWindow* dlg, int id)
{
    auto* radio = dynamic_cast<wxRadioButton*>(GetDlgItem(dlg, id));
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetInt(1);
    event.SetEventObject(radio);
    radio->ProcessWindowEvent(event);
}

// The text entry dialog: types the name and presses OK.
ModalDriver::Step TypeOverlayName(const std::string& name)
{
    // The name is captured by value, since the step runs later, inside DoModal, when the string
    // passed in may be gone.
    return [name](wxDialog& d) {
        TypeText(&d, 1119, name);
        Click(&d, platform::IDOK);
    };
}

// Step for the value editor that opens after a new overlay is named. The null cast proves that the
// dialog on top is not the manager itself, and ending it with Cancel lets the tests show that the
// new overlay stays all the same.
ModalDriver::Step CloseOverlayEditor()
{
    return [](wxDialog& d) {
        EXPECT_EQ(dynamic_cast<COverlayManager_dlg*>(&d), nullptr) << "the value editor is open";
        d.EndModal(wxID_CANCEL);
    };
}

// Fixture for both dialogs. Overlays are put into the settings before the manager opens and read
// back after it closes, so a test sees what OK wrote or Cancel left alone.
class DrapeOverlayDialogs : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The selector types are registered before any dialog opens, as a new overlay holds a
        // FileName item of type VarID_filesel.
        ASSERT_TRUE(VARS_RegisterSelectorTypes());
        const std::string res = (Env->Env.Root() / "res").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
    }
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }
    // "Overlays" with these names, each a list with one item.
    static void SetOverlays(const std::vector<std::string>& names)
    {
        // The list is emptied first, so the names stand in the given order with nothing left from
        // before. The width of 100 is a mark by which a test can tell that a record's content came
        // through and not just its name.
        void* data = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Overlays", &data));
        auto* list = static_cast<CVarList*>(data);
        list->DeleteAll();
        for (const std::string& name : names)
        {
            CVar* pVar = nullptr;
            ASSERT_TRUE(list->Create(VarID_varlist, name.c_str(), &pVar));
            const int width = 100;
            ASSERT_TRUE(pVar->GetList()->SetItemValueA("Resize.Width", VarID_int, &width));
        }
    }
    static std::vector<std::string> OverlayNames()
    {
        std::vector<std::string> names;
        CVar* pVar = nullptr;
        // A missing list counts as no names, not as a failure.
        if (!SettingsTree().GetItemA("Overlays", &pVar) || !pVar || !pVar->GetList())
            return names;
        for (int i = 0; i < pVar->GetList()->nItems(); ++i)
        {
            std::string name;
            pVar->GetList()->GetItemNameI(i, name);
            names.push_back(name);
        }
        return names;
    }
};

// One dialog is driven to a refused and then an accepted OK; a second one checks that the accepted
// settings were remembered, so its expected values are those typed into the first.
TEST_F(DrapeOverlayDialogs, DrapeDialogListsInitialisedMapsSpinsWithinRangeAndRefusesABadMap)
{
    ScopedProject project;
    CMapWrap* map = nullptr;
    for (const char* name : {"HF", "RGB"})
    {
        ASSERT_TRUE(GetOrCreateMap(name, &map));
        // The type follows from the first letter of the name. "Unset" below gets no InitMap, so
        // the dialog's list must leave it out.
        ASSERT_TRUE(map->InitMap(8, 8, name[0] == 'H' ? MAPTYPE_HF : MAPTYPE_RGB));
    }
    ASSERT_TRUE(GetOrCreateMap("Unset", &map));

    Drape dlg;
    // The name differs in case from the map "RGB", which stands at index 1 after "HF". The
    // transparency of 0.9 is so near the top that one spin up reaches 1.00 and the next must stop
    // there.
    dlg.MapName = "rgb";
    dlg.Transparency = 0.9f;
    dlg.DrapeKey = true;
    dlg.MapKeyColour = 0x0080FF;
    ModalDriver driver;
    driver
        .Then([](wxDialog& d) {
            const auto rows = DrapeRows(&d, Drape::IDC_MAPLIST);
            EXPECT_EQ(rows.size(), 2u) << "the map without pixels is not offered";
            auto* choice = dynamic_cast<wxChoice*>(GetDlgItem(&d, Drape::IDC_MAPLIST));
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->GetSelection(), 1) << "the dialog's map, whatever its case";
            EXPECT_TRUE(IsEnabled(&d, Drape::IDC_MAPLIST));
            EXPECT_FALSE(IsEnabled(&d, Drape::IDC_FILENAME));
            EXPECT_FALSE(IsEnabled(&d, Drape::IDC_BROWSE));
            SpinDrape(&d, true);
            EXPECT_EQ(TextOf(&d, Drape::IDC_TRANSPARENCY), "1.00");
            SpinDrape(&d, true);
            EXPECT_EQ(TextOf(&d, Drape::IDC_TRANSPARENCY), "1.00");
            // The same at the lower end: a full step down from 0.05 would go below zero, so the
            // value stops at 0.00.
            TypeText(&d, Drape::IDC_TRANSPARENCY, "0.05");
            SpinDrape(&d, false);
            EXPECT_EQ(TextOf(&d, Drape::IDC_TRANSPARENCY), "0.00");
            SpinDrape(&d, false);
            EXPECT_EQ(TextOf(&d, Drape::IDC_TRANSPARENCY), "0.00");
            TypeText(&d, Drape::IDC_TRANSPARENCY, "0.40");
            SetCheck(&d, Drape::IDC_BLINK, true);
            TypeText(&d, Drape::IDC_BLINKDELAY, "750");
            SaveSnapshot(&d, "ImageDrapeSettings");
            // A file source needs no project map; back to maps with a bad name.
            PickRadio(&d, Drape::IDC_USEFILE);
            EXPECT_TRUE(IsEnabled(&d, Drape::IDC_FILENAME));
            EXPECT_FALSE(IsEnabled(&d, Drape::IDC_MAPLIST));
            PickRadio(&d, Drape::IDC_USEMAP);
        })
        .Then([&dlg](wxDialog& d) {
            // The name is set on the dialog object itself, because the list does not offer
            // "Unset". OK must refuse it with a box and stay open; with "HF" the same dialog then
            // closes.
            dlg.MapName = "Unset";
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsModal()) << "an invalid map keeps the dialog open";
            dlg.MapName = "HF";
            Click(&d, platform::IDOK);
        });
    ASSERT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid map selected. Please choose again."});
    EXPECT_FLOAT_EQ(dlg.Transparency, 0.4f);
    EXPECT_TRUE(dlg.Blink);
    EXPECT_EQ(dlg.BlinkDelayMs, 750);

    // The next dialog starts from the last used settings.
    Drape again;
    // Nothing is set on this dialog, so what it shows comes from the last accepted one. Clear ends
    // it with IDCANCEL, yet its members keep the loaded map name and key colour.
    ModalDriver second;
    second.Then([](wxDialog& d) {
        EXPECT_EQ(TextOf(&d, Drape::IDC_TRANSPARENCY), "0.40");
        EXPECT_TRUE(IsDlgButtonChecked(&d, Drape::IDC_DRAPEKEY));
        EXPECT_TRUE(IsDlgButtonChecked(&d, Drape::IDC_BLINK));
        EXPECT_EQ(TextOf(&d, Drape::IDC_BLINKDELAY), "750");
        Click(&d, Drape::IDC_CLEAR);
    });
    EXPECT_EQ(again.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(again.MapName, "HF");
    EXPECT_EQ(again.MapKeyColour, 0x0080FFu);
}

TEST_F(DrapeOverlayDialogs, DeletingRenumbersAndOkReplacesOverlays)
{
    SetOverlays({"First", "Second", "Third"});
    Boxes().QueueAnswer(platform::IDYES);
    Ovl dlg;
    ModalDriver driver;
    driver.Then([](wxDialog& d) {
        EXPECT_EQ(DrapeRows(&d, Ovl::IDC_LIST),
                  (std::vector<std::string>{"<< New overlay >>", "1: First", "2: Second", "3: Third"}));
        EXPECT_FALSE(IsEnabled(&d, Ovl::IDC_DELETE));
        SelectListLines(&d, Ovl::IDC_LIST, {0});
        EXPECT_FALSE(IsEnabled(&d, Ovl::IDC_EDIT)) << "the new-overlay entry is no overlay";
        SelectListLines(&d, Ovl::IDC_LIST, {2});
        EXPECT_TRUE(IsEnabled(&d, Ovl::IDC_DELETE));
        Click(&d, Ovl::IDC_DELETE);
        EXPECT_EQ(DrapeRows(&d, Ovl::IDC_LIST), (std::vector<std::string>{"<< New overlay >>", "1: First", "2: Third"}));
        EXPECT_FALSE(IsEnabled(&d, Ovl::IDC_DELETE));
        SaveSnapshot(&d, "OverlayManager");
        Click(&d, platform::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Are you sure?"});
    EXPECT_EQ(OverlayNames(), (std::vector<std::string>{"First", "Third"}));
    int width = 0;
    EXPECT_TRUE(SettingsTree().GetItemValueA("Overlays.Third.Resize.Width", VarID_int, &width));
    EXPECT_EQ(width, 100) << "the records are copied whole";
}

// Five names are entered: "CRATER" clashes with "Crater", the empty one is refused, "Mesa" is
// accepted, the rename to "crater" clashes again, and "MESA" passes because an overlay does not
// clash with itself.
TEST_F(DrapeOverlayDialogs, NamesAreCheckedWithoutCaseAndANewOverlayStaysWhateverTheEditorSays)
{
    SetOverlays({"Crater"});
    Ovl dlg;
    ModalDriver driver;
    driver.Then([](wxDialog& d) { Click(&d, Ovl::IDC_NEW); })
        .Then(TypeOverlayName("CRATER"))
        .Then([](wxDialog& d) {
            EXPECT_EQ(DrapeRows(&d, Ovl::IDC_LIST).size(), 2u);
            Click(&d, Ovl::IDC_NEW);
        })
        .Then(TypeOverlayName(""))
        .Then([](wxDialog& d) {
            DoubleClickListLine(&d, Ovl::IDC_LIST, 0);
        })
        .Then(TypeOverlayName("Mesa"))
        .Then(CloseOverlayEditor())
        .Then([](wxDialog& d) {
            EXPECT_EQ(DrapeRows(&d, Ovl::IDC_LIST),
                      (std::vector<std::string>{"<< New overlay >>", "1: Crater", "2: Mesa"}));
            EXPECT_TRUE(IsEnabled(&d, Ovl::IDC_RENAME)) << "the new overlay is selected";
            Click(&d, Ovl::IDC_RENAME);
        })
        .Then(TypeOverlayName("crater"))
        .Then([](wxDialog& d) {
            Click(&d, Ovl::IDC_RENAME);
        })
        .Then(TypeOverlayName("MESA"))
        .Then([](wxDialog& d) {
            EXPECT_EQ(DrapeRows(&d, Ovl::IDC_LIST),
                      (std::vector<std::string>{"<< New overlay >>", "1: Crater", "2: MESA"}))
                << "renaming to its own name in another case is allowed";
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Overlay name is taken", "Overlay names must be non-zero in length",
                                                    "Overlay name is taken"}));
    EXPECT_EQ(OverlayNames(), (std::vector<std::string>{"Crater", "MESA"}));
    // The start values differ from the expected 255, 256 and false, so a read that left them
    // untouched would fail the checks below as well.
    float maxVal = 0;
    int height = 0;
    bool resize = true;
    void* data = nullptr;
    EXPECT_TRUE(SettingsTree().GetItemValueA("Overlays.MESA.VertScale.MaxVal", VarID_float, &maxVal));
    EXPECT_TRUE(SettingsTree().GetItemValueA("Overlays.MESA.Resize.Height", VarID_int, &height));
    EXPECT_TRUE(SettingsTree().GetItemValueA("Overlays.MESA.Resize.DoResize", VarID_bool, &resize));
    ASSERT_TRUE(SettingsTree().GetItemDataA("Overlays.MESA.FileName", VarID_filesel, &data));
    EXPECT_EQ(maxVal, 255.0f);
    EXPECT_EQ(height, 256);
    EXPECT_FALSE(resize);
    EXPECT_EQ(static_cast<CFileSelector*>(data)->FilterStr,
              "All terrain files|*.hff;*.ter;*.bt;*.bmp;*.png;*.jpg;*.jpeg;|All files (*.*)|*.*|");
    EXPECT_EQ(static_cast<CFileSelector*>(data)->DefaultDir, "") << "the editor's start folder is not kept";
}

// Adds "C" and deletes "A", so the dialog lists B and C while the settings still hold A and B: the
// changes stay in the dialog until OK writes them.
TEST_F(DrapeOverlayDialogs, CancelAfterChangesLeavesOverlaysUnchanged)
{
    SetOverlays({"A", "B"});
    Boxes().QueueAnswer(platform::IDYES);
    Ovl dlg;
    ModalDriver driver;
    driver.Then([](wxDialog& d) { Click(&d, Ovl::IDC_NEW); })
        .Then(TypeOverlayName("C"))
        .Then(CloseOverlayEditor())
        .Then([](wxDialog& d) {
            SelectListLines(&d, Ovl::IDC_LIST, {1});
            Click(&d, Ovl::IDC_DELETE);
            EXPECT_EQ(DrapeRows(&d, Ovl::IDC_LIST), (std::vector<std::string>{"<< New overlay >>", "1: B", "2: C"}));
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(OverlayNames(), (std::vector<std::string>{"A", "B"}));
}
} // namespace
