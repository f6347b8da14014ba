// The toolkit's own functions are looked up at run time (it has loaded them),
// so that the picture takes the menus as the toolkit draws them.
#include "MenuPicture.h"
#include "ToolkitFaults.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace fs = std::filesystem;

namespace m4tr::test
{
void SaveOpenMenuPicture(wxFrame& frame, const char* title, const char* submenu, const fs::path& dir,
                         const std::string& name)
{
    // The toolkit's own functions, looked up at run time (it has loaded them):
    // the menu pops up under its title as a click would open it, and the
    // window and the menu are drawn into one image away from the screen.
    using PopupFn = void (*)(void* menu, void* widget, int widgetAnchor, int menuAnchor, const void* event);
    using WidgetFn = void* (*)(void* widget);
    using SizeFn = int (*)(void* widget);
    using OriginFn = int (*)(void* gdkWindow, int* x, int* y);
    using SurfaceFn = void* (*)(int format, int width, int height);
    using CreateFn = void* (*)(void* surface);
    using DrawFn = void (*)(void* widget, void* cr);
    using RgbFn = void (*)(void* cr, double r, double g, double b);
    using MoveFn = void (*)(void* cr, double x, double y);
    using CrFn = void (*)(void* cr);
    using WritePngFn = int (*)(void* surface, const char* file);
    using FreeFn = void (*)(void* object);
    using SelectFn = void (*)(void* shell, void* item);
    using DataFn = unsigned char* (*)(void* surface);
    using StrideFn = int (*)(void* surface);
    const auto fn = [](const char* symbol) { return dlsym(RTLD_DEFAULT, symbol); };
    auto popup = reinterpret_cast<PopupFn>(fn("gtk_menu_popup_at_widget"));
    auto popdown = reinterpret_cast<FreeFn>(fn("gtk_menu_popdown"));
    auto select = reinterpret_cast<SelectFn>(fn("gtk_menu_shell_select_item"));
    auto toplevel = reinterpret_cast<WidgetFn>(fn("gtk_widget_get_toplevel"));
    auto gdkWindow = reinterpret_cast<WidgetFn>(fn("gtk_widget_get_window"));
    auto origin = reinterpret_cast<OriginFn>(fn("gdk_window_get_origin"));
    auto width = reinterpret_cast<SizeFn>(fn("gtk_widget_get_allocated_width"));
    auto height = reinterpret_cast<SizeFn>(fn("gtk_widget_get_allocated_height"));
    auto mapped = reinterpret_cast<SizeFn>(fn("gtk_widget_get_mapped"));
    auto newSurface = reinterpret_cast<SurfaceFn>(fn("cairo_image_surface_create"));
    auto newContext = reinterpret_cast<CreateFn>(fn("cairo_create"));
    auto draw = reinterpret_cast<DrawFn>(fn("gtk_widget_draw"));
    auto setRgb = reinterpret_cast<RgbFn>(fn("cairo_set_source_rgb"));
    auto translate = reinterpret_cast<MoveFn>(fn("cairo_translate"));
    auto paint = reinterpret_cast<CrFn>(fn("cairo_paint"));
    auto save = reinterpret_cast<CrFn>(fn("cairo_save"));
    auto restore = reinterpret_cast<CrFn>(fn("cairo_restore"));
    auto writePng = reinterpret_cast<WritePngFn>(fn("cairo_surface_write_to_png"));
    auto freeContext = reinterpret_cast<FreeFn>(fn("cairo_destroy"));
    auto freeSurface = reinterpret_cast<FreeFn>(fn("cairo_surface_destroy"));
    auto flush = reinterpret_cast<FreeFn>(fn("cairo_surface_flush"));
    auto pixels = reinterpret_cast<DataFn>(fn("cairo_image_surface_get_data"));
    auto stride = reinterpret_cast<StrideFn>(fn("cairo_image_surface_get_stride"));
    ASSERT_TRUE(popup && popdown && select && toplevel && gdkWindow && origin && width && height && mapped && newSurface &&
                newContext && draw && setRgb && translate && paint && save && restore && writePng && freeContext &&
                freeSurface && flush && pixels && stride);

    wxMenuBar* bar = frame.GetMenuBar();
    const int index = bar->FindMenu(wxString::FromUTF8(title));
    ASSERT_NE(index, wxNOT_FOUND) << title;
    wxMenu* menu = bar->GetMenu(static_cast<size_t>(index));
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) // as opening a menu does
        bar->GetMenu(i)->UpdateUI(&frame);
    constexpr int kSouthWest = 7, kNorthWest = 1;
    void* menuWindow = toplevel(menu->m_menu);
    void* frameWidget = frame.GetHandle();
    // Window tests share one display: a popup is refused while another
    // test's menu holds the pointer, so it is popped up again until it shows.
    bool ready = false;
    // No click opens these menus, and the library says so each time it
    // places them, until they close: the test's own doing.
    OwnToolkitCall own("no trigger event for menu popup");
    for (int attempt = 0; attempt < 20 && !ready; ++attempt)
    {
        frame.Raise();
        popup(menu->m_menu, menu->m_owner, kSouthWest, kNorthWest, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!ready && std::chrono::steady_clock::now() < deadline)
        {
            wxTheApp->Yield(true);
            ready = mapped(menuWindow) && width(menu->m_menu) > 1 && gdkWindow(menuWindow) && gdkWindow(frameWidget);
            if (!ready)
                wxMilliSleep(2);
        }
        if (!ready)
            popdown(menu->m_menu);
    }
    ASSERT_TRUE(ready) << "the " << title << " menu did not open";
    void* subWindow = nullptr;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (!submenu || !item->GetSubMenu() || item->GetItemLabel().utf8_string() != submenu)
            continue;
        item->GetSubMenu()->UpdateUI(&frame);
        select(menu->m_menu, item->GetMenuItem());
        void* sub = toplevel(item->GetSubMenu()->m_menu);
        const auto subDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!subWindow && std::chrono::steady_clock::now() < subDeadline)
        {
            wxTheApp->Yield(true);
            if (mapped(sub) && width(item->GetSubMenu()->m_menu) > 1 && gdkWindow(sub))
                subWindow = sub;
            else
                wxMilliSleep(2);
        }
        EXPECT_NE(subWindow, nullptr) << "the " << submenu << " submenu did not open";
    }
    for (int i = 0; i < 50; ++i) // the menu paints its items
    {
        wxTheApp->Yield(true);
        wxMilliSleep(4);
    }
    int fx = 0, fy = 0, mx = 0, my = 0;
    origin(gdkWindow(frameWidget), &fx, &fy);
    origin(gdkWindow(menuWindow), &mx, &my);
    const int fw = width(frameWidget), fh = height(frameWidget);
    const int dx = mx - fx, dy = my - fy;
    int w = std::max(fw, dx + width(menuWindow)), h = std::max(fh, dy + height(menuWindow));
    int sx = 0, sy = 0;
    if (subWindow)
    {
        origin(gdkWindow(subWindow), &sx, &sy);
        sx -= fx;
        sy -= fy;
        w = std::max(w, sx + width(subWindow));
        h = std::max(h, sy + height(subWindow));
    }
    void* surface = newSurface(0 /* ARGB32 */, w, h);
    void* cr = newContext(surface);
    setRgb(cr, 1, 1, 1);
    paint(cr);
    draw(frameWidget, cr);
    save(cr);
    translate(cr, dx, dy);
    draw(menuWindow, cr);
    restore(cr);
    if (subWindow)
    {
        save(cr);
        translate(cr, sx, sy);
        draw(subWindow, cr);
        restore(cr);
    }
    // A window that was not drawn would leave the image one flat colour.
    flush(surface);
    const unsigned char* data = pixels(surface);
    const int rowBytes = stride(surface);
    bool varied = false;
    for (int y = 0; data && y < h && !varied; y += 4)
        for (int x = 0; x < w && !varied; x += 4)
            varied = std::memcmp(data + y * rowBytes + x * 4, data, 4) != 0;
    EXPECT_TRUE(varied) << "the picture of the " << title << " menu is one flat colour";
    fs::create_directories(dir);
    EXPECT_EQ(writePng(surface, (dir / (name + ".png")).string().c_str()), 0);
    freeContext(cr);
    freeSurface(surface);
    popdown(menu->m_menu);
    for (int i = 0; i < 10; ++i)
        wxTheApp->Yield(true);
}
} // namespace m4tr::test
