// 3-vector arithmetic in single precision, done here rather than by the host.
#include <cmath>
#include <string>

#include "QelWrap.h"

namespace qelwrap
{
namespace
{
using qel::vector3f;

// The arguments of one vector call, each with "cannot get argN value".
struct VecArgs
{
    const Call c;
    // Fail runs only after Get has failed. Callers chain these reads with &&, so the first
    // unreadable argument ends the chain and is the one reported.
    bool Vec(int index, vector3f& v) const { return c.Get(index, qVarID_vector3f, &v) || Fail(index); }
    bool Float(int index, float& f) const { return c.Get(index, qVarID_float, &f) || Fail(index); }
    // The index is the zero-based position in the argument list: the first argument is reported as
    // "arg0".
    bool Fail(int index) const { return c.Fail("cannot get arg" + std::to_string(index) + " value"); }
};

// Puts the prefix before the short name, so "Scale" becomes "vector3f_Scale".
VecArgs Args(qelVar rval, qelVar args, const char* name)
{
    return VecArgs{Call{rval, args, std::string("vector3f_") + name}};
}

template <typename F> bool Component(qelVar rval, qelVar args, const char* name, F pick)
{
    const VecArgs a = Args(rval, args, name);
    vector3f v;
    // pick runs after a successful read; v has no meaningful content before that.
    return a.Vec(0, v) && a.c.Answer(qVarID_float, pick(v));
}

// typeId names the type of what op returns, so the two must agree: qVarID_vector3f for Add,
// qVarID_float for ScalarProd.
template <typename F> bool TwoVectors(qelVar rval, qelVar args, const char* name, int32_t typeId, F op)
{
    const VecArgs a = Args(rval, args, name);
    vector3f v1, v2;
    return a.Vec(0, v1) && a.Vec(1, v2) && a.c.Answer(typeId, op(v1, v2));
}

// The three floats are gathered into a vector, so op has the same form as in TwoVectors and
// vector3f::Add or Sub can serve both.
template <typename F> bool VectorAndXYZ(qelVar rval, qelVar args, const char* name, F op)
{
    const VecArgs a = Args(rval, args, name);
    vector3f v, f;
    return a.Vec(0, v) && a.Float(1, f.x) && a.Float(2, f.y) && a.Float(3, f.z) &&
           a.c.Answer(qVarID_vector3f, op(v, f));
}
} // namespace

// Builds its Call directly instead of through Args, because its messages name the component x, y
// or z rather than an argument number.
bool vector3f_SetXYZ(qelVar rval, qelVar args)
{
    const Call c{rval, args, "Ext_vector3f_SetXYZ"};
    vector3f v;
    if (!c.Get(0, qVarID_float, &v.x))
        return c.Fail("cannot get x value");
    if (!c.Get(1, qVarID_float, &v.y))
        return c.Fail("cannot get y value");
    if (!c.Get(2, qVarID_float, &v.z))
        return c.Fail("cannot get z value");
    return c.Answer(qVarID_vector3f, v);
}

bool vector3f_GetX(qelVar rval, qelVar args)
{
    return Component(rval, args, "GetX", [](const vector3f& v) { return v.x; });
}

bool vector3f_GetY(qelVar rval, qelVar args)
{
    return Component(rval, args, "GetY", [](const vector3f& v) { return v.y; });
}

bool vector3f_GetZ(qelVar rval, qelVar args)
{
    return Component(rval, args, "GetZ", [](const vector3f& v) { return v.z; });
}

bool vector3f_Add(qelVar rval, qelVar args)
{
    return TwoVectors(rval, args, "Add", qVarID_vector3f, vector3f::Add);
}

bool vector3f_AddXYZ(qelVar rval, qelVar args)
{
    return VectorAndXYZ(rval, args, "AddXYZ", vector3f::Add);
}

bool vector3f_Sub(qelVar rval, qelVar args)
{
    return TwoVectors(rval, args, "Sub", qVarID_vector3f, vector3f::Sub);
}

bool vector3f_SubXYZ(qelVar rval, qelVar args)
{
    return VectorAndXYZ(rval, args, "SubXYZ", vector3f::Sub);
}

bool vector3f_Scale(qelVar rval, qelVar args)
{
    const VecArgs a = Args(rval, args, "Scale");
    vector3f v;
    float f = 0.0f;
    return a.Vec(0, v) && a.Float(1, f) && a.c.Answer(qVarID_vector3f, vector3f::Scale(v, f));
}

// Multiplies component by component: (1, 2, 3) with the factors 2, 0 and -1 gives (2, 0, -3).
bool vector3f_ScaleXYZ(qelVar rval, qelVar args)
{
    return VectorAndXYZ(rval, args, "ScaleXYZ",
                        [](const vector3f& v, const vector3f& f) {
                            return vector3f{v.x * f.x, v.y * f.y, v.z * f.z};
                        });
}

// The zero vector has length 0; only Normalise must refuse it.
bool vector3f_GetLength(qelVar rval, qelVar args)
{
    const VecArgs a = Args(rval, args, "GetLength");
    vector3f v;
    // The cast makes the value a float, to go with qVarID_float.
    return a.Vec(0, v) && a.c.Answer(qVarID_float, static_cast<float>(vector3f::Length(v)));
}

bool vector3f_Normalise(qelVar rval, qelVar args)
{
    const VecArgs a = Args(rval, args, "Normalise");
    vector3f v;
    if (!a.Vec(0, v))
        return false;
    // The comparison is exact. There is no tolerance, so a vector that is merely very short goes
    // on to Normalise. The test must stay ahead of that call, which divides by the length.
    if (vector3f::LengthSq(v) == 0.0)
        return a.c.Fail("zero-length vector; divide by zero error.");
    return a.c.Answer(qVarID_vector3f, vector3f::Normalise(v));
}

// The product is narrowed to float for the answer; (1, 2, 3) with (4, 5, 6) gives 32.
bool vector3f_ScalarProd(qelVar rval, qelVar args)
{
    return TwoVectors(rval, args, "ScalarProd", qVarID_float,
                      [](const vector3f& v1, const vector3f& v2)
                      { return static_cast<float>(vector3f::ScalarProd(v1, v2)); });
}

// Argument order matters: swapping the two vectors reverses the sign of the result.
bool vector3f_CrossProd(qelVar rval, qelVar args)
{
    return TwoVectors(rval, args, "CrossProd", qVarID_vector3f, vector3f::CrossProd);
}
} // namespace qelwrap
