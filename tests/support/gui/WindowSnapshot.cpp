#include "support/gui/WindowSnapshot.h"

#include "support/gui/ToolkitFaults.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
#include <system_error>
#include <unistd.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "platform/gui/GtkFunctions.h"

namespace m4tr::test
{
void RunEventLoopFor(int milliseconds)
{
    wxGUIEventLoop loop;
    wxTimer stop;
    // The time may run out while a modal dialog runs a loop of its own
    // inside this one: the loop then ends once that dialog has closed.
    stop.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.ScheduleExit(); });
    stop.StartOnce(milliseconds);
    loop.Run();
}

bool WaitUntil(const std::function<bool()>& condition, int safetyMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(safetyMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        RunEventLoopFor(20);
    }
    return true;
}

bool MappedOnScreen(wxWindow* topLevel)
{
    using WindowFn = void* (*)(void* widget);
    using StateFn = int (*)(void* gdkWindow);
    static const auto gdkWindow = reinterpret_cast<WindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto state = reinterpret_cast<StateFn>(dlsym(RTLD_DEFAULT, "gdk_window_get_state"));
    // The toolkit's native boxes are shown by the widget library alone: its
    // window is what counts.
    if (!topLevel || !topLevel->GetHandle() || !gdkWindow || !state)
        return false;
    void* window = gdkWindow(topLevel->GetHandle());
    constexpr int kWithdrawn = 1; // GDK_WINDOW_STATE_WITHDRAWN: not mapped by the server
    return window && (state(window) & kWithdrawn) == 0;
}

bool WaitUntilPlaced(wxWindow* window, int safetyMs)
{
    wxRect last;
    int same = 0;
    return WaitUntil(
        [&]
        {
            const wxRect now = window->GetScreenRect();
            same = MappedOnScreen(window) && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        safetyMs);
}

std::string SaveWindowSnapshot(wxWindow* wnd, const std::filesystem::path& dir, const std::string& name,
                               bool requireContent)
{
    if (!wnd || !wnd->GetHandle())
        return {};
    wnd->Raise();
    wnd->Refresh();
    // The window is drawn into an image of its own, away from the screen, so
    // that other windows on the display (other tests run at the same time)
    // cannot cover it. The native functions are looked up at run time: the
    // toolkit has loaded them.
    using SizeFn = int (*)(void* widget);
    using SurfaceFn = void* (*)(int format, int width, int height);
    using CreateFn = void* (*)(void* surface);
    using DrawFn = void (*)(void* widget, void* cr);
    using WritePngFn = int (*)(void* surface, const char* file);
    using FreeFn = void (*)(void* object);
    using DataFn = unsigned char* (*)(void* surface);
    auto width = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    auto height = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    auto mapped = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    auto newSurface = reinterpret_cast<SurfaceFn>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
    auto newContext = reinterpret_cast<CreateFn>(dlsym(RTLD_DEFAULT, "cairo_create"));
    auto draw = reinterpret_cast<DrawFn>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
    auto writePng = reinterpret_cast<WritePngFn>(dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
    auto freeContext = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
    auto freeSurface = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
    auto data = reinterpret_cast<DataFn>(dlsym(RTLD_DEFAULT, "cairo_image_surface_get_data"));
    auto flush = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "cairo_surface_flush"));
    // A window whose layout is still pending cannot draw; the layout the
    // display would do next is done first.
    auto checkResize = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "gtk_container_check_resize"));
    if (!width || !height || !mapped || !newSurface || !newContext || !draw || !writePng || !freeContext ||
        !freeSurface || !data || !flush)
        return {};
    void* widget = wnd->GetHandle();
    // A window only draws once the display has mapped it at its size; with
    // other tests' windows keeping the display busy that may take a while.
    // A top-level window's own widget holds what lies inside the window
    // manager's decoration: at least its client area.
    const auto laidOut = [&]
    {
        const wxSize size = wnd->IsTopLevel() ? wnd->GetClientSize() : wnd->GetSize();
        return mapped(widget) && width(widget) >= size.x && height(widget) >= size.y;
    };
    (void)WaitUntil(laidOut, 20000);
    const int w = width(widget);
    const int h = height(widget);
    if (w <= 0 || h <= 0)
        return {};
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / (name + ".png");
    bool drawn = false;
    bool saved = false;
    bool writeFailed = false;
    const auto shoot = [&](bool last)
    {
        void* surface = newSurface(1 /* CAIRO_FORMAT_RGB24 */, w, h);
        void* cr = newContext(surface);
        bool refused = false;
        {
            // Under a window manager the layout can wait on the manager's
            // answer a while longer: the library then refuses to draw, and
            // the picture is taken again.
            OwnToolkitCall own("gtk_widget_draw: assertion '!widget->priv->alloc_needed' failed");
            if (checkResize)
                checkResize(widget);
            draw(widget, cr);
            refused = own.Complained();
        }
        flush(surface);
        // Drawn once it shows more than a background and a border.
        const auto* pixels = reinterpret_cast<const uint32_t*>(data(surface));
        uint32_t seen[3] = {};
        int colours = 0;
        for (int i = 0; pixels && colours < 3 && i < w * h; ++i)
        {
            const uint32_t colour = pixels[i] & 0xFFFFFF;
            if (std::find(seen, seen + colours, colour) == seen + colours)
                seen[colours++] = colour;
        }
        drawn = colours >= 3 && !refused;
        if (drawn || last)
        {
            // Written beside it and renamed into place: other runs of these
            // tests may save and read the same image at the same time.
            const std::filesystem::path temp = path.string() + "." + std::to_string(::getpid()) + ".tmp";
            std::error_code ec;
            saved = writePng(surface, temp.string().c_str()) == 0;
            if (saved)
                std::filesystem::rename(temp, path, ec);
            if (!saved || ec)
            {
                std::filesystem::remove(temp, ec);
                saved = false;
                writeFailed = true; // no point in trying again
            }
        }
        freeContext(cr);
        freeSurface(surface);
        if (!saved)
            wnd->Refresh();
        return saved || writeFailed;
    };
    if (!WaitUntil([&] { return shoot(false); }, 20000))
        shoot(true);
    return saved && (drawn || !requireContent) ? path.string() : std::string();
}

std::string SaveScreenSnapshot(const std::filesystem::path& dir, const std::string& name)
{
    // The window manager draws frames in its own time: a moment for it.
    RunEventLoopFor(300);
    // Read from the screen itself, as the display shows it now.
    using platform::gui::GtkFunction;
    const auto root = GtkFunction<void* (*)()>("gdk_get_default_root_window");
    const auto width = GtkFunction<int (*)(void*)>("gdk_window_get_width");
    const auto height = GtkFunction<int (*)(void*)>("gdk_window_get_height");
    const auto grab = GtkFunction<void* (*)(void*, int, int, int, int)>("gdk_pixbuf_get_from_window");
    const auto save = GtkFunction<int (*)(void*, const char*, const char*, void**, ...)>("gdk_pixbuf_save");
    const auto unref = GtkFunction<void (*)(void*)>("g_object_unref");
    void* screen = root ? root() : nullptr;
    if (!screen || !width || !height || !grab || !save || !unref)
        return {};
    void* picture = grab(screen, 0, 0, width(screen), height(screen));
    if (!picture)
        return {};
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / (name + ".png");
    // Written beside it and renamed into place, as the window pictures are.
    const std::filesystem::path temp = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    const bool saved = save(picture, temp.string().c_str(), "png", nullptr, nullptr) != 0;
    unref(picture);
    std::error_code ec;
    if (saved)
        std::filesystem::rename(temp, path, ec);
    if (!saved || ec)
    {
        std::filesystem::remove(temp, ec);
        return {};
    }
    return path.string();
}

wxImage TakeClipboardPicture()
{
    if (!wxTheClipboard->Open())
        return wxImage();
    wxBitmapDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    return got ? data.GetBitmap().ConvertToImage() : wxImage();
}
} // namespace m4tr::test
