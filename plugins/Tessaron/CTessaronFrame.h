#pragma once
// The toolkit window of the renderer: a frame with a menu, a toolbar and an
// OpenGL canvas (compatibility context) and the frame timer. It passes its
// events to the renderer window, its input tool and its commands.
#include <memory>

#include <wx/frame.h>
#include <wx/timer.h>

class CTessaronWnd;
class wxGLCanvas;
class wxGLContext;

class CTessaronFrame : public wxFrame
{
  public:
    explicit CTessaronFrame(CTessaronWnd* owner);
    ~CTessaronFrame() override;

    bool CreateCanvas();
    bool CreateContext();
    bool MakeCurrent();
    void DeleteContext();
    bool HasContext() const { return m_pContext != nullptr; }
    wxGLCanvas* Canvas() const { return m_pCanvas; }
    void StartTimer(int period);
    void StopTimer();

  private:
    CTessaronWnd* m_pOwner;
    wxGLCanvas* m_pCanvas = nullptr;
    std::unique_ptr<wxGLContext> m_pContext;
    wxTimer m_Timer;
    int m_Period = 0;
    bool m_MenuPause = false;
};

// The toolkit takes command ids below 32767 only: the commands above that
// are moved down by 30000 on the menu and toolbar and back when they come in.
int TessaronToolkitId(int command);
int TessaronCommandOf(int toolkitId);
