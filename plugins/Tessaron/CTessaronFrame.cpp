// The renderer's toolkit window: its events go to the renderer window, its
// input tool and its commands.
#include "CTessaronFrame.h"

#include <wx/dcclient.h>
#include <wx/glcanvas.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

#include "CTessaronWnd.h"
#include "TessaronRules.h"
#include "platform/gui/GlContext.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// The GL library unloads its vendor part and driver before the leak check at
// exit; their leftovers would then be reported against whatever is mapped at
// their address, our own code included, and could be neither named nor told
// apart. Once a context exists they stay mapped and carry their own names.
int KeepDriverMapped(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libGLX_mesa")))
        ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

constexpr int kTimerId = 455;
constexpr int kCmdClose = 12013;
} // namespace

int TessaronToolkitId(int command)
{
    return command >= 32767 ? command - 30000 : command;
}

int TessaronCommandOf(int toolkitId)
{
    return (toolkitId >= 2700 && toolkitId < 3000) || toolkitId == 27643 ? toolkitId + 30000 : toolkitId;
}

CTessaronFrame::CTessaronFrame(CTessaronWnd* owner)
    : wxFrame(nullptr, wxID_ANY, "Tessaron", wxDefaultPosition, wxSize(tessaron::kLeastWindowW, tessaron::kLeastWindowH)), m_pOwner(owner),
      m_Timer(this, kTimerId)
{
    // One shot at a time, started again after the tick: a frame slower
    // than the period then never leaves a tick waiting behind it, which
    // would keep the event loop (and any yield) from ever running dry.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_pOwner->OnTimer();
        if (m_pOwner->IsShown() && m_Period > 0)
            m_Timer.StartOnce(m_Period);
    }, kTimerId);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto())
        {
            e.Veto();
            m_pOwner->OnCloseRequest();
        }
        else
            e.Skip();
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_pOwner->OnCloseRequest(); }, kCmdClose);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        if (e.GetId() == kCmdClose || !m_pOwner->Commands().OnMenuCommand(TessaronCommandOf(e.GetId())))
            e.Skip();
    });
    // The menu loop holds one pause, so no frame is drawn under an open menu.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        if (!m_MenuPause && m_pOwner->IsShown() && m_pOwner->SetPause(true))
            m_MenuPause = true;
        e.Skip();
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
        if (m_MenuPause)
        {
            m_MenuPause = false;
            m_pOwner->SetPause(false);
        }
        e.Skip();
    });
}

CTessaronFrame::~CTessaronFrame() = default;

bool CTessaronFrame::CreateCanvas()
{
    if (m_pCanvas)
        return true;
    m_pCanvas = platform::gui::CreateGlCanvas(this, [this] {
        if (m_pOwner->IsShown())
            m_pOwner->Painter().DrawScene();
    });
    if (!m_pCanvas)
        return false;
    CTessaronInputTool& input = m_pOwner->Input();
    m_pCanvas->Bind(wxEVT_KEY_DOWN, [&input](wxKeyEvent& e) {
        input.OnKey(e.GetKeyCode(), true);
        e.Skip();
    });
    m_pCanvas->Bind(wxEVT_KEY_UP, [&input](wxKeyEvent& e) {
        input.OnKey(e.GetKeyCode(), false);
        e.Skip();
    });
    m_pCanvas->Bind(wxEVT_CHAR, [&input](wxKeyEvent& e) {
        const int code = e.GetKeyCode();
        if (code > 0 && code < 256)
            input.OnChar(code);
        else
            e.Skip();
    });
    // A mouse button on the canvas: the pointer moves there, then the
    // input tool's handler runs.
    const auto button = [&input](void (CTessaronInputTool::*handler)()) {
        return [&input, handler](wxMouseEvent& e) {
            input.OnPointer(e.GetX(), e.GetY());
            (input.*handler)();
        };
    };
    m_pCanvas->Bind(wxEVT_MOTION, [&input](wxMouseEvent& e) { input.OnPointer(e.GetX(), e.GetY()); });
    m_pCanvas->Bind(wxEVT_LEFT_DOWN, button(&CTessaronInputTool::OnLButtonDown));
    m_pCanvas->Bind(wxEVT_LEFT_UP, button(&CTessaronInputTool::OnLButtonUp));
    m_pCanvas->Bind(wxEVT_RIGHT_DOWN, button(&CTessaronInputTool::OnRButtonDown));
    m_pCanvas->Bind(wxEVT_RIGHT_UP, button(&CTessaronInputTool::OnRButtonUp));
    m_pCanvas->Bind(wxEVT_MOUSEWHEEL, [&input](wxMouseEvent& e) {
        input.OnPointer(e.GetX(), e.GetY());
        input.OnMouseWheel(e.GetWheelRotation());
    });
    m_pCanvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [&input](wxMouseCaptureLostEvent&) { input.ReleaseMouse(); });
    m_pCanvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        m_pOwner->OnResize();
    });
    return true;
}

bool CTessaronFrame::CreateContext()
{
    m_pContext = platform::gui::MakeLegacyGLContext(m_pCanvas);
    if (!m_pContext)
        return false;
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(KeepDriverMapped, nullptr);
#endif
    return true;
}

bool CTessaronFrame::MakeCurrent()
{
    return platform::gui::MakeGlCurrent(m_pCanvas, m_pContext.get());
}

void CTessaronFrame::DeleteContext()
{
    m_pContext.reset();
}

void CTessaronFrame::StartTimer(int period)
{
    m_Period = period;
    m_Timer.StartOnce(period);
}

void CTessaronFrame::StopTimer()
{
    m_Period = 0;
    m_Timer.Stop();
}
