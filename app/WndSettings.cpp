/*
 * Keeps window measures in the settings tree and makes the standard fonts from descriptions held
 * there. GetWndSetting and SetWndSetting both build the item's path with BuildPath, so a value
 * stored by one is found by the other under the same class, resolution and name. A resolution met
 * for the first time can take its value from the 96-DPI entry and then keeps it in an entry of its
 * own. GetStdFont completes the font's description first and makes the font object only when the
 * description does not ask for the system font.
 */
#include "app/WndSettings.h"

#include <cstdint>
#include <string>

#include "app/CFont.h"
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
// Joins class, resolution and item name: class 2, 120 and "StdDlg.Margin" give
// "Display.Windows.Dialogs.120DPI.StdDlg.Margin", while resolution 0 leaves "120DPI." out. A bad
// class is reported here, so the callers only return false.
bool BuildPath(const char* op, int wndClass, int dpi, const char* itemName, std::string& path)
{
    static const char* const kClasses[] = {".Common", ".Wizards", ".Dialogs"};
    if (wndClass < 0 || wndClass > 2)
    {
        ReportError(std::string("CM4TRApp::") + op + " error:\r\n - invalid window class");
        return false;
    }
    path = std::string("Display.Windows") + kClasses[wndClass];
    if (dpi == -1)
        path += ".DLU";
    else if (dpi > 0)
        path += "." + std::to_string(dpi) + "DPI";
    path += ".";
    path += itemName ? itemName : "";
    return true;
}

// Reads an item of the font description, creating it with its default.
template <typename T> T FontItem(CVarList& font, const char* name, VarID id, T def)
{
    T value = def;
    if (font.ItemExistsA(name))
        font.GetItemValueA(name, id, &value);
    else
        font.SetItemValueA(name, id, &value);
    return value;
}
} // namespace

bool GetWndSetting(int wndClass, int dpi, const char* itemName, VarID id, void* pValue, bool create,
                   bool scale96)
{
    const char* op = "CM4TRApp::GetWndSetting error:\r\n - ";
    std::string path;
    if (!BuildPath("GetWndSetting", wndClass, dpi, itemName, path))
        return false;

    CVar* pItem = nullptr;
    if (!SettingsTree().GetItemA(path.c_str(), &pItem))
    {
        if (!create)
            return false;
        if (!SettingsTree().GetOrCreateEx(id, path.c_str(), &pItem) || !pItem->SetValue(pValue))
        {
            ReportError(std::string(op) + "can neither get nor create var");
            return false;
        }
        // The new item already holds the caller's default; the scaled value replaces it below. At
        // 96 DPI there is nothing to scale.
        if (scale96 && dpi > 0 && dpi != 96)
        {
            // This overwrites *pValue with the 96-DPI value. Neither create nor scale96 is passed
            // on, so the recursion ends after one level.
            if (!GetWndSetting(wndClass, 96, itemName, id, pValue, false, false))
            {
                ReportError(std::string(op) + "cannot interpolate from 96DPI (4)");
                return false;
            }
            // The casts below cut the fraction off: an int of 15 at 96 DPI becomes 18 at 120 DPI
            // (15 * 1.25 = 18.75).
            const float factor = static_cast<float>(dpi) / 96.0f;
            switch (id)
            {
            case VarID_byte:
                *static_cast<uint8_t*>(pValue) =
                    static_cast<uint8_t>(static_cast<float>(*static_cast<uint8_t*>(pValue)) * factor);
                break;
            case VarID_int:
                *static_cast<int32_t*>(pValue) =
                    static_cast<int32_t>(static_cast<float>(*static_cast<int32_t*>(pValue)) * factor);
                break;
            case VarID_float:
                *static_cast<float*>(pValue) *= factor;
                break;
            default:
                ReportError(std::string(op) + "cannot interpolate from 96DPI (5)");
                return false;
            }
            pItem->SetValue(pValue);
        }
    }
    // pValue points to storage of the requested type, so an item stored with another type is
    // refused before its value is copied.
    if (pItem->GetTypeID() != id)
    {
        ReportError(std::string(op) + "incorrect type");
        return false;
    }
    if (!pItem->GetValue(pValue))
    {
        ReportError(std::string(op) + "cannot get value");
        return false;
    }
    return true;
}

bool SetWndSetting(int wndClass, int dpi, const char* itemName, VarID id, const void* pValue)
{
    std::string path;
    if (!BuildPath("SetWndSetting", wndClass, dpi, itemName, path))
        return false;
    CVar* pItem = nullptr;
    if (!SettingsTree().GetOrCreateEx(id, path.c_str(), &pItem))
        return ReportFailure("CM4TRApp::SetWndSetting", "can neither get nor create var");
    if (!pItem->SetValue(pValue))
        return ReportFailure("CM4TRApp::SetWndSetting", "error setting value");
    return true;
}

CFont* GetStdFont(const char* fontName)
{
    const std::string name = fontName ? fontName : "StdFont";
    void* pData = nullptr;
    const std::string descPath = "Display.Windows.Common.Fonts." + name;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, descPath.c_str(), &pData) || !pData)
    {
        ReportError("CM4TRApp::GetStdFont error:\r\n - can neither get nor create font settings");
        return nullptr;
    }
    CVarList& desc = *static_cast<CVarList*>(pData);
    // All six items are read before useSystem is tested, so the description is filled in with its
    // defaults even while the system font is in use.
    const bool useSystem = FontItem<uint8_t>(desc, "UseSystemFont", VarID_bool, 1) != 0;
    const std::string family = FontItem<std::string>(desc, "FontFamily", VarID_string, "Times New Roman");
    const int height = FontItem<int32_t>(desc, "Height", VarID_int, 15);
    const int width = FontItem<int32_t>(desc, "Width", VarID_int, 5);
    const bool italic = FontItem<uint8_t>(desc, "Italic", VarID_bool, 0) != 0;
    const int weight = FontItem<int32_t>(desc, "Weight", VarID_int, 400);
    if (useSystem)
        return nullptr;

    const std::string handlePath = "Display.FontHandles." + name;
    void* pFont = nullptr;
    // A font made earlier is returned as it is: later changes to its description do not reach it.
    if (SettingsTree().GetItemDataA(handlePath.c_str(), VarID_font, &pFont) && pFont)
        return static_cast<CFont*>(pFont);
    if (!SettingsTree().GetOrCreateDataEx(VarID_font, handlePath.c_str(), &pFont) || !pFont)
    {
        ReportError("CM4TRApp::GetStdFont error:\r\n - can neither get nor create font instance");
        return nullptr;
    }
    auto* pResult = static_cast<CFont*>(pFont);
    (void)pResult->CreateFont(height, width, 0, 0, weight, italic, false, false, // an old font stays as is
                              FONT_ANSI_CHARSET, FONT_OUT_DEFAULT_PRECIS, FONT_CLIP_CHARACTER_PRECIS,
                              FONT_DRAFT_QUALITY, FONT_FF_ROMAN | FONT_DEFAULT_PITCH, family);
    return pResult;
}
