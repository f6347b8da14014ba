#pragma once
// A material of a scene object. The mesh code fills in colours and images;
// the scene graph needs only its name to find it.
#include <string>

class CtMaterial
{
  public:
    explicit CtMaterial(std::string name) : Name(std::move(name)) {}
    virtual ~CtMaterial() = default;
    std::string Name;
};
