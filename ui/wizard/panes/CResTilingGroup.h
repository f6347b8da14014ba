#pragma once
// The resolution and tiling controls of a derived-map pane dialog: the
// hi-res box with its ratio edit and spin, the mosaic box with its tile edit
// and spin, and the two read-outs. The group is a member of the pane dialog;
// it holds the dialog's values of the four controls, binds their handlers and
// keeps the read-outs and the wizard's Next button up to date.
//
// User-interface thread only.
#include <functional>
#include <vector>

#include "platform/gui/DialogBuilder.h"
#include "ui/wizard/panes/ResTiling.h"

class wxWindow;

class CResTilingGroup
{
  public:
    explicit CResTilingGroup(const ResTilingRow& row) : m_Row(row) {}
    CResTilingGroup(const CResTilingGroup&) = delete;
    CResTilingGroup& operator=(const CResTilingGroup&) = delete;

    // Appends the group's controls to a dialog table, laid out in a block of
    // kWidth x kHeight dialog units with its top left corner at (x, y).
    static constexpr int kWidth = 196;
    static constexpr int kHeight = 54;
    static void AppendControls(std::vector<platform::gui::DlgControl>& table, const ResTilingRow& row, int x, int y);

    // Binds the handlers on the dialog that holds the controls. pane gives
    // the heightfield size of the read-outs; enableControls is the dialog's
    // whole enabling rule (it calls EnableControls below and adds its own);
    // setNextEnabled reaches the wizard's Next button.
    void Attach(wxWindow* dlg, const CResTilingFields* pane, std::function<void()> enableControls,
                std::function<void(bool)> setNextEnabled);

    // Data exchange of the four values with the controls. Reading fails only
    // with strict edits whose text is not an integer (the platform's message
    // has then been shown).
    bool Exchange(bool save);
    // Takes the pane's fields into the dialog values, or gives them back.
    void LoadFrom(const CResTilingFields& fields);
    void StoreTo(CResTilingFields& fields) const;

    // The group's enabling rule: each edit and spin follow their box.
    void EnableControls();
    // Recomputes the read-outs and enables Next exactly when the values are
    // legal.
    void UpdateInfo();

    const ResTilingRow& Row() const { return m_Row; }

    // The dialog's values of the controls.
    bool HiRes = false;
    int Ratio = 1;
    bool Mosaic = true;
    int TileSize = 512;

  private:
    void OnEdit();
    void OnHiResClick();
    void OnMosaicClick();
    void OnSpin(bool ratio, int delta);

    const ResTilingRow& m_Row;
    wxWindow* m_pDlg = nullptr;
    const CResTilingFields* m_pPane = nullptr;
    std::function<void()> m_EnableControls;
    std::function<void(bool)> m_SetNextEnabled;
    // Set while the group writes its controls: the edits' change
    // notifications are then its own and not the user's.
    bool m_Writing = false;
};
