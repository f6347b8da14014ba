#pragma once
// A mesh object. Reading mesh files needs a mesh reader plug-in; until one is
// present a load fails with its report and the mesh stays empty (it draws
// nothing), which switches the cursor mesh off.
#include <string>

#include "CtObject.h"

class CtMesh : public CtObject
{
  public:
    bool LoadMesh(const char* fileName);
    int nVerts() const { return 0; }
};
