#pragma once
// A hyperlink inside a dialog: its caption drawn in the dialog's font,
// underlined and blue when it has a target (orange while the mouse is over
// the text); a click on the text opens the target (a web address or a file)
// in the user's default application.
#include <atomic>
#include <functional>
#include <string>

#include <wx/window.h>

class CShellLinkCtrl : public wxWindow
{
  public:
    // Flags of SetWindowPos (Windows numbers).
    enum : unsigned
    {
        SWP_NOSIZE = 0x0001,
        SWP_NOMOVE = 0x0002,
        SWP_SHOWWINDOW = 0x0040,
        SWP_HIDEWINDOW = 0x0080,
    };
    // Flags of PlaceInDialog.
    enum : unsigned
    {
        PLACE_FROM_RIGHT = 1,
        PLACE_FROM_BOTTOM = 4,
    };

    CShellLinkCtrl();
    ~CShellLinkCtrl() override;

    // Creates the hidden child window of the dialog (once; a dialog is
    // needed), then sets the caption and the target.
    bool Create(wxWindow* ownerDialog, const std::string& caption, const std::string& target);
    void SetTarget(const std::string& target);
    const std::string& GetTarget() const { return m_Target; }
    bool HasTarget() const { return m_HasTarget; }

    virtual void SetWindowPos(int x, int y, int cx, int cy, unsigned flags);
    virtual std::string GetWindowText() const { return m_Caption; }
    virtual void SetWindowText(const std::string& text);

    // Shows the window once it is created; false when not created.
    bool Show(bool show = true) override;
    void Hide();
    // Moves the control to x, y in dialog units of its dialog, measured from
    // the right and bottom edges with the flags above; the size stays.
    bool PlaceInDialog(int x, int y, unsigned flags);

    bool IsHover() const { return m_Hover; }
    bool IsAutoSize() const { return m_AutoSize; }
    // The text rectangle's size as last measured.
    wxSize GetTextSize() const { return wxSize(m_TextCx, m_TextCy); }
    // The colour and font the caption is drawn with now.
    wxColour GetTextColour() const;
    wxFont GetTextFont() const;
    // What a click on the text does (the window calls it for a left-button
    // release over the text).
    void OnClickAt(const wxPoint& pt);

    // Opens a target as the shell would ("Open"), through the installed
    // opener when there is one (the program's window seam installs one, so
    // tests can record what a link opens).
    static bool OpenTarget(const std::string& target);
    static bool OpenWithShell(const std::string& target);
    using OpenerFn = bool (*)(const std::string& target);
    // Null puts the shell back. Not owned.
    static void InstallOpener(OpenerFn opener);

  private:
    static std::atomic<OpenerFn> s_Opener;
    bool IsOverText(const wxPoint& pt) const;
    void Measure(wxDC& dc);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);

    wxWindow* m_Owner = nullptr;
    int m_TextCx = 0;
    int m_TextCy = 0;
    bool m_Created = false;
    bool m_Shown = false;
    bool m_NeedsMeasuring = true;
    bool m_Hover = false;
    std::string m_Caption = "ShellLink";
    std::string m_Target;
    bool m_HasTarget = false;
    bool m_AutoSize = true;
    int m_Width = 20;
    int m_Height = 20;
};

// The "On-line help" link to target, shown at the bottom left of dialog,
// which owns it; null when the link cannot be created.
CShellLinkCtrl* AddHelpLink(wxWindow* dialog, const std::string& target);
