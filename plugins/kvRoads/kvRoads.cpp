// Road ramps: straight ramps cut into the project's height field, and roads
// along a point list as chains of them. Reached by registered name
// ("calc.HF.roads.*") from the 3D view's road tool and from scripts.
#include <string>

#include "LinearRamp.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
using kvRoads::LinearRamp;

// The argument list of a registered call, read by position; every failure
// is reported in the calling function's own words.
class Args
{
  public:
    // Keeps the pointer, not a copy, so the name must outlive the object; the callers pass string
    // literals.
    explicit Args(const char* function) : m_Function(function) {}

    // Callers return this result as their own or chain it after "||", so it has to be false for a
    // failed check to end the call as failed.
    bool Fail(const char* reason) const { return qelReportFailure(m_Function, reason); }

    // Must succeed before Get, MapArg or Widths, which read from the list attached here. The tests
    // run left to right, so a null handle is never asked for its type and a variable that is not a
    // list is never attached.
    bool Open(qelVar args)
    {
        return (args && qvar_GetTypeID(args) == qVarID_varlist && m_List.Attach(args)) ||
               Fail("cannot get arg list");
    }

    // The host writes through &value by typeId, and the compiler cannot check that the two agree.
    // T must therefore be the type behind the code: int32_t for qVarID_int, float for
    // qVarID_float, double for qVarID_double.
    template <typename T> bool Get(int index, int32_t typeId, T& value, const char* reason) const
    {
        return m_List.GetItemValueI(index, typeId, &value) || Fail(reason);
    }

    // Argument 0: a map variable (type checked before anything attaches).
    bool MapArg(qelVar& hMap) const
    {
        if (!Get(0, qVarID_hvar, hMap, "cannot get hMap"))
            return false;
        // The list item is only known to hold a handle; what the handle refers to is checked here,
        // null first.
        return (hMap && qvar_GetTypeID(hMap) == qVarID_map) || Fail("hMap is wrong type");
    }

    // The map attached, and of map type height field.
    bool HeightField(qelVar hMap, CqMap& map) const
    {
        // The attachment lives in the caller's CqMap, which can then be used for GetPixel once
        // this returns true.
        if (!map.Attach(hMap))
            return Fail("cannot attach HF");
        return map.GetMapType() == qMapType_HF || Fail("HF is not initialised");
    }

    // RampWidth, EdgeGradient and EdgeMaxWidth from index first on.
    bool Widths(int first, float& width, float& grad, float& maxWidth) const
    {
        // With first = 5 this reads arguments 5, 6 and 7. The chain stops at the first failure, so
        // only one reason is reported.
        return Get(first, qVarID_float, width, "cannot get width") &&
               Get(first + 1, qVarID_float, grad, "cannot get grad") &&
               Get(first + 2, qVarID_float, maxWidth, "cannot get maxwidth");
    }

  private:
    const char* m_Function;
    CqList m_List;
};

// Takes pixel coordinates only and looks the two heights up in the map, which is why the map is
// attached here and not in the forms that are given z.
bool LinearRampArgs(qelVar args)
{
    Args a("kvRoads::ExtLinearRamp");
    qelVar hMap = nullptr;
    CqMap map;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float width = 0.0f, grad = 0.0f, maxWidth = 0.0f;
    // The order matters: the list is opened before anything is read from it, and the map handle is
    // read and checked before the map is attached.
    if (!a.Open(args) || !a.MapArg(hMap) || !a.HeightField(hMap, map) ||
        !a.Get(1, qVarID_int, x1, "cannot get x1") || !a.Get(2, qVarID_int, y1, "cannot get y1") ||
        !a.Get(3, qVarID_int, x2, "cannot get x2") || !a.Get(4, qVarID_int, y2, "cannot get y2") ||
        !a.Widths(5, width, grad, maxWidth))
        return false;
    // The ramp joins the terrain as it is at its two end pixels.
    float z1 = 0.0f;
    float z2 = 0.0f;
    // Both heights are read before the ramp is cut, so a failure at either end leaves the terrain
    // as it was.
    if (!map.GetPixel(x1, y1, &z1))
        return a.Fail("cannot get HF pixel (x1/y1)");
    if (!map.GetPixel(x2, y2, &z2))
        return a.Fail("cannot get HF pixel (x2/y2)");
    // The casts are needed for the integers: braces do not accept a narrowing conversion from a
    // non-constant int to double.
    return LinearRamp(hMap, {double(x1), double(y1), double(z1)}, {double(x2), double(y2), double(z2)}, width,
                      grad, maxWidth);
}

// The two ramp forms that take their end points as numbers differ only in how
// the points are read; the widths follow them.
template <typename ReadPoints>
bool PointRampArgs(const char* function, qelVar args, int widthsIndex, ReadPoints readPoints)
{
    Args a(function);
    qelVar hMap = nullptr;
    qel::vector3d p1;
    qel::vector3d p2;
    float width = 0.0f, grad = 0.0f, maxWidth = 0.0f;
    // readPoints runs after Open and reports its own failures through a. Heights come with the
    // points, so no pixel has to be read and the map is not attached here.
    if (!a.Open(args) || !a.MapArg(hMap) || !readPoints(a, p1, p2) ||
        !a.Widths(widthsIndex, width, grad, maxWidth))
        return false;
    return LinearRamp(hMap, p1, p2, width, grad, maxWidth);
}

// Six doubles stand at positions 1 to 6, so the widths start at 7. Adding a coordinate moves that
// index and the entries in RegisterFunctions' table with it.
bool LinearRampExArgs(qelVar args)
{
    return PointRampArgs("kvRoads::ExtLinearRampEx", args, 7,
                         [](const Args& a, qel::vector3d& p1, qel::vector3d& p2)
                         {
                             return a.Get(1, qVarID_double, p1.x, "cannot get x1") &&
                                    a.Get(2, qVarID_double, p1.y, "cannot get y1") &&
                                    a.Get(3, qVarID_double, p1.z, "cannot get z1") &&
                                    a.Get(4, qVarID_double, p2.x, "cannot get x2") &&
                                    a.Get(5, qVarID_double, p2.y, "cannot get y2") &&
                                    a.Get(6, qVarID_double, p2.z, "cannot get z2");
                         });
}

// Each point is a single vector argument, at positions 1 and 2, so the widths start at 3.
bool LinearRampExVArgs(qelVar args)
{
    return PointRampArgs("kvRoads::ExtLinearRampExV", args, 3,
                         [](const Args& a, qel::vector3d& p1, qel::vector3d& p2) {
                             return a.Get(1, qVarID_vector3d, p1, "cannot get v1") &&
                                    a.Get(2, qVarID_vector3d, p2, "cannot get v2");
                         });
}

bool CreateRoad(qelVar rval, qelVar args)
{
    Args a("kvRoads::qelCreateRoad");
    CqVar result;
    const bool no = false;
    // The answer is set to false before anything can fail, so every early return below leaves a
    // valid false in rval. It becomes true only after the last ramp.
    if (!result.Attach(rval) || !result.SetValueEx(qVarID_bool, &no))
        return a.Fail("cannot set rval");
    qelVar hMap = nullptr;
    CqMap map;
    if (!a.Open(args) || !a.MapArg(hMap) || !a.HeightField(hMap, map))
        return false;
    qelVar hPointList = nullptr;
    if (!a.Get(1, qVarID_hvar, hPointList, "cannot get point list handle"))
        return false;
    CqPointList points;
    if (!points.Attach(hPointList))
        return a.Fail("cannot attach point list");
    // One ramp needs two points, so a shorter list is refused before any conversion.
    if (points.nPoints() < 2)
        return a.Fail("insufficient points in point list");
    float width = 0.0f, grad = 0.0f, maxWidth = 0.0f;
    uint32_t flags = 0;
    qelVar hOptions = nullptr;
    if (!a.Widths(2, width, grad, maxWidth) || !a.Get(5, qVarID_uint, flags, "cannot get Flags") ||
        !a.Get(6, qVarID_hvar, hOptions, "cannot get options handle"))
        return false;
    // Height-field pixels with absolute heights, whatever the caller used.
    CqPointList pixels;
    if (!pixels.Create(nullptr, qPointList_XYHFPixels | qPointList_ZAbsolute) || !points.ConvertTo(pixels))
        return a.Fail("cannot convert point list");
    // Counted on the converted list, because that is the one the loop indexes.
    const int n = pixels.nPoints();
    // Joins neighbouring points: n = 4 gives the ramps 0-1, 1-2 and 2-3. The end of one ramp is
    // the start of the next, with the same height, so the pieces meet.
    for (int i = 0; i + 1 < n; ++i)
    {
        double p1[3] = {};
        double p2[3] = {};
        // A failure ends the road at this piece. Nothing is rolled back, so the ramps made for
        // earlier pairs stay in the map.
        if (!pixels.GetPointXYZ(i, p1) || !pixels.GetPointXYZ(i + 1, p2) ||
            !LinearRamp(hMap, {p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}, width, grad, maxWidth))
            return a.Fail("call to LinearRamp failed");
    }
    const bool yes = true;
    if (!result.SetValueEx(qVarID_bool, &yes))
        return a.Fail("cannot set rval (2)");
    return true;
}

// Cuts one ramp with fixed values, from pixel (100, 100) to (500, 500), by calling the registered
// function as a script would. The map is shown afterwards whether or not the ramp succeeded.
void RoadUI()
{
    CqFunc ramp;
    qelVar hMap = qproj_GetMap("HF");
    const int32_t x1 = 100, y1 = 100, x2 = 500, y2 = 500;
    const float width = 5.0f, grad = 1.0f, maxWidth = 100.0f;
    // Positions and type codes must match what LinearRampArgs reads: the map at 0, integers at 1
    // to 4, floats at 5 to 7.
    if (ramp.GetFunc("calc.HF.roads.LinearRamp") && ramp.SetArgValue(0, qVarID_hvar, &hMap) &&
        ramp.SetArgValue(1, qVarID_int, &x1) && ramp.SetArgValue(2, qVarID_int, &y1) &&
        ramp.SetArgValue(3, qVarID_int, &x2) && ramp.SetArgValue(4, qVarID_int, &y2) &&
        ramp.SetArgValue(5, qVarID_float, &width) && ramp.SetArgValue(6, qVarID_float, &grad) &&
        ramp.SetArgValue(7, qVarID_float, &maxWidth))
        ramp.Execute();
    qview_ShowMap("HF");
}

// The page name is appended without a separator, so the home address has to end in a slash.
void WikiPage()
{
    CqStr url;
    CqFunc open;
    if (!qapp_GetPath("M4TR.Website.Home", url) || !url.Append("wiki/kvRoads"))
        return;
    if (open.GetFunc("application.OpenLink") && open.SetArgText(0, url.GetText()))
        open.Execute();
}

// Each row gives the public name, the exported entry, the return type and the arguments. Argument
// order is the index order used by the readers above, and the second column must match an entry
// exported at the end of the file; change them together.
bool RegisterFunctions()
{
    const qelFuncSpec table[] = {
        {"calc.HF.roads.LinearRamp",
         "ExtLinearRamp",
         qVarID_void,
         {{"hMap", qVarID_hvar},
          {"x1", qVarID_int},
          {"y1", qVarID_int},
          {"x2", qVarID_int},
          {"y2", qVarID_int},
          {"RampWidth", qVarID_float},
          {"EdgeGradient", qVarID_float},
          {"EdgeMaxWidth", qVarID_float}}},
        {"calc.HF.roads.LinearRampEx",
         "ExtLinearRampEx",
         qVarID_void,
         {{"hMap", qVarID_hvar},
          {"x1", qVarID_double},
          {"y1", qVarID_double},
          {"z1", qVarID_double},
          {"x2", qVarID_double},
          {"y2", qVarID_double},
          {"z2", qVarID_double},
          {"RampWidth", qVarID_float},
          {"EdgeGradient", qVarID_float},
          {"EdgeMaxWidth", qVarID_float}}},
        {"calc.HF.roads.LinearRampExV",
         "ExtLinearRampExV",
         qVarID_void,
         {{"hMap", qVarID_hvar},
          {"v1", qVarID_vector3d},
          {"v2", qVarID_vector3d},
          {"RampWidth", qVarID_float},
          {"EdgeGradient", qVarID_float},
          {"EdgeMaxWidth", qVarID_float}}},
        {"calc.HF.roads.CreateRoad",
         "qelCreateRoad",
         qVarID_bool,
         {{"hMap", qVarID_hvar},
          {"hPointList", qVarID_hvar},
          {"RampWidth", qVarID_float},
          {"EdgeGradient", qVarID_float},
          {"EdgeMaxWidth", qVarID_float},
          {"Flags", qVarID_uint},
          {"hOptions", qVarID_hvar}}},
    };
    return qfunc_LoadAll(table);
}
} // namespace

// C linkage keeps the exported names unmangled, so they can be found by the plain names in the
// table.
extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(kvRoads, ExtLinearRamp, LinearRampArgs(args))
    QEL_GUARDED_ENTRY(kvRoads, ExtLinearRampEx, LinearRampExArgs(args))
    QEL_GUARDED_ENTRY(kvRoads, ExtLinearRampExV, LinearRampExVArgs(args))
    QEL_GUARDED_ENTRY(kvRoads, qelCreateRoad, CreateRoad(rval, args))

    // Both answer true whatever happens, an exception included.
    QEL_GUARDED_EXPORT(kvRoads, bool, ExtRoadUI, true, (void), (RoadUI(), true))
    QEL_GUARDED_EXPORT(kvRoads, bool, ExtWikiPage, true, (void), (WikiPage(), true))

    QEL_GUARDED_INIT(kvRoads, RegisterFunctions())

} // extern "C"
