#pragma once
// The rules of the material dialogs kept apart from their windows: the
// values each dialog exchanges with its record, the checks of their OK
// buttons, the texts of the lists, the manager's buttons and layout, the
// names of new materials and the preview picture. None of it needs a
// display.
#include <cstdint>
#include <string>

#include "ui/resources/ResManagerRules.h"

class CMapWrap;
class CMaterial;
class CTexLayer;
class CVarList;

namespace materials
{
// "<resources>/Climates".
std::string ClimatesDir();
// A stored file name as a path: absolute names unchanged, others inside
// the folder.
std::string ResolveIn(const std::string& name, const std::string& dir);
// What a browse button starts the file dialog with: the folder and the
// file name (empty for none).
struct BrowseStart
{
    std::string Dir;
    std::string File;
};
BrowseStart BrowseStartFor(const std::string& text, const std::string& climatesDir);
// "*.bmp;*.jpg;*.png", or one "*.<ext>" per format of the map type's file
// format list (only those that load whole maps with loadersOnly).
std::string ImagePattern(int mapType, bool loadersOnly);
// "Image formats|<pattern>|All files (*.*)|*.*|".
std::string ImageFilter(const std::string& pattern);
// A chosen path as the dialogs store it: relative to the climates folder
// when it lies inside it.
std::string StoredName(const std::string& chosen, const std::string& climatesDir);

// --- Texture layer --------------------------------------------------------------
struct TexLayerValues
{
    std::string TexFile;
    float TexWeight = 0.0f;
    int Blend = 0;
    bool ColMod = false;
    float R = 0.0f, G = 0.0f, B = 0.0f;
    std::string BumpFile;
    float BumpWeight = 0.0f;
    int LayerRes = 0;
    bool UseTexRes = false;
    int MinRes = 0, MaxRes = 0;
};
TexLayerValues LayerValuesOf(const CTexLayer& layer);
// The refusal of OK, or empty when the values may be stored.
std::string CheckLayerValues(const TexLayerValues& v, const std::string& climatesDir);
void StoreLayerValues(const TexLayerValues& v, CTexLayer& layer);

// --- Splat settings ---------------------------------------------------------------
struct SplatValues
{
    bool AutoBase = false;
    bool AutoNormal = false;
    std::string Base, Normal, Detail;
};
SplatValues SplatValuesOf(const CMaterial& material);
void StoreSplatValues(const SplatValues& v, CMaterial& material);

// --- Material -----------------------------------------------------------------------
struct MaterialValues
{
    std::string Name;
    std::string FileName;
    bool Bump = false;
    float BumpStrength = 0.0f;
    bool Strata = false;
    std::string StrataFile;
    float StrataScale = 0.0f;
    float StrataStrength = 0.0f;
    bool ColMod = false;
    float R = 0.0f, G = 0.0f, B = 0.0f;
    float Specular = 0.0f;
};
MaterialValues MaterialValuesOf(const CMaterial& material);
// The refusal of OK, or empty; storedFile receives the file name as it is
// kept (relative inside the climates folder).
std::string CheckMaterialValues(const MaterialValues& v, const std::string& climatesDir, std::string& storedFile);
// OK's writing: the working copy (layers, splat settings) and then the
// dialog's values into the material.
[[nodiscard]] bool StoreMaterial(const MaterialValues& v, const std::string& storedFile, const CMaterial& working,
                                 CMaterial& material);
// The file the file-name button proposes.
std::string ProposedMaterialFile(const std::string& text, const std::string& name, const std::string& climatesDir);

// The file-name part of a stored path ('/' or '\\').
std::string FileNamePart(const std::string& path);
// `TX="…", BM="…"`, either alone, or "[empty]".
std::string LayerDescription(const CTexLayer& layer);
// Takes the layer out of the material and frees it.
[[nodiscard]] bool RemoveLayerAt(CMaterial& material, int index);

// --- Preview ------------------------------------------------------------------------
enum : int
{
    PREVIEW_CX = 1024,
    PREVIEW_CY = 512,
    PREVIEW_RES = 16,
};
// A bump component as the preview shows it: a flat vector is grey 128.
inline std::uint8_t BumpPreviewByte(int component)
{
    return static_cast<std::uint8_t>((component + 128) & 0xFF);
}
// Colour on the left half, bump on the right; the map is made 1024 x 512 RGB.
[[nodiscard]] bool RenderMaterialPreview(CMaterial& material, CMapWrap& map);
// "<session temp>/MaterialPreview/<uid>.png"; empty without a session folder.
std::string NewPreviewPath();

// --- Manager --------------------------------------------------------------------------
struct ManagerButtonState
{
    const char* FirstCaption; // "Create" or "Copy"
    bool Edit, Remove, Up, Down;
};
// r: the selected row (-1 none, 0 the new-material row); n: materials.
ManagerButtonState ManagerButtons(int r, int n);
std::string NewMaterialName(int count);
// Whether another material of the list has the material's name, ignoring case.
bool NameClashes(const CVarList& list, const CMaterial* pMaterial);
std::string ClashMessage(const std::string& name);
// The material of item i, or null.
CMaterial* MaterialAt(const CVarList& list, int i);

using Rect = resman::Rect;
using ManagerLayoutValues = resman::LayoutValues;
struct ManagerPlaces : resman::ButtonColumn
{
    Rect List, Create, Load, Edit, Remove;
};
ManagerPlaces ArrangeManager(int W, int H, const ManagerLayoutValues& v);

// The text of refusals while a calculation runs.
extern const char* const kBusyMaterialMessage;
} // namespace materials
