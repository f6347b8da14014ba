#pragma once
// Mesh properties that every decimated mesh keeps, read from host buffers:
// no face with two equal indices, every vertex used, every face
// counter-clockwise seen from +z, and no crack (every edge inside the
// covered rectangle shared by exactly two faces, in opposite directions).
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sdk/qelSDK.h"

namespace deci_test
{
inline std::vector<qel::vector3f> Vec3s(qelVar hBuf)
{
    std::vector<qel::vector3f> out(size_t(qbuffer_nItems(hBuf)));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(qbuffer_GetValue(hBuf, int32_t(i), &out[i]));
    return out;
}

inline std::vector<int32_t> Ints(qelVar hBuf)
{
    std::vector<int32_t> out(size_t(qbuffer_nItems(hBuf)));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(qbuffer_GetValue(hBuf, int32_t(i), &out[i]));
    return out;
}

// An empty text when the mesh keeps every property; else the first broken
// one. maxX and maxY bound the covered rectangle in world units.
inline std::string MeshFault(const std::vector<qel::vector3f>& v, const std::vector<int32_t>& idx, float maxX,
                             float maxY)
{
    if (idx.size() % 3)
        return "index count not a multiple of three";
    std::vector<int> uses(v.size(), 0);
    std::map<std::pair<int, int>, int> directed;
    for (size_t f = 0; f < idx.size(); f += 3)
    {
        const int a = idx[f], b = idx[f + 1], c = idx[f + 2];
        for (int k : {a, b, c})
            if (k < 0 || size_t(k) >= v.size())
                return "index out of range at face " + std::to_string(f / 3);
        if (a == b || b == c || a == c)
            return "two equal indices in face " + std::to_string(f / 3);
        const double cz =
            double(v[b].x - v[a].x) * (v[c].y - v[a].y) - double(v[b].y - v[a].y) * (v[c].x - v[a].x);
        if (cz <= 0.0)
            return "face " + std::to_string(f / 3) + " is not counter-clockwise from +z";
        for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
            if (++directed[{p, q}] > 1)
                return "edge used twice in one direction";
        ++uses[size_t(a)], ++uses[size_t(b)], ++uses[size_t(c)];
    }
    for (size_t i = 0; i < uses.size(); ++i)
        if (!uses[i])
            return "vertex " + std::to_string(i) + " is not used";
    auto onBorder = [&](const qel::vector3f& p, const qel::vector3f& q)
    {
        return (p.x == 0 && q.x == 0) || (p.y == 0 && q.y == 0) || (p.x == maxX && q.x == maxX) ||
               (p.y == maxY && q.y == maxY);
    };
    for (const auto& [edge, n] : directed)
    {
        if (directed.count({edge.second, edge.first}))
            continue;
        if (!onBorder(v[size_t(edge.first)], v[size_t(edge.second)]))
            return "crack: edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) +
                   " inside the map has one face";
    }
    return {};
}
} // namespace deci_test
