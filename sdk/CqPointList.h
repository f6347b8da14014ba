#pragma once
// Proxy of a point-list record: a variable list (type id 31) whose items are,
// by position, Version (uint, 1), PointList (list of points), ChildList (list
// of sub-lists of this same layout), Flags (uint) and Options (list; the item
// "MapName" names the map for XY mode qPointList_XYMapPixels).
//
// A point is a list of unnamed items: the XYZ position (vector3d) always,
// then, as the flags select, YPR (vector3d), point flags (uint), parami
// (int), paramd (double) and options (list) - options last although their
// bit is lower. Every point operation uses the proxy's copy of Flags, taken
// at Create or Attach.
#include <cstdint>

#include "sdk/CqVar.h"

// The flags word of a point list.
enum : uint32_t
{
    qPointList_YPR = 0x01,
    qPointList_PointFlags = 0x02,
    qPointList_Options = 0x04,
    qPointList_ParamI = 0x08,
    qPointList_ParamD = 0x10,
    qPointList_ItemMask = 0xFF,

    qPointList_XYUnscaled = 0x100,
    qPointList_XYHFPixels = 0x200,
    qPointList_XYMapPixels = 0x400,
    qPointList_XYHorizScale = 0x800,
    qPointList_XYMask = 0xFF00,

    qPointList_ZAbsolute = 0x10000,
    qPointList_ZAboveTerrain = 0x20000,
    qPointList_ZMask = 0xFF0000,

    qPointList_AngleRadians = 0x1000000,
    qPointList_AngleDegrees = 0x2000000,
    qPointList_AngleMask = 0xFF000000,
};

class CqPointList : public CqVar
{
  public:
    CqPointList() = default;

    // Makes hContainer (an empty list) or, when null, a new owned list a
    // point-list record; a zero mode byte of flags takes its default
    // (unscaled XY, absolute Z, radians).
    bool Create(qelVar hContainer, uint32_t flags);
    bool Attach(qelVar handle) override;
    void Detach() override;

    uint32_t GetFlags() const { return m_Flags; }
    int GetVersion() const { return m_Version; }
    qelVar GetOptionsHandle() const { return m_hOptions; }

    int nPoints() const;
    // The new point's index, or -1.
    int CreatePoint(const char* name);
    bool DeletePoint(int i);
    bool DeleteAllPoints();
    // Lent by the host; null when the point does not exist.
    const char* GetPointName(int i) const;

    // The accessors fail without a report when the flags lack the item,
    // the point does not exist, a pointer is null or the host refuses.
    bool SetPointXYZ(int i, const double* xyz);
    bool SetPointXYZ(int i, double x, double y, double z);
    bool GetPointXYZ(int i, double* xyz) const;
    bool SetPointYPR(int i, const double* ypr);
    bool SetPointYPR(int i, double yaw, double pitch, double roll);
    bool GetPointYPR(int i, double* ypr) const;
    // Each pointer may be null.
    bool GetPointYPR(int i, double* pYaw, double* pPitch, double* pRoll) const;
    bool SetPointFlags(int i, uint32_t flags);
    bool GetPointFlags(int i, uint32_t* pFlags) const;
    bool SetPointParamI(int i, int32_t value);
    bool GetPointParamI(int i, int32_t* pValue) const;
    bool SetPointParamD(int i, double value);
    bool GetPointParamD(int i, double* pValue) const;
    bool SetPointOptions(int i, qelVar hSource);
    bool GetPointOptions(int i, qelVar hDest) const;

    int nSubLists() const;
    // The new sub-list's index, or -1.
    int CreateSubList(const char* name, uint32_t flags);
    bool GetSubList(int i, CqPointList& pointList) const;
    bool DeleteAllSubLists();

    // Copies the points and sub-lists into dest (which holds a point-list
    // record) and converts them into dest's coordinate modes.
    bool ConvertTo(CqPointList& dest) const;

    // The position of a point item among the point's items for these flags
    // (the bit of one item, or 0 for XYZ).
    static int ItemIndex(uint32_t flags, uint32_t itemBit);

  private:
    void ClearFields();
    qelVar PointItem(int i, uint32_t itemBit) const;

    int m_Version = 1;
    qelVar m_hPointList = nullptr;
    qelVar m_hChildList = nullptr;
    uint32_t m_Flags = 0;
    qelVar m_hOptions = nullptr;
};
