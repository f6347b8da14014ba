#pragma once
// A land type of a climate (type id 341): the selection parameters from
// which the attributes-map calculation scores it, its display colour, its
// colour modulation and blend radius for texturing, and the name of its
// material. The material itself is bound lazily: LoadTextures and
// LoadBumpMaps look it up by name in the application's material library and
// keep a pointer to it until UnloadTextures (or the material's deletion from
// the library) clears it.
#include <atomic>
#include <cstdint>
#include <string>

#include "app/CColourMod.h"
#include "base/ValueTypes.h"

class CClimate;
class CMaterial;

// The settings of a land type, copied together.
struct CLandTypeSettings : CColourMod
{
    CClimate* Owner = nullptr; // not owned
    std::string Name;
    std::string MaterialName;
    bool Enabled = true;
    float BaseProb = 1.0f;
    float MinAlt1 = 0.0f, MinAlt2 = 0.0f;
    float MaxAlt1 = 0.0f, MaxAlt2 = 0.0f;
    bool MinAltFlag = false;
    bool MaxAltFlag = false;
    float Grad = 0.0f;
    float Curv = 0.0f;
    float Water = 0.0f;
    float Salin = 0.0f;
    float RandAmp = 0.0f;
    float Noise1Amp = 0.0f, Noise2Amp = 0.0f;
    float Noise1Freq = 0.0f, Noise2Freq = 0.0f;
    int32_t Noise1nOct = 0, Noise2nOct = 0;
    int32_t RandKey = 0; // drawn from the random generator at construction
    colour DisplayCol{255, 255, 255};
    int32_t BlendRadius = -1; // negative: the texture calculation's default
};

class CLandType : public CLandTypeSettings
{
  public:
    CLandType();
    ~CLandType() = default;
    CLandType(const CLandType&) = delete;
    CLandType& operator=(const CLandType&) = delete;

    // Copies every setting (owner included); the copy's material is
    // resolved again on its next load.
    bool CopyTo(CLandType* pTarget) const;
    // The resolved material; false when none is resolved.
    [[nodiscard]] bool GetMaterial(CMaterial** ppMaterial) const;
    // Resolve the material by name and load its images; false when the name
    // is empty or not in the library.
    [[nodiscard]] bool LoadTextures();
    [[nodiscard]] bool LoadBumpMaps();
    // Frees the resolved material's images and forgets the material.
    bool UnloadTextures();
    // Forgets the material when it is this one (it is leaving the library).
    void ForgetMaterial(const CMaterial* pMaterial);

  private:
    [[nodiscard]] bool Resolve(CMaterial** ppMaterial);
    // Resolves the material and has it load one kind of image (its own
    // result is not looked at); false when it cannot be resolved.
    [[nodiscard]] bool ResolveAndLoad(bool (CMaterial::*load)());

    std::atomic<CMaterial*> m_pMaterial{nullptr};
};
