#pragma once
// A climate (type id 340): the ordered list of land types from which the
// attributes map is calculated, with the climate's global coefficients, its
// random offsets and its author's notes. Land type i of the climate is item i
// of its land type list; item 0 is a placeholder ("[invalid land type]") that
// stands for "no land type" in attributes-map codes, so the index of a land
// type is part of every attributes map calculated from the climate.
#include <cstdint>
#include <string>

#include "base/ValueTypes.h"
#include "vars/CVar.h"

class CLandType;
class CMaterial;
class CVarList;

// The settings of a climate that are copied together; the random offsets
// follow its land types.
struct CClimateSettings
{
    std::string Name = "Uninitialised climate";
    std::string FilePath; // set by whoever loads the climate
    std::string AuthorName;
    std::string AuthorsNotes;
    COLORREF DisplayCol = 0xFF00FF; // red 255, green 0, blue 255
    float GlobalGrad = 1.0f;
    float GlobalCurv = 1.0f;
    float GlobalWater = 1.0f;
    float GlobalSalin = 1.0f;
};

class CClimate : public CClimateSettings
{
  public:
    static constexpr const char* kPlaceholderName = "[invalid land type]";

    CClimate();
    ~CClimate();
    CClimate(const CClimate&) = delete;
    CClimate& operator=(const CClimate&) = delete;

    // Makes the target an equal copy; every land type keeps its index.
    [[nodiscard]] bool CopyTo(CClimate* pTarget) const;

    // Land type of the index (the placeholder is 0).
    [[nodiscard]] bool GetLandType(int index, CLandType** ppLandType) const;
    // Items of the land type list, the placeholder included.
    int nLandTypes() const;
    // Index of the first land type from 1 on with exactly this name, -1 when none.
    int FindLandType(const char* name) const;
    // Appends a new default land type owned by this climate as an unnamed item.
    [[nodiscard]] bool AddLandType(CLandType** ppLandType = nullptr);
    // Deletes every land type, the placeholder too.
    void ClearLandTypes();
    CVarList* GetLandTypeList() const { return m_LandTypes.GetList(); }

    bool LoadAllMaterialTex();
    bool LoadAllMaterialBumps();
    bool UnloadMaterials();
    // Forgets a material in every land type that resolved it.
    void ForgetMaterial(const CMaterial* pMaterial);

    // Shows the author's notes in an information box.
    void ShowInfo() const;

    int32_t RandOffsetX = 0; // drawn at construction, x first
    int32_t RandOffsetY = 0;

  private:
    CVar m_LandTypes; // type id 31, items of type id 341
};
