/*
 * Keeps points and nested sub lists in one host variable list, and converts them between
 * coordinate, height and angle modes. The list has five fixed items: version, points, child lists,
 * flags and options. The flag word decides which optional items a point has, so CreatePoint lays
 * items out by it and PointItem finds them again through ItemIndex. Create or Attach has to
 * succeed first, as they cache the handles and flags the accessors use. ConvertTo looks up the
 * maps it needs, works out the XY factors once, rewrites the points into the destination and then
 * recurses into the sub lists.
 */
#include "sdk/CqPointList.h"

#include <string>

#include "sdk/CqList.h"
#include "sdk/qelBinding.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// The default of a mode byte when it is 0.
uint32_t WithDefaults(uint32_t flags)
{
    // The three modes are settled separately, so choosing one keeps the defaults of the others.
    // Flags of 0 become unscaled, absolute and radians; flags with a Z mode set gain just the XY
    // and angle defaults.
    if (!(flags & qPointList_XYMask))
        flags |= qPointList_XYUnscaled;
    if (!(flags & qPointList_ZMask))
        flags |= qPointList_ZAbsolute;
    if (!(flags & qPointList_AngleMask))
        flags |= qPointList_AngleRadians;
    return flags;
}

// Sets or reads the value of a point's item; false without the item or the
// value.
bool SetItemValue(qelVar item, int32_t typeId, const void* value)
{
    // The null tests live here so that the setters can pass on PointItem's result directly: a bad
    // index or an item the list does not keep simply gives false.
    return value && item && qvar_SetValueEx(item, typeId, value);
}

bool GetItemValue(qelVar item, int32_t typeId, void* out)
{
    return out && item && qvar_GetValueEx(item, typeId, out);
}
} // namespace

// Turns an item's flag bit into its position inside a point. Bit 0 stands for the XYZ item, which
// is at position 0 whatever the flags say.
int CqPointList::ItemIndex(uint32_t flags, uint32_t itemBit)
{
    if (itemBit == 0)
        return 0;
    // Table order: YPR, point flags, parami, paramd, options.
    const uint32_t order[] = {qPointList_YPR, qPointList_PointFlags, qPointList_ParamI, qPointList_ParamD,
                              qPointList_Options};
    // Counts the optional items present ahead of the wanted one. With YPR and ParamI set, asking
    // for ParamI starts at 1, steps to 2 for YPR, skips the absent point flags and returns 2. The
    // order must match the one in which CreatePoint makes the items.
    int index = 1;
    for (uint32_t bit : order)
    {
        if (bit == itemBit)
            return index;
        if (flags & bit)
            ++index;
    }
    // A bit outside the table gets -1, which PointItem turns into null. Whether the wanted bit is
    // set in flags is not tested here but in PointItem.
    return -1;
}

// Fills an empty varlist given by the caller, or makes a new one when hContainer is null.
bool CqPointList::Create(qelVar hContainer, uint32_t flags)
{
    static constexpr const char* kOp = "CqPointList::Create";
    if (hContainer)
    {
        if (qvar_GetTypeID(hContainer) != qVarID_varlist)
            return qelReportFailure(kOp, "container is not a varlist");
        // A container that already has items is refused, since the five items must land at indices
        // 0 to 4. Both container checks come before ClearFields, so a refusal leaves the proxy as
        // it was.
        if (qlist_nItems(hContainer) != 0)
            return qelReportFailure(kOp, "container is not empty");
        ClearFields();
        if (!CqVar::Attach(hContainer))
            return qelReportFailure(kOp, "cannot attach container");
    }
    else
    {
        ClearFields();
        if (!CqVar::Create(qVarID_varlist))
            return qelReportFailure(kOp, "cannot create container");
    }
    // Done before the flags are stored, so the list and m_Flags hold the same completed word and
    // ConvertTo finds a mode in each group.
    flags = WithDefaults(flags);
    CqList list;
    if (!list.Attach(hvar))
        return qelReportFailure(kOp, "cannot attach container as varlist");
    const uint32_t version = 1;
    // The order of these five items is the format: Attach reads version, points, children, flags
    // and options by position, and the names play no part in that.
    qelVar item = list.CreateItem(qVarID_uint, "Version");
    if (!item || !qvar_SetValueEx(item, qVarID_uint, &version))
        return qelReportFailure(kOp, "cannot set version");
    if (!(m_hPointList = list.CreateItem(qVarID_varlist, "PointList")))
        return qelReportFailure(kOp, "cannot create point list");
    if (!(m_hChildList = list.CreateItem(qVarID_varlist, "ChildList")))
        return qelReportFailure(kOp, "cannot create child list");
    item = list.CreateItem(qVarID_uint, "Flags");
    if (!item || !qvar_SetValueEx(item, qVarID_uint, &flags))
        return qelReportFailure(kOp, "cannot create flags");
    if (!(m_hOptions = list.CreateItem(qVarID_varlist, "Options")))
        return qelReportFailure(kOp, "cannot create options list");
    // Set after the items exist, so a failed Create does not leave a version or flags in the
    // proxy.
    m_Version = 1;
    m_Flags = flags;
    return true;
}

// A handle of the wrong type is refused before the proxy changes. After that the old fields are
// gone, and a later failure leaves those set that were read up to then.
bool CqPointList::Attach(qelVar handle)
{
    static constexpr const char* kOp = "CqPointList::Attach";
    if (!handle || qvar_GetTypeID(handle) != qVarID_varlist)
        return qelReportFailure(kOp, "hPointList is not a varlist");
    ClearFields();
    if (!CqVar::Attach(handle))
        return qelReportFailure(kOp, "call to CqVar::Attach failed");
    CqList list;
    if (!list.Attach(handle))
        return qelReportFailure(kOp, "call to CqList::Attach failed");
    uint32_t version = 0;
    if (!list.GetItemValueI(0, qVarID_uint, &version))
        return qelReportFailure(kOp, "cannot get version number");
    if (version != 1)
        return qelReportFailure(kOp, "unsupported version number");
    m_Version = 1;
    // A child of another type is treated like a missing one, so the cached handles can be used as
    // lists without further checks.
    auto subList = [&](int index) -> qelVar
    {
        qelVar h = list.GetItemI(index);
        return h && qvar_GetTypeID(h) == qVarID_varlist ? h : nullptr;
    };
    if (!(m_hPointList = subList(1)))
        return qelReportFailure(kOp, "cannot get point list");
    if (!(m_hChildList = subList(2)))
        return qelReportFailure(kOp, "cannot get child list");
    // The flags are taken as stored; the defaults that Create fills in are not applied here.
    if (!list.GetItemValueI(3, qVarID_uint, &m_Flags))
        return qelReportFailure(kOp, "cannot get flags");
    if (!(m_hOptions = subList(4)))
        return qelReportFailure(kOp, "cannot get options list");
    return true;
}

// Forgets the cached values and handles without touching the list itself.
void CqPointList::ClearFields()
{
    m_Version = 0;
    m_Flags = 0;
    m_hPointList = nullptr;
    m_hChildList = nullptr;
    m_hOptions = nullptr;
}

void CqPointList::Detach()
{
    ClearFields();
    CqVar::Detach();
}

int CqPointList::nPoints() const
{
    return m_hPointList ? qlist_nItems(m_hPointList) : 0;
}

// Returns the new point's index, or -1. The point's items are created without values, which the
// setters supply afterwards.
int CqPointList::CreatePoint(const char* name)
{
    static constexpr const char* kOp = "CqPointList::CreatePoint";
    if (!m_hPointList)
        return qelReportFailure(kOp, "list not initialised"), -1;
    qelVar point = qlist_CreateItem(m_hPointList, qVarID_varlist, name && *name ? name : nullptr);
    if (!point)
        return qelReportFailure(kOp, "cannot create point"), -1;
    // Optional items follow XYZ in the order ItemIndex counts them. With YPR and ParamD set, a
    // point has three items: XYZ at 0, YPR at 1 and ParamD at 2. Changing the order here without
    // changing ItemIndex would make accessors hit the wrong item.
    qlist_CreateItem(point, qVarID_vector3d, nullptr);
    if (m_Flags & qPointList_YPR)
        qlist_CreateItem(point, qVarID_vector3d, nullptr);
    if (m_Flags & qPointList_PointFlags)
        qlist_CreateItem(point, qVarID_uint, nullptr);
    if (m_Flags & qPointList_ParamI)
        qlist_CreateItem(point, qVarID_int, nullptr);
    if (m_Flags & qPointList_ParamD)
        qlist_CreateItem(point, qVarID_double, nullptr);
    if (m_Flags & qPointList_Options)
        qlist_CreateItem(point, qVarID_varlist, nullptr);
    // The point is taken to be last in the list, so a list grown to 5 points gives 4.
    return qlist_nItems(m_hPointList) - 1;
}

bool CqPointList::DeletePoint(int i)
{
    return m_hPointList && i >= 0 && i < nPoints() && qlist_DelItemI(m_hPointList, i);
}

bool CqPointList::DeleteAllPoints()
{
    return m_hPointList && qlist_DelAll(m_hPointList);
}

// Null stands for a bad index as well as for a list that could not be attached; the latter is also
// reported.
const char* CqPointList::GetPointName(int i) const
{
    if (!m_hPointList || i < 0 || i >= nPoints())
        return nullptr;
    CqList list;
    if (!list.Attach(m_hPointList))
    {
        qelReportFailure("CqPointList::GetPointName", "cannot attach point list");
        return nullptr;
    }
    return list.GetItemName(i);
}

qelVar CqPointList::PointItem(int i, uint32_t itemBit) const
{
    // An item whose bit is missing from the flags is refused here, since ItemIndex would still
    // compute a position that belongs to another item. XYZ passes bit 0 and skips this test.
    if ((itemBit && !(m_Flags & itemBit)) || !m_hPointList || i < 0 || i >= nPoints())
        return nullptr;
    qelVar point = qlist_GetItemI(m_hPointList, i);
    const int index = ItemIndex(m_Flags, itemBit);
    // An attached list may hold points with fewer items than its flags announce, so the computed
    // position is checked against the point itself.
    if (!point || index < 0 || index >= qlist_nItems(point))
        return nullptr;
    return qlist_GetItemI(point, index);
}

// xyz must point to three doubles. Null is refused in SetItemValue.
bool CqPointList::SetPointXYZ(int i, const double* xyz)
{
    return SetItemValue(PointItem(i, 0), qVarID_vector3d, xyz);
}

bool CqPointList::SetPointXYZ(int i, double x, double y, double z)
{
    const double xyz[3] = {x, y, z};
    return SetPointXYZ(i, xyz);
}

bool CqPointList::GetPointXYZ(int i, double* xyz) const
{
    return GetItemValue(PointItem(i, 0), qVarID_vector3d, xyz);
}

bool CqPointList::SetPointYPR(int i, const double* ypr)
{
    // The three angles are stored as yaw, pitch, roll, in the angle unit named by the list's
    // flags; nothing is converted here.
    return SetItemValue(PointItem(i, qPointList_YPR), qVarID_vector3d, ypr);
}

bool CqPointList::SetPointYPR(int i, double yaw, double pitch, double roll)
{
    const double ypr[3] = {yaw, pitch, roll};
    return SetPointYPR(i, ypr);
}

bool CqPointList::GetPointYPR(int i, double* ypr) const
{
    return GetItemValue(PointItem(i, qPointList_YPR), qVarID_vector3d, ypr);
}

bool CqPointList::GetPointYPR(int i, double* pYaw, double* pPitch, double* pRoll) const
{
    // Reads into a local array first, so a failure leaves the caller's values alone. A null
    // pointer skips that angle.
    double ypr[3] = {};
    if (!GetPointYPR(i, ypr))
        return false;
    if (pYaw)
        *pYaw = ypr[0];
    if (pPitch)
        *pPitch = ypr[1];
    if (pRoll)
        *pRoll = ypr[2];
    return true;
}

// Fails on a list created without the point flags bit; the same holds for the ParamI, ParamD and
// options accessors with their own bits.
bool CqPointList::SetPointFlags(int i, uint32_t flags)
{
    return SetItemValue(PointItem(i, qPointList_PointFlags), qVarID_uint, &flags);
}

bool CqPointList::GetPointFlags(int i, uint32_t* pFlags) const
{
    return GetItemValue(PointItem(i, qPointList_PointFlags), qVarID_uint, pFlags);
}

bool CqPointList::SetPointParamI(int i, int32_t value)
{
    return SetItemValue(PointItem(i, qPointList_ParamI), qVarID_int, &value);
}

bool CqPointList::GetPointParamI(int i, int32_t* pValue) const
{
    return GetItemValue(PointItem(i, qPointList_ParamI), qVarID_int, pValue);
}

bool CqPointList::SetPointParamD(int i, double value)
{
    return SetItemValue(PointItem(i, qPointList_ParamD), qVarID_double, &value);
}

bool CqPointList::GetPointParamD(int i, double* pValue) const
{
    return GetItemValue(PointItem(i, qPointList_ParamD), qVarID_double, pValue);
}

bool CqPointList::SetPointOptions(int i, qelVar hSource)
{
    // A null source is caught before the lookup. The target is the first argument of
    // qvar_CopyValue, so here the point's item is written and in GetPointOptions the caller's
    // variable is.
    qelVar item = hSource ? PointItem(i, qPointList_Options) : nullptr;
    return item && qvar_CopyValue(item, hSource);
}

bool CqPointList::GetPointOptions(int i, qelVar hDest) const
{
    qelVar item = hDest ? PointItem(i, qPointList_Options) : nullptr;
    return item && qvar_CopyValue(hDest, item);
}

int CqPointList::nSubLists() const
{
    return m_hChildList ? qlist_nItems(m_hChildList) : 0;
}

// The sub list gets its own flags, completed by Create, and they may differ from those of this
// list. Use GetSubList with the returned index to work on it.
int CqPointList::CreateSubList(const char* name, uint32_t flags)
{
    static constexpr const char* kOp = "CqPointList::CreateSubList";
    if (!m_hChildList)
        return qelReportFailure(kOp, "list not initialised"), -1;
    qelVar item = qlist_CreateItem(m_hChildList, qVarID_varlist, name && *name ? name : nullptr);
    if (!item)
        return qelReportFailure(kOp, "cannot create sublist"), -1;
    const int index = qlist_nItems(m_hChildList) - 1;
    CqPointList sub;
    if (!sub.Create(item, flags))
    {
        // An entry that could not be laid out as a point list is removed again, so it does not
        // stay among the children where GetSubList would fail on it.
        qlist_DelItemI(m_hChildList, index);
        return qelReportFailure(kOp, "call to Create failed for sublist"), -1;
    }
    return index;
}

bool CqPointList::GetSubList(int i, CqPointList& pointList) const
{
    static constexpr const char* kOp = "CqPointList::GetSubList";
    // A list without a record, an index out of range and a missing entry are all reported as the
    // same failure.
    qelVar item = m_hChildList && i >= 0 && i < nSubLists() ? qlist_GetItemI(m_hChildList, i) : nullptr;
    if (!item)
        return qelReportFailure(kOp, "cannot get sublist");
    if (!pointList.Attach(item))
        return qelReportFailure(kOp, "cannot attach sublist");
    return true;
}

bool CqPointList::DeleteAllSubLists()
{
    return m_hChildList && qlist_DelAll(m_hChildList);
}

// --- conversion ------------------------------------------------------------------

namespace
{
constexpr const char* kConvert = "CqPointList::ConvertTo";

bool ConvertFail(const char* reason)
{
    return qelReportFailure(kConvert, reason);
}

// The text of the option "MapName", or null.
const char* MapNameOption(qelVar hOptions)
{
    // An option that exists but is not a string counts as absent.
    qelVar item = hOptions ? qlist_GetItemA(hOptions, "MapName") : nullptr;
    return item && qvar_GetTypeID(item) == qVarID_string ? qstr_GetText(item) : nullptr;
}

// A map named by a list's "MapName" option; reasons in the list's own words.
bool FetchNamedMap(qelVar hOptions, qelVar& hMap, const char* noName, const char* noMap, const char* uninit)
{
    const char* name = MapNameOption(hOptions);
    if (!name)
        return ConvertFail(noName);
    hMap = qproj_GetMap(name);
    if (!hMap)
        return ConvertFail(noMap);
    // Type 0 is treated as a map that exists in the project but is not initialised yet.
    if (qmap_GetMapType(hMap) == 0)
        return ConvertFail(uninit);
    return true;
}

bool FetchHF(qelVar& hHF, const char* uninit)
{
    hHF = qproj_GetMap("HF");
    if (!hHF)
        return ConvertFail("cannot get heightfield");
    // The map found under the name "HF" must also have the height field type, since heights and
    // scale are read from it.
    if (qmap_GetMapType(hHF) != qMapType_HF)
        return ConvertFail(uninit);
    return true;
}

// 1 / (W - 1) and 1 / (H - 1) of a map.
bool PixelFactors(qelVar hMap, double& cx, double& cy, const char* noMap, const char* badSize)
{
    if (!hMap)
        return ConvertFail(noMap);
    const int32_t w = qmap_GetWidth(hMap);
    const int32_t h = qmap_GetHeight(hMap);
    // A side of one pixel would divide by zero. The factor turns a pixel into a fraction of the
    // map: 1025 pixels give 1/1024, so pixel 512 becomes 0.5 and the last pixel, 1024, becomes 1.
    if (w < 2 || h < 2)
        return ConvertFail(badSize);
    cx = 1.0 / (w - 1);
    cy = 1.0 / (h - 1);
    return true;
}

// The horizontal scale of the list's own map, else of the height field.
bool ScaleOf(qelVar hFirst, qelVar hSecond, double& s, bool source = true)
{
    qelVar hMap = hFirst ? hFirst : hSecond;
    if (!hMap)
        return ConvertFail(source ? "cannot get source horiz scale" : "cannot get dest horiz scale");
    s = qmap_GetHorizScale(hMap);
    // Written as a negated comparison so that NaN is rejected along with zero and negative scales;
    // the caller divides by this value.
    if (!(s > 0.0))
        return ConvertFail(source ? "invalid source horiz scale" : "invalid dest horiz scale");
    return true;
}

// The terrain height under a point whose position as fractions of the map
// is (u, v).
bool TerrainHeight(qelVar hMap, double u, double v, double& height)
{
    float h = 0.0f;
    const double w = qmap_GetWidth(hMap);
    const double ht = qmap_GetHeight(hMap);
    // Scales the fraction back to pixels, the reverse of PixelFactors: 1025 pixels and u = 0.5
    // give 512. On failure height keeps its former value.
    if (!qmap_LinInterp(hMap, (w - 1.0) * u, (ht - 1.0) * v, &h))
        return false;
    height = h;
    return true;
}
} // namespace

// Replaces the points and sub lists of dest with converted ones. The modes come from the two flag
// words, so dest must be created or attached with the wanted flags beforehand.
bool CqPointList::ConvertTo(CqPointList& dest) const
{
    const uint32_t srcXY = m_Flags & qPointList_XYMask;
    const uint32_t dstXY = dest.m_Flags & qPointList_XYMask;
    const uint32_t srcZ = m_Flags & qPointList_ZMask;
    const uint32_t dstZ = dest.m_Flags & qPointList_ZMask;
    const uint32_t srcAngle = m_Flags & qPointList_AngleMask;
    const uint32_t dstAngle = dest.m_Flags & qPointList_AngleMask;

    // The maps are looked up before dest is changed, so a missing or uninitialised one leaves its
    // points in place.
    qelVar hHF = nullptr;
    qelVar hSrc = nullptr;
    qelVar hDst = nullptr;
    if (((srcXY | dstXY) & qPointList_XYHFPixels) || ((srcZ | dstZ) & qPointList_ZAboveTerrain))
        if (!FetchHF(hHF, "heightfield is not initialised"))
            return false;
    if ((srcXY & qPointList_XYMapPixels) &&
        !FetchNamedMap(m_hOptions, hSrc, "cannot get source map name", "cannot get source map",
                       "source map is uninitialised"))
        return false;
    if ((dstXY & qPointList_XYMapPixels) &&
        !FetchNamedMap(dest.m_hOptions, hDst, "cannot get dest map name", "cannot get dest map",
                       "dest map is uninitialised"))
        return false;
    // Horizontal scale mode needs a map just for its scale. With none at hand yet, the one named
    // in the options is used, or the height field when there is no such option.
    if ((srcXY & qPointList_XYHorizScale) && !hHF && !hSrc)
    {
        const bool named = MapNameOption(m_hOptions) != nullptr;
        if (named ? !FetchNamedMap(m_hOptions, hSrc, "cannot get source map name", "cannot get source map",
                                   "source map is uninitialised")
                  : !FetchHF(hHF, "heightfield is uninitialised"))
            return false;
    }
    // hHF may have been fetched for the source just above, in which case it serves the destination
    // as well.
    if ((dstXY & qPointList_XYHorizScale) && !hHF && !hDst)
    {
        const bool named = MapNameOption(dest.m_hOptions) != nullptr;
        if (named ? !FetchNamedMap(dest.m_hOptions, hDst, "cannot get dest map name", "cannot get dest map",
                                   "dest map is uninitialised")
                  : !FetchHF(hHF, "heightfield is uninitialised"))
            return false;
    }

    // cx and cy take source coordinates to fractions of the map; fx and fy take them straight to
    // destination coordinates. With equal XY modes fx and fy stay 1 and x and y go over unchanged.
    double cx = 1.0;
    double cy = 1.0;
    double fx = 1.0;
    double fy = 1.0;
    if (srcXY != dstXY)
    {
        // Unscaled coordinates are the common form that the other modes are reduced to, hence the
        // factor 1.
        if (srcXY & qPointList_XYUnscaled)
            cx = cy = 1.0;
        else if (srcXY & qPointList_XYHFPixels)
        {
            if (!PixelFactors(hHF, cx, cy, "invalid heightfield handle", "invalid heightfield size"))
                return false;
        }
        else if (srcXY & qPointList_XYMapPixels)
        {
            if (!PixelFactors(hSrc, cx, cy, "invalid source map handle", "invalid source map size"))
                return false;
        }
        else if (srcXY & qPointList_XYHorizScale)
        {
            double s = 0.0;
            if (!ScaleOf(hSrc, hHF, s))
                return false;
            // A position in scale units divided by the map's width gives the fraction: with s =
            // 2000, x = 500 becomes 0.25.
            cx = cy = 1.0 / s;
        }
        else
            return ConvertFail("unknown source XY coordinate mode");

        if (dstXY & qPointList_XYUnscaled)
            fx = fy = 1.0;
        else if (dstXY & qPointList_XYHFPixels)
        {
            double kx = 0.0;
            double ky = 0.0;
            if (!PixelFactors(hHF, kx, ky, "invalid heightfield handle", "invalid heightfield size"))
                return false;
            // kx is 1 / (W - 1), so dividing by it multiplies by W - 1. From unscaled to a field
            // 1025 wide, fx is 1024 and x = 0.25 lands on pixel 256.
            fx = cx / kx;
            fy = cy / ky;
        }
        else if (dstXY & qPointList_XYMapPixels)
        {
            double kx = 0.0;
            double ky = 0.0;
            if (!PixelFactors(hDst, kx, ky, "invalid dest map handle", "invalid dest map size"))
                return false;
            // From scale units with s = 1000 to a map 513 wide, cx is 0.001 and fx is 0.512, so x
            // = 500 becomes pixel 256.
            fx = cx / kx;
            fy = cy / ky;
        }
        else if (dstXY & qPointList_XYHorizScale)
        {
            double s = 0.0;
            if (!ScaleOf(hDst, hHF, s, false))
                return false;
            // From 1025 pixels to a scale of 2048, cx is 1/1024 and fx is 2, so pixel 100 becomes
            // 200.
            fx = s * cx;
            fy = s * cy;
        }
        else
            return ConvertFail("unknown dest XY coordinate mode");
    }

    // Emptied once maps and factors are settled. A failure from here on returns false with dest
    // partly filled.
    dest.DeleteAllPoints();
    // Optional items go over just where both lists keep them. One that dest alone has stays as
    // CreatePoint made it.
    const bool bothYPR = (m_Flags & dest.m_Flags & qPointList_YPR) != 0;
    const uint32_t both = m_Flags & dest.m_Flags;
    const int n = nPoints();
    for (int i = 0; i < n; ++i)
    {
        const int j = dest.CreatePoint(GetPointName(i));
        if (j < 0)
            return ConvertFail("cannot create new point");
        double p[3] = {};
        if (!GetPointXYZ(i, p))
            return ConvertFail("cannot get point XYZ");
        if (srcZ != dstZ)
        {
            // The terrain is sampled with the source coordinates, so this has to happen before
            // p[0] and p[1] are multiplied by fx and fy.
            const double u = p[0] * cx;
            const double v = p[1] * cy;
            // The terrain under (u, v): the side's map when it is a heightfield,
            // else hHF.
            const auto heightUnder = [&](qelVar hMap, const char* side, double& h)
            {
                h = 0.0;
                const qelVar terrain = hMap && qmap_GetMapType(hMap) == qMapType_HF ? hMap : hHF;
                if (!terrain)
                    return ConvertFail(
                        (std::string("no heightfield given; cannot transform ") + side + " Z coord").c_str());
                // The || reports the failure and yields false in one expression, since ConvertFail
                // returns false.
                return TerrainHeight(terrain, u, v, h) || ConvertFail("cannot get input pixel height");
            };
            double h = 0.0;
            if (srcZ & qPointList_ZAboveTerrain)
            {
                if (!heightUnder(hSrc, "input", h))
                    return false;
                // Goes through absolute height: over terrain at 30, a source Z of 5 becomes 35
                // here, and in the other direction 35 becomes 5 by the subtraction below.
                p[2] += h;
            }
            if (dstZ & qPointList_ZAboveTerrain)
            {
                if (!heightUnder(hDst, "output", h))
                    return false;
                p[2] -= h;
            }
        }
        p[0] *= fx;
        p[1] *= fy;
        if (!dest.SetPointXYZ(j, p))
            return ConvertFail("cannot set point XYZ");
        if (bothYPR)
        {
            double ypr[3] = {};
            if (!GetPointYPR(i, ypr))
                return ConvertFail("cannot get point YPR");
            // Radians are the common form: degrees are brought to radians first, then to degrees
            // if dest wants them. 90 degrees become about 1.5708, and 1.5708 radians about 90.
            if (srcAngle != dstAngle)
            {
                // The factors in single precision, as stored paths were made with.
                if (srcAngle & qPointList_AngleDegrees)
                    for (double& a : ypr)
                        a *= 0.01745329238474369;
                if (dstAngle & qPointList_AngleDegrees)
                    for (double& a : ypr)
                        a *= 57.295780181884766;
            }
            if (!dest.SetPointYPR(j, ypr))
                return ConvertFail("cannot set point YPR");
        }
        // A value both lists keep goes over as it is.
        const auto copyValue = [&](uint32_t bit, auto get, auto set, auto value, const char* what)
        {
            // An item that is not kept on both sides counts as done, so the chain of calls below
            // goes on. The value parameter is a scratch copy; its type has to match what the
            // getter writes.
            if (!(both & bit))
                return true;
            if (!(this->*get)(i, &value))
                return ConvertFail((std::string("cannot get point ") + what).c_str());
            return (dest.*set)(j, value) || ConvertFail((std::string("cannot set point ") + what).c_str());
        };
        if (!copyValue(qPointList_PointFlags, &CqPointList::GetPointFlags, &CqPointList::SetPointFlags,
                       uint32_t{0}, "flags") ||
            !copyValue(qPointList_ParamI, &CqPointList::GetPointParamI, &CqPointList::SetPointParamI,
                       int32_t{0}, "parami") ||
            !copyValue(qPointList_ParamD, &CqPointList::GetPointParamD, &CqPointList::SetPointParamD, 0.0,
                       "paramd"))
            return false;
        if (both & qPointList_Options)
        {
            // A fresh list for this point carries the options across: GetPointOptions copies into
            // it and SetPointOptions copies out of it, so nothing is left over from the point
            // before.
            CqList options;
            if (!GetPointOptions(i, options.GetHandle()))
                return ConvertFail("cannot get point options");
            if (!dest.SetPointOptions(j, options.GetHandle()))
                return ConvertFail("cannot set point options");
        }
    }

    dest.DeleteAllSubLists();
    const int nSub = nSubLists();
    for (int i = 0; i < nSub; ++i)
    {
        CqPointList in;
        if (!GetSubList(i, in))
            return ConvertFail("cannot get input sublist");
        // The new sub list takes the source's name but the flags of dest, so the whole tree ends
        // up in the destination's modes.
        const int j = dest.CreateSubList(qvar_GetName(qlist_GetItemI(m_hChildList, i)), dest.m_Flags);
        if (j < 0)
            return ConvertFail("cannot create sublist");
        CqPointList out;
        if (!dest.GetSubList(j, out))
            return ConvertFail("cannot get output sublist");
        // The recursion reads the sub list's own flags as source modes, so children may be stored
        // in other modes than their parent. A failure deep down is reported again at each level on
        // the way up.
        if (!in.ConvertTo(out))
            return ConvertFail("cannot convert sublist");
    }
    return true;
}
