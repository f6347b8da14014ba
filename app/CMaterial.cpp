/*
 * Computes a material's colour and bump vector at a pixel by blending its texture layers, looks up
 * a strata colour by altitude, and reads and writes material files. For each layer a lookup has
 * SelectLayer choose how to read the image, ReadSample fetch the value, and then adds it to
 * weighted sums. Layer images are loaded on demand during lookups, but the strata map must have
 * been loaded through LoadTextures first. An image that cannot be loaded is generally switched off
 * through its atomic flag instead of being tried again. The material owns its layers and its
 * strata map.
 */
#include "app/CMaterial.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "app/AppShell.h"
#include "app/CTexLayer.h"
#include "app/RecordCopy.h"
#include "app/TexMapOps.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/RecordHelpers.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr int kMapTypeRGB = 3;


// How one layer is read at a position, from its resolution, its limits and
// the caller's resolution ratio.
enum class Pick
{
    // The layer has nothing to give at this ratio; the lookup goes on with the next one.
    Skip,
    Pixel,   // the pixel (x, y)
    Lin,     // a bilinear sample at (X, Y)
    Invalid, // layer resolution 0: the whole lookup fails
};
// The values index kTexCaseErrors and kBumpCaseErrors, so a case added or moved here needs the
// same change in both tables.
enum SampleCase
{
    kHiResStretch,
    kHiRes,
    kExact1x,
    kStretch,
    kExact,
    kCompress,
};
// X and Y count for Lin alone; a Pixel sample is read at the caller's own x and y. The defaults
// describe a layer that is skipped.
struct Sample
{
    Pick How = Pick::Skip;
    SampleCase Case = kExact;
    double X = 0.0, Y = 0.0;
};

// Decides by the sign of LayerRes (L) and the caller's ratio r. With L = 2, r = 1 skips the layer,
// r = 2 reads the pixel itself, and r = 4 gives f = 2, so (10, 6) is sampled at (5, 3). A negative
// L stretches the image instead. The order of the tests matters: the limits come before everything
// but the zero check, and UseTexRes takes over before r can scale the position.
Sample SelectLayer(const CTexLayer& layer, int x, int y, int r)
{
    Sample s;
    const int L = layer.LayerRes;
    if (L == 0)
    {
        s.How = Pick::Invalid;
        return s;
    }
    // Both limits are inclusive. A MaxRes of 0 or less means no upper limit.
    if (r < layer.MinRes || (layer.MaxRes > 0 && r > layer.MaxRes))
        return s;
    // In this mode r only decides whether the layer applies; the position does not depend on it.
    if (layer.UseTexRes)
    {
        if (r < 1)
            return s;
        if (L < 0)
        {
            // Converted before the sign changes, because negating the smallest int would overflow.
            // With L = -4, x = 10 is sampled at 2.5.
            const double d = -static_cast<double>(L);
            s.How = Pick::Lin;
            s.Case = kHiResStretch;
            s.X = x / d;
            s.Y = y / d;
            return s;
        }
        if (r < L)
            return s;
        s.How = Pick::Pixel;
        s.Case = kHiRes;
        return s;
    }
    // Reads the same pixel as the exact case further down; the two differ only in the error
    // message they select.
    if (r == 1 && L == 1)
    {
        s.How = Pick::Pixel;
        s.Case = kExact1x;
        return s;
    }
    if (L < 0)
    {
        // The stretch divisor is an integer; a ratio of 0 or less leaves no
        // sensible position, so the layer does not apply.
        const long long divisor = -static_cast<long long>(L) * r;
        if (divisor <= 0)
            return s;
        s.How = Pick::Lin;
        s.Case = kStretch;
        // With L = -2 and r = 3 the divisor is 6, so x = 9 is sampled at 1.5. The product is
        // formed in long long because two large ints would overflow an int.
        s.X = x / static_cast<double>(divisor);
        s.Y = y / static_cast<double>(divisor);
        return s;
    }
    if (L == r)
    {
        s.How = Pick::Pixel;
        s.Case = kExact;
        return s;
    }
    // L is positive from here on and r differs from it, so past this test r is greater than L and
    // f is above 1.
    if (r < L)
        return s;
    const double f = static_cast<double>(r) / L;
    s.How = Pick::Lin;
    s.Case = kCompress;
    s.X = x / f;
    s.Y = y / f;
    return s;
}

// Indexed by SampleCase, in the order of its values.
const char* const kTexCaseErrors[] = {
    "CMaterial::GetTexCol error:\r\n - error lin-interpolating pixel (hi-res stretch case)",
    "CMaterial::GetTexCol error:\r\n - cannot get texture colour (hi-res case)",
    "CMaterial::GetTexCol error:\r\n - cannot get texture colour (exact case, 1x res)",
    "CMaterial::GetTexCol error:\r\n - error lin-interpolating pixel (stretch case)",
    "CMaterial::GetTexCol error:\r\n - cannot get texture colour (exact case)",
    "CMaterial::GetTexCol error:\r\n - error lin-interpolating pixel (compress case)",
};
// The same order as kTexCaseErrors, for bump maps.
const char* const kBumpCaseErrors[] = {
    "CMaterial::GetBumpCol error:\r\n - error lin-interpolating pixel (hi-res stretch case)",
    "CMaterial::GetBumpCol error:\r\n - cannot get bump vector (hi-res case)",
    "CMaterial::GetBumpCol error:\r\n - cannot get bump vector (exact case, 1x res)",
    "CMaterial::GetBumpCol error:\r\n - error lin-interpolating pixel (stretch case)",
    "CMaterial::GetBumpCol error:\r\n - cannot get bump vector (exact case)",
    "CMaterial::GetBumpCol error:\r\n - error lin-interpolating pixel (compress case)",
};

// pOut is untyped and must suit the map: three bytes for a texture, a vector3c for a bump map. A
// missing map counts as a failed read.
bool ReadSample(const TexMapOps* pOps, CMapWrap* pMap, const Sample& s, int x, int y, void* pOut)
{
    if (!pOps || !pMap)
        return false;
    return s.How == Pick::Pixel ? pOps->GetPixel(pMap, x, y, pOut) : pOps->LinInterp(pMap, s.X, s.Y, pOut);
}

// The integer part of v, limited to lo .. hi (a NaN gives lo).
int LimitInt(float v, int lo, int hi)
{
    // Written as a negated comparison because every ordinary comparison with NaN is false, so NaN
    // ends here too. Casting NaN or a value outside the int range would be undefined.
    if (!(v > static_cast<float>(lo)))
        return lo;
    if (v >= static_cast<float>(hi))
        return hi;
    // The cast cuts towards zero: 254.9 gives 254 and -0.5 gives 0.
    return static_cast<int>(v);
}

bool SetItem(CVarList& list, const char* path, VarID id, const void* pValue)
{
    return list.SetItemValueA(path, id, pValue);
}
} // namespace

// Without operations from the caller the shared ones are used. These may be missing as well, which
// is why uses of m_pOps test it.
CMaterial::CMaterial(const TexMapOps* pOps) : m_pOps(pOps ? pOps : TEXMAP_GetOps())
{
    m_ResourceLock.SetName("CMaterial::m_ResourceLock");
    // The map handle is made once and lives until the destructor; freeing and reloading strata
    // affects only its content.
    if (m_pOps)
        m_pStrataMap = m_pOps->Create();
}

CMaterial::~CMaterial()
{
    // Also frees the strata content, so it has to run before the map itself is deleted.
    FreeTexLayers();
    if (m_pOps && m_pStrataMap)
        m_pOps->Delete(m_pStrataMap);
}

// --- Layers ---------------------------------------------------------------------------

bool CMaterial::GetLayer(int index, CTexLayer** ppLayer) const
{
    // The range tests come before the element is read, so an index outside the list is reported
    // and not followed.
    if (!ppLayer || index < 0 || index >= nLayers() || !m_Layers[static_cast<size_t>(index)])
        return ReportFailure("CMaterial::GetLayer", "cannot get layer");
    *ppLayer = m_Layers[static_cast<size_t>(index)];
    return true;
}

bool CMaterial::AddLayer(CTexLayer** ppLayer)
{
    CTexLayer* pLayer = new (std::nothrow) CTexLayer(m_pOps);
    if (!pLayer)
        return ReportFailure("CMaterial::AddLayer", "cannot create texture layer");
    // The layer belongs to the material from here on and is deleted by FreeTexLayers; the pointer
    // handed out is only borrowed.
    pLayer->Owner = this;
    m_Layers.push_back(pLayer);
    if (ppLayer)
        *ppLayer = pLayer;
    return true;
}

void CMaterial::FreeTexLayers()
{
    for (CTexLayer* pLayer : m_Layers)
        delete pLayer;
    m_Layers.clear();
    // The strata content goes along with the layers, but the handle stays valid so that LoadStrata
    // can fill it again.
    if (m_pOps && m_pStrataMap)
        m_pOps->FreeMap(m_pStrataMap);
}

bool CMaterial::CopyTo(CMaterial* pTarget) const
{
    return CopyRecord(*this, pTarget, "CMaterial::CopyTo", "invalid handle",
                      [this](CMaterial& target)
                      {
                          // Assigns just the settings part of the material. The two strata values
                          // are atomics, which have no copy assignment, so they are carried over
                          // one by one below.
                          static_cast<CMaterialSettings&>(target) = *this;
                          target.StrataEnabled.store(StrataEnabled.load());
                          target.StrataVertScale.store(StrataVertScale.load());
                          return CopyTexList(&target);
                      });
}

bool CMaterial::CopyTexList(CMaterial* pTarget) const
{
    // The target's layers are deleted before the source's are read, so the target must be a
    // different material. Its strata content is freed too and has to be loaded anew.
    pTarget->FreeTexLayers();
    for (const CTexLayer* pSrc : m_Layers)
    {
        CTexLayer* pNew = nullptr;
        // A failure stops the copying and leaves the target with the layers added so far.
        if (!pSrc || !pTarget->AddLayer(&pNew) || !pSrc->CopyTo(pNew))
            return ReportFailure("CMaterial::CopyTexList", "cannot copy texture layer");
        // Set again after the copy, so the layer points to its new material whatever CopyTo did
        // with the field.
        pNew->Owner = pTarget;
    }
    return true;
}

// --- Images ---------------------------------------------------------------------------

namespace
{
// One kind of layer image, for LoadLayerImages.
struct LayerImage
{
    const char* Caller;
    const char* Warning; // a layer's image could not be loaded
    // Pointers to members let one routine serve textures and bump maps; the entries of one
    // LayerImage must all concern the same kind.
    std::atomic<bool> CTexLayer::*Enabled;
    bool (CTexLayer::*Load)();
    bool (CTexLayer::*HasPixels)() const;
};

// Loads a layer's image of the kind when it is enabled; a layer left without
// pixels has it disabled. Whether the image is there to use.
bool PrepareLayerImage(CTexLayer& layer, const LayerImage& kind)
{
    std::atomic<bool>& enabled = layer.*kind.Enabled;
    // The acquire pairs with the release stores below, as lookups may run on several threads at
    // once.
    if (!enabled.load(std::memory_order_acquire))
        return false;
    if (!(layer.*kind.Load)())
    {
        ReportWarningFailure(kind.Caller, kind.Warning);
        enabled.store(false, std::memory_order_release);
    }
    // The pixels decide whether the layer is usable, not the result of the load. Once switched
    // off, the layer is turned away at the first test of the next call and its file is not tried
    // again.
    if (!(layer.*kind.HasPixels)())
    {
        enabled.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

// Prepares one kind of image in every layer; false only for a missing layer.
bool LoadLayerImages(const std::vector<CTexLayer*>& layers, const LayerImage& kind)
{
    for (CTexLayer* pLayer : layers)
    {
        if (!pLayer)
            return ReportFailure(kind.Caller, "invalid layer handle");
        // The result is ignored on purpose: one bad image costs its own layer, not the whole set.
        PrepareLayerImage(*pLayer, kind);
    }
    return true;
}
} // namespace

bool CMaterial::LoadTextures()
{
    static const LayerImage kTextures{"CMaterial::LoadTextures", "cannot load texture; disabling",
                                      &CTexLayer::TexEnabled, &CTexLayer::LoadTextures,
                                      &CTexLayer::HasTexPixels};
    if (!LoadLayerImages(m_Layers, kTextures))
        return false;
    // Reached with the layers' images prepared. A missing strata image does not make this fail; a
    // lock that cannot be had does.
    return LoadStrata();
}

bool CMaterial::LoadStrata()
{
    // Tested first without the lock, so a material whose strata is loaded or switched off returns
    // quickly.
    const bool hasPixels = m_pOps && m_pStrataMap && m_pOps->GetPixelCount(m_pStrataMap) > 0;
    if (hasPixels || !StrataEnabled.load(std::memory_order_acquire))
        return true;
    // Strata without a file is simply turned off and counts as success.
    if (StrataFileName.empty())
    {
        StrataEnabled.store(false, std::memory_order_release);
        return true;
    }
    CmySingleLock lock;
    if (!lock.Lock(&m_ResourceLock, "CMaterial::LoadTextures(Strata)"))
        return ReportFailure("CMaterial::LoadTextures", "cannot get resource lock");
    // Another thread may have loaded the map while this one waited for the lock; without the
    // second test it would be loaded twice.
    if (m_pOps && m_pStrataMap && m_pOps->GetPixelCount(m_pStrataMap) > 0)
        return true;
    std::string path;
    // The name may be relative to the climates folder; false asks for the full path that the
    // loader needs.
    GetFilePath(StrataFileName, path, false);
    if (!m_pOps || !m_pStrataMap || !m_pOps->LoadMapFile(path, m_pStrataMap, kMapTypeRGB, 1.0f, true, false))
    {
        ReportError("CMaterial::GetStrataCol warning\r\n - Strata texture for material '" + Name + "' not found at '" +
                    StrataFileName + "'");
        // The failure is reported, but the material stays usable without strata, hence the true
        // below.
        StrataEnabled.store(false, std::memory_order_release);
    }
    return true;
}

bool CMaterial::LoadBumpMaps()
{
    static const LayerImage kBumpMaps{"CMaterial::LoadBumpMaps", "cannot load bump-map; disabling",
                                      &CTexLayer::BumpEnabled, &CTexLayer::LoadBumpMaps,
                                      &CTexLayer::HasBumpPixels};
    // Also false, without a report, when the material has bump maps switched off.
    return BumpEnabled && LoadLayerImages(m_Layers, kBumpMaps);
}

void CMaterial::FreeTextures()
{
    for (CTexLayer* pLayer : m_Layers)
        if (pLayer)
            pLayer->FreeTextures();
    // Layers and settings stay, and so does the strata handle; this releases image data only,
    // which LoadTextures can bring back.
    if (m_pOps && m_pStrataMap)
        m_pOps->FreeMap(m_pStrataMap);
}

// --- Lookups --------------------------------------------------------------------------

bool CMaterial::GetTexCol(int x, int y, int resRatio, colour& out)
{
    static const LayerImage kTexColImages{"CMaterial::GetTexCol", "cannot load texture; disabling",
                                          &CTexLayer::TexEnabled, &CTexLayer::LoadTextures,
                                          &CTexLayer::HasTexPixels};
    // A failure below leaves the colour black.
    out.FromRGB(0, 0, 0);
    if (m_Layers.empty())
    {
        ReportError("CMaterial::GetTexCol error:\r\n - material '" + Name + "' has no texture layers");
        return false;
    }
    // Layers in mode 0 are averaged by weight; layers in mode 1 give factors, whose plain average
    // then scales that result. Without colour modulation, reds 255 and 51 at weights 1 and 3 give
    // (1 + 0.6) / 4 = 0.4. A mode 1 layer with red 51 at weight 0.5 has the factor 0.6, so the
    // result is 0.24, written as 61.
    float addR = 0.0f, addG = 0.0f, addB = 0.0f, weightSum = 0.0f;
    float modR = 0.0f, modG = 0.0f, modB = 0.0f;
    int nMod = 0, nUsed = 0;
    for (CTexLayer* pLayer : m_Layers)
    {
        if (!pLayer)
            return ReportFailure("CMaterial::GetTexCol", "invalid layer handle");
        // Loads the image on the first lookup that needs it. A layer without a usable image is
        // passed over.
        if (!PrepareLayerImage(*pLayer, kTexColImages))
            continue;
        const Sample s = SelectLayer(*pLayer, x, y, resRatio);
        if (s.How == Pick::Invalid)
            return ReportFailure("CMaterial::GetTexCol", "invalid scale");
        if (s.How == Pick::Skip)
            continue;
        uint8_t p[3] = {0, 0, 0};
        if (!ReadSample(pLayer->GetMapOps(), pLayer->GetTexMap(), s, x, y, p))
        {
            ReportError(kTexCaseErrors[s.Case]);
            return false;
        }
        // Counts layers of both modes, so that a material with no fitting layer gets a different
        // message from one whose weights sum to zero.
        ++nUsed;
        const float w = pLayer->TexWeight;
        const float I = pLayer->ColModI;
        if (pLayer->BlendMode == 0)
        {
            addR += p[0] * w / 255.0f;
            addG += p[1] * w / 255.0f;
            addB += p[2] * w / 255.0f;
            weightSum += w;
            if (pLayer->ColModEnabled)
            {
                addR *= I * pLayer->ColModR;
                addG *= I * pLayer->ColModG;
                addB *= I * pLayer->ColModB;
            }
        }
        else if (pLayer->BlendMode == 1)
        {
            // The weight fades the factor towards 1: at weight 0 the layer changes nothing, at
            // weight 1 the pixel acts in full.
            modR += (p[0] / 255.0f) * w + (1.0f - w);
            modG += (p[1] / 255.0f) * w + (1.0f - w);
            modB += (p[2] / 255.0f) * w + (1.0f - w);
            ++nMod;
            if (pLayer->ColModEnabled)
            {
                modR *= I * pLayer->ColModR;
                modG *= I * pLayer->ColModG;
                modB *= I * pLayer->ColModB;
            }
        }
        else
            return ReportFailure("CMaterial::GetTexCol", "unsupported blend mode");
    }
    if (nUsed == 0)
    {
        ReportError("CMaterial::GetTexCol error:\r\n - material '" + Name +
                    "' doesn't have a sufficiently low-res texture");
        return false;
    }
    // Happens when only mode 1 layers applied or the weights cancel out. There is no base colour
    // then, and the division below would be by zero.
    if (weightSum == 0.0f)
    {
        ReportError("CMaterial::GetTexCol error:\r\n - colour sum is zero for material '" + Name + "'");
        return false;
    }
    float r = addR / weightSum, g = addG / weightSum, b = addB / weightSum;
    if (nMod > 0)
    {
        // Dividing by the count averages the factors instead of multiplying them together, so
        // further layers do not darken the result by their number alone.
        r *= modR / nMod;
        g *= modG / nMod;
        b *= modB / nMod;
    }
    // The material's own tint comes last, on the blended colour.
    if (ColModEnabled)
    {
        r *= ColModI * ColModR;
        g *= ColModI * ColModG;
        b *= ColModI * ColModB;
    }
    // Tints and weights can take a channel above 1 or below 0, so it is limited before the cast to
    // a byte, which would otherwise wrap.
    out.FromRGB(static_cast<uint8_t>(LimitInt(r * 255.0f, 0, 255)), static_cast<uint8_t>(LimitInt(g * 255.0f, 0, 255)),
                static_cast<uint8_t>(LimitInt(b * 255.0f, 0, 255)));
    return true;
}

bool CMaterial::GetBumpCol(int x, int y, int resRatio, vector3c& out)
{
    // Not an error: there is simply no bump map. The result is false and out is left alone.
    if (!BumpEnabled)
        return false;
    float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f, weightSum = 0.0f;
    int nUsed = 0;
    for (CTexLayer* pLayer : m_Layers)
    {
        if (!pLayer)
            return ReportFailure("CMaterial::GetBumpCol", "invalid layer handle");
        if (!pLayer->BumpEnabled.load(std::memory_order_acquire))
            continue;
        // Stricter than GetTexCol: an enabled bump map that cannot be loaded fails the whole
        // lookup and does not just drop the layer.
        if (!pLayer->LoadBumpMaps())
            return ReportFailure("CMaterial::GetBumpCol", "error loading bump-maps");
        const Sample s = SelectLayer(*pLayer, x, y, resRatio);
        if (s.How == Pick::Invalid)
            return ReportFailure("CMaterial::GetBumpCol", "invalid scale");
        if (s.How == Pick::Skip)
            continue;
        vector3c v{0, 0, 0};
        if (!ReadSample(pLayer->GetMapOps(), pLayer->GetBumpMap(), s, x, y, &v))
        {
            ReportError(kBumpCaseErrors[s.Case]);
            return false;
        }
        const float w = pLayer->BumpWeight;
        sumX += v.x * w;
        sumY += v.y * w;
        sumZ += v.z * w;
        weightSum += w;
        ++nUsed;
    }
    // Having no bump here is a valid answer, given as a zero vector with true. The test also keeps
    // the division below from a zero or negative sum.
    if (nUsed == 0 || weightSum <= 0.0f)
    {
        out = {0, 0, 0};
        return true;
    }
    // Turns the weighted sum into an average and applies the strength in one factor. With strength
    // 1, x values 100 and 20 at weights 1 and 3 give 160 / 4 = 40.
    const float scale = BumpStrength / weightSum;
    // A strength above 1 can exceed the range of int8_t. The limits are symmetric, so -128 does
    // not occur.
    out.x = static_cast<int8_t>(LimitInt(sumX * scale, -127, 127));
    out.y = static_cast<int8_t>(LimitInt(sumY * scale, -127, 127));
    out.z = static_cast<int8_t>(LimitInt(sumZ * scale, -127, 127));
    return true;
}

bool CMaterial::GetStrataCol(float altitude, colour& out)
{
    if (!StrataEnabled.load(std::memory_order_acquire))
        return false;
    float scale = StrataVertScale.load(std::memory_order_acquire);
    // The negated test catches NaN as well as zero and negative scales, none of which can divide
    // the altitude usefully.
    if (!(scale > 0.0f))
    {
        // Several workers may find the bad scale at once: the repair is
        // written under the material's lock.
        CmySingleLock lock;
        if (lock.Lock(&m_ResourceLock, "CMaterial::GetStrataCol"))
        {
            // Tested again under the lock, because another thread may have stored a good scale in
            // the meantime, which must not be overwritten.
            if (!(StrataVertScale.load(std::memory_order_acquire) > 0.0f))
                StrataVertScale.store(1.0f, std::memory_order_release);
            scale = StrataVertScale.load(std::memory_order_acquire);
        }
        // Reached with a bad scale when the lock could not be had; this call then uses 1 without
        // storing it.
        if (!(scale > 0.0f))
            scale = 1.0f;
    }
    uint8_t p[3] = {0, 0, 0};
    // The map is not loaded from here, so LoadTextures must have run before.
    const bool hasPixels = m_pOps && m_pStrataMap && m_pOps->GetPixelCount(m_pStrataMap) > 0;
    // The position across is fixed at 0 and altitude sets the other coordinate: altitude 300 with
    // scale 2 samples at 150.
    if (!hasPixels || !m_pOps->LinInterp(m_pStrataMap, 0.0, static_cast<double>(altitude / scale), p))
    {
        ReportError("CMaterial::GetStrataCol error:\r\n - Cannot retrieve strata map pixel");
        // Switched off so that later calls return at the first test and do not report the same
        // error for pixel after pixel.
        StrataEnabled.store(false, std::memory_order_release);
        return false;
    }
    out.FromRGB(p[0], p[1], p[2]);
    return true;
}

// --- Paths ----------------------------------------------------------------------------

bool CMaterial::GetClimatesDir(std::string& out)
{
    std::string res;
    VarID id = VarID_none;
    // A missing setting is not treated as a failure: the folder name is then joined to an empty
    // base, and the function still gives true.
    if (!GetPathSetting("M4TR.Resources", res, id))
        res.clear();
    out = RECORD_JoinPath(res, "Climates");
    return true;
}

bool CMaterial::GetFilePath(const std::string& name, std::string& out, bool storedForm) const
{
    // Cleared first, so out is empty whenever the result is false.
    out.clear();
    if (name.empty())
        return false;
    // The stored form is the name as the material keeps it, with no folder added; an absolute name
    // is the same in both forms.
    if (IsAbsolutePath(name) || storedForm)
    {
        out = name;
        return true;
    }
    std::string dir;
    GetClimatesDir(dir);
    out = RECORD_JoinPath(dir, name);
    return true;
}

namespace
{
// A splat file: the material's own name, or when it follows the layers, the
// first layer's file of that kind.
bool SplatFile(const CMaterial& material, const std::string& own, bool fromLayer, std::string CTexLayer::*layerFile,
               std::string& out, bool storedForm)
{
    std::string name = own;
    if (fromLayer)
    {
        CTexLayer* pLayer = nullptr;
        // Following the layers needs at least one; with none, GetLayer reports and the lookup
        // fails even if the material has a file of its own.
        if (!material.GetLayer(0, &pLayer))
            return false;
        name = pLayer->*layerFile;
    }
    return material.GetFilePath(name, out, storedForm);
}
} // namespace

bool CMaterial::GetSplatBaseFile(std::string& out, bool storedForm) const
{
    // The base map follows the first layer's texture, the normal map its bump map.
    return SplatFile(*this, SplatBaseFile, SplatAutoBase, &CTexLayer::TexFileName, out, storedForm);
}

bool CMaterial::GetSplatNormalFile(std::string& out, bool storedForm) const
{
    return SplatFile(*this, SplatNormalFile, SplatAutoNormal, &CTexLayer::BumpFileName, out, storedForm);
}

bool CMaterial::GetSplatDetailFile(std::string& out, bool storedForm) const
{
    // The detail file has no counterpart in the layers, so it is the material's own name or
    // nothing.
    return GetFilePath(SplatDetailFile, out, storedForm);
}

bool CMaterial::EditUI()
{
    return AppShell().EditMaterial(*this);
}

// --- Material files -------------------------------------------------------------------

bool CMaterial::LoadMaterialFile(const std::string& path)
{
    const char* op = "CMaterial::LoadMaterialFile error:\r\n - ";
    CVarList file;
    const CVarList* pInfo = RECORD_ReadFile(op, path, "mat.xml", file);
    if (!pInfo)
        return false;
    std::string version;
    // A file without a version is refused before any setting of the material changes.
    if (!RECORD_GetItem(*pInfo, "FileVer", VarID_string, &version))
    {
        ReportError(std::string(op) + "error retrieving climate file version");
        return false;
    }
    if (!EqualNoCase(version, "1.0"))
    {
        ReportError(std::string(op) + "this version of M4TR does not support v" + version + " material files");
        return false;
    }

    const CVarList& info = *pInfo;
    // The strata values are atomics and cannot be filled through a plain pointer, so they pass
    // through these two and are stored only when their key was found.
    bool flag = false;
    float value = 0.0f;
    // The results are ignored from here on because the keys are optional; a file that lacks some
    // of them still loads.
    RECORD_GetItem(info, "MaterialName", VarID_string, &Name);
    if (RECORD_GetItem(info, "Strata.Enabled", VarID_bool, &flag))
        StrataEnabled.store(flag);
    RECORD_GetItem(info, "Strata.FileName", VarID_string, &StrataFileName);
    if (RECORD_GetItem(info, "Strata.VertScale", VarID_float, &value))
        StrataVertScale.store(value);
    RECORD_GetItem(info, "Strata.Strength", VarID_float, &StrataStrength);
    RECORD_GetItem(info, "BumpMap.Enabled", VarID_bool, &BumpEnabled);
    RECORD_GetItem(info, "BumpMap.Strength", VarID_float, &BumpStrength);
    RECORD_GetItem(info, "SpecLM.Strength", VarID_float, &SpecStrength);
    ReadColourMod(info, false);
    RECORD_GetItem(info, "Splat.BaseFile", VarID_string, &SplatBaseFile);
    RECORD_GetItem(info, "Splat.NormalFile", VarID_string, &SplatNormalFile);
    RECORD_GetItem(info, "Splat.DetailFile", VarID_string, &SplatDetailFile);
    RECORD_GetItem(info, "Splat.AutoBase", VarID_bool, &SplatAutoBase);
    RECORD_GetItem(info, "Splat.AutoNormal", VarID_bool, &SplatAutoNormal);

    // Layers from the file are appended behind any the material already has. A file without this
    // list is accepted.
    if (const CVarList* pLayers = RECORD_GetList(info, "TextureLayers"))
    {
        for (int i = 0; i < pLayers->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            const CVarList* pEntry = pLayers->GetItemI(i, &pItem) ? pItem->GetList() : nullptr;
            // An entry that is not a list is passed over and the remaining layers are still read.
            if (!pEntry)
                continue;
            CTexLayer* pLayer = nullptr;
            if (!AddLayer(&pLayer))
                return false;
            RECORD_GetItem(*pEntry, "LayerRes", VarID_int, &pLayer->LayerRes);
            RECORD_GetItem(*pEntry, "MinRes", VarID_int, &pLayer->MinRes);
            RECORD_GetItem(*pEntry, "MaxRes", VarID_int, &pLayer->MaxRes);
            RECORD_GetItem(*pEntry, "UseTexRes", VarID_bool, &pLayer->UseTexRes);
            // The file has no flag for this: a layer's texture is on exactly when the name read is
            // not empty. Bump maps follow the same rule below.
            if (RECORD_GetItem(*pEntry, "Texture.FileName", VarID_string, &pLayer->TexFileName))
                pLayer->TexEnabled.store(!pLayer->TexFileName.empty());
            RECORD_GetItem(*pEntry, "Texture.Weight", VarID_float, &pLayer->TexWeight);
            std::string mode;
            if (RECORD_GetItem(*pEntry, "Texture.BlendMode", VarID_string, &mode))
                ReadBlendMode(mode, pLayer->BlendMode);
            if (RECORD_GetItem(*pEntry, "BumpMap.FileName", VarID_string, &pLayer->BumpFileName))
                pLayer->BumpEnabled.store(!pLayer->BumpFileName.empty());
            RECORD_GetItem(*pEntry, "BumpMap.Weight", VarID_float, &pLayer->BumpWeight);
            pLayer->ReadColourMod(*pEntry, false);
        }
    }

    // Taken over last, so a load that failed earlier keeps the previous file name.
    FileName = path;
    if (IsAbsolutePath(path))
    {
        std::string dir;
        GetClimatesDir(dir);
        // Kept relative to the climates folder, which GetFilePath adds again when the material is
        // saved.
        FileName = StripDirPrefix(path, dir);
    }
    return true;
}

bool CMaterial::SaveMaterialFile() const
{
    CVar root;
    CVarList* pInfo = root.Create(VarID_varlist, "MaterialInfo") ? root.GetList() : nullptr;
    // Carries the outcome of the whole build: once false it stays false, and the file is not
    // written.
    bool ok = pInfo != nullptr;
    // Does nothing after the first failure, so the long run of calls below needs no tests of its
    // own.
    const auto set = [&](CVarList& list, const char* path, VarID id, const void* pValue) {
        ok = ok && SetItem(list, path, id, pValue);
    };
    if (ok)
    {
        CVarList& info = *pInfo;
        const std::string version = "1.0";
        // The list takes addresses of a plain bool and float, so the atomics are read into locals
        // first.
        const bool strataEnabled = StrataEnabled.load();
        const float vertScale = StrataVertScale.load();
        set(info, "FileVer", VarID_string, &version);
        set(info, "MaterialName", VarID_string, &Name);
        // The callback routes these items through set as well, so a failure among them also stops
        // the save.
        WriteColourMod(false,
                       [&](const char* path, VarID id, const void* pValue) { set(info, path, id, pValue); });
        set(info, "Strata.Enabled", VarID_bool, &strataEnabled);
        set(info, "Strata.FileName", VarID_string, &StrataFileName);
        set(info, "Strata.VertScale", VarID_float, &vertScale);
        set(info, "Strata.Strength", VarID_float, &StrataStrength);
        set(info, "SpecLM.Strength", VarID_float, &SpecStrength);
        set(info, "BumpMap.Enabled", VarID_bool, &BumpEnabled);
        set(info, "BumpMap.Strength", VarID_float, &BumpStrength);
        set(info, "Splat.AutoBase", VarID_bool, &SplatAutoBase);
        set(info, "Splat.AutoNormal", VarID_bool, &SplatAutoNormal);
        // A name of the material's own is written only when it is in use; while the map follows
        // the layers, the name is left out of the file.
        if (!SplatAutoBase && !SplatBaseFile.empty())
            set(info, "Splat.BaseFile", VarID_string, &SplatBaseFile);
        if (!SplatAutoNormal && !SplatNormalFile.empty())
            set(info, "Splat.NormalFile", VarID_string, &SplatNormalFile);
        if (!SplatDetailFile.empty())
            set(info, "Splat.DetailFile", VarID_string, &SplatDetailFile);
        void* pData = nullptr;
        // The data of a variable of this type is the list itself, which is what makes the cast
        // below valid.
        ok = ok && info.CreateData(VarID_varlist, "TextureLayers", &pData) && pData;
        CVarList* pLayers = ok ? static_cast<CVarList*>(pData) : nullptr;
        for (const CTexLayer* pLayer : m_Layers)
        {
            // A missing layer is left out of the file without failing the save.
            if (!ok || !pLayer)
                continue;
            CVar* pEntryVar = nullptr;
            ok = pLayers->Create(VarID_varlist, nullptr, &pEntryVar);
            if (!ok)
                break;
            CVarList& entry = *pEntryVar->GetList();
            // Mode 1 is written as "MOD", any other value as "ADD".
            const std::string mode = pLayer->BlendMode == 1 ? "MOD" : "ADD";
            set(entry, "LayerRes", VarID_int, &pLayer->LayerRes);
            // Limits of 0 or less are left out; for MaxRes that is the value SelectLayer takes as
            // no limit.
            if (pLayer->MinRes > 0)
                set(entry, "MinRes", VarID_int, &pLayer->MinRes);
            if (pLayer->MaxRes > 0)
                set(entry, "MaxRes", VarID_int, &pLayer->MaxRes);
            if (pLayer->UseTexRes)
                set(entry, "UseTexRes", VarID_bool, &pLayer->UseTexRes);
            set(entry, "Texture.FileName", VarID_string, &pLayer->TexFileName);
            set(entry, "Texture.Weight", VarID_float, &pLayer->TexWeight);
            set(entry, "Texture.BlendMode", VarID_string, &mode);
            set(entry, "BumpMap.FileName", VarID_string, &pLayer->BumpFileName);
            set(entry, "BumpMap.Weight", VarID_float, &pLayer->BumpWeight);
            pLayer->WriteColourMod(false, [&](const char* path, VarID id, const void* pValue)
                                   { set(entry, path, id, pValue); });
        }
    }
    std::string path;
    // A material without a file name fails here, since GetFilePath gives false for an empty name.
    if (ok)
        ok = GetFilePath(FileName, path, false);
    // The writer is reached only with a complete tree and a path, so an earlier failure leaves an
    // existing file alone.
    if (!ok || !M4TRxml_WriteFile(path.c_str(), &root))
        return ReportFailure("CMaterial::SaveMaterialFile", "call to M4TRxml_WriteFile failed");
    return true;
}
