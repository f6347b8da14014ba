/*
 * Supplies the type factory with the functions it needs to handle six kinds of variable data
 * through untyped pointers. Each registration pairs a create and a free function for one class
 * with a copy function and, for some types, compare and format functions. Plain records share one
 * assignment template, while buffers, combo selectors and height-field schemes have their own copy
 * code. The functions keep no state between calls.
 */
#include "vars/DataTypes.h"

#include "base/HexBytes.h"
#include "vars/CBufferWrap.h"
#include "vars/CComboSelector.h"
#include "vars/CWaterBody.h"
#include "vars/DisplaySchemes.h"
#include "vars/VarFactory.h"

namespace
{
template <typename T>
void* CreateT()
{
    return new T();
}

// T must be the class that CreateT made the object as, since the delete runs the destructor of T;
// each registration therefore names the same class in both.
template <typename T>
void FreeT(void* p)
{
    delete static_cast<T*>(p);
}

// Records copied field by field.
template <typename T>
bool CopyFields(const void* pSrc, void* pDst)
{
    *static_cast<T*>(pDst) = *static_cast<const T*>(pSrc);
    return true;
}

bool CopyBuffer(const void* pSrc, void* pDst)
{
    // A buffer copy counts as done whatever CopyTo reports.
    static_cast<const CBufferWrap*>(pSrc)->CopyTo(static_cast<CBufferWrap*>(pDst));
    return true;
}

bool FormatBuffer(const void* pData, std::string& out, bool)
{
    const auto* b = static_cast<const CBufferWrap*>(pData);
    // An empty buffer succeeds without writing to out, so whatever the caller had there stays.
    if (b->nItems() == 0)
        return true;
    return BytesToHexStr(b->GetPtr(), static_cast<int>(b->MemSize()), out);
}

bool CopyCombo(const void* pSrc, void* pDst)
{
    return static_cast<const CComboSelector*>(pSrc)->CopyTo(static_cast<CComboSelector*>(pDst));
}

bool CompareCombo(const void* pA, const void* pB)
{
    const auto* a = static_cast<const CComboSelector*>(pA);
    const auto* b = static_cast<const CComboSelector*>(pB);
    std::string oa, ob, ca, cb;
    a->GetOptionsA(oa);
    b->GetOptionsA(ob);
    a->GetCurSelA(ca);
    b->GetCurSelA(cb);
    // Equality needs both the option text and the current selection to match: two selectors set to
    // the same entry of different option lists are unequal.
    return oa == ob && ca == cb;
}

bool FormatCombo(const void* pData, std::string& out, bool display)
{
    std::string cur;
    static_cast<const CComboSelector*>(pData)->GetCurSelA(cur);
    // With display set, a selection of Red comes out as "Red" in quotes; otherwise it is the bare
    // text.
    out = display ? "\"" + cur + "\"" : cur;
    return true;
}

// Both flags, then copies of the source's lines appended: the destination's
// own lines stay.
bool CopySchemeHF(const void* pSrc, void* pDst)
{
    const auto* src = static_cast<const CSchemeHF*>(pSrc);
    auto* dst = static_cast<CSchemeHF*>(pDst);
    dst->ContourFlag = src->ContourFlag.load();
    dst->ShadeFlag = src->ShadeFlag.load();
    bool ok = true;
    const int n = src->ContourLines.nItems(); // fixed first: src may be dst
    for (int i = 0; i < n; ++i)
    {
        CVar* item = nullptr;
        CVar* copy = nullptr;
        // A line that can't be fetched or copied is skipped and the rest still go across, so a
        // false result can leave a partly extended destination.
        if (!src->ContourLines.GetItemI(i, &item) || !item->CopyTo(&copy))
        {
            ok = false;
            continue;
        }
        if (!dst->ContourLines.Add(copy))
        {
            // Add takes ownership only on success, so a refused copy is still ours to delete.
            delete copy;
            ok = false;
        }
    }
    return ok;
}
} // namespace

bool VARS_RegisterDataTypes()
{
    bool ok = VARFAC_RegisterType(VarID_buffer, {CreateT<CBufferWrap>, FreeT<CBufferWrap>, CopyBuffer, nullptr,
                                                 FormatBuffer});
    // The call stands before && ok so that it runs even when an earlier registration failed; the
    // other way round, one failure would skip the remaining types.
    ok = VARFAC_RegisterType(VarID_combosel, {CreateT<CComboSelector>, FreeT<CComboSelector>, CopyCombo,
                                              CompareCombo, FormatCombo}) &&
         ok;
    ok = VARFAC_RegisterType(VarID_WaterBody,
                             {CreateT<CWaterBody>, FreeT<CWaterBody>, CopyFields<CWaterBody>, nullptr, nullptr}) &&
         ok;
    ok = VARFAC_RegisterType(VarID_SchemeDM,
                             {CreateT<CSchemeDM>, FreeT<CSchemeDM>, CopyFields<CSchemeDM>, nullptr, nullptr}) &&
         ok;
    ok = VARFAC_RegisterType(VarID_SchemeHF, {CreateT<CSchemeHF>, FreeT<CSchemeHF>, CopySchemeHF, nullptr, nullptr}) &&
         ok;
    ok = VARFAC_RegisterType(VarID_ContourLine,
                             {CreateT<CContourLine>, FreeT<CContourLine>, CopyFields<CContourLine>, nullptr, nullptr}) &&
         ok;
    return ok;
}
