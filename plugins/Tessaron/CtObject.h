#pragma once
// The scene graph: every object the renderer draws is a CtObject with a
// transform, a colour, blend and lighting switches, owned children and owned
// materials. RenderObject draws the object's own geometry (DoRenderMethod, the
// hook subclasses override) and then its children inside its transform.
//
// Render hooks for subclasses:
//  - DoRenderMethod draws the geometry in the object's local frame, with the
//    pivot already subtracted and the colour, blending and lighting set; it
//    runs with the window's OpenGL context current and returns false on
//    failure (the traversal reports it and stops).
//  - RenderObject itself may be overridden by an object that is drawn outside
//    the traversal (the HUD).
//
// Objects are reached from scripts and other plug-ins through opaque ids
// (GetHandle, FromHandle): a handle is checked against the registry of live
// objects, so a deleted object's handle is refused instead of followed.
// Objects are used on the user-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CtMaterial.h"
#include "TessaronMath.h"

class CtObject
{
  public:
    CtObject();
    virtual ~CtObject();
    CtObject(const CtObject&) = delete;
    CtObject& operator=(const CtObject&) = delete;

    virtual bool DoRenderMethod();
    virtual bool RenderObject();

    bool SetParent(CtObject* parent);
    CtObject* GetParent() const { return m_pParent; }
    // Takes ownership. Refuses null, the object itself and its ancestors
    // (a cycle would own itself) and an object that already has a parent.
    bool AddChild(CtObject* object);
    int nChildren() const { return static_cast<int>(m_Children.size()); }
    bool GetChild(int index, CtObject** out) const;
    bool DeleteChild(int index);
    bool DeleteChildren();
    int FindChild(const CtObject* object) const;
    // Removes the child from the list without deleting it; the caller owns it.
    CtObject* DetachChild(int index);

    int nMaterials() const { return static_cast<int>(m_Materials.size()); }
    int NewMaterial(const char* name, CtMaterial** out);
    bool GetMaterial(int index, CtMaterial** out) const;
    bool DeleteMaterials();
    int FindMaterial(const char* name, int start) const;
    bool FindMaterialA(const char* name, CtMaterial** out) const;

    // The object's opaque handle for scripts, and the live object of a handle
    // (null for an unknown or stale one).
    void* GetHandle() const;
    static CtObject* FromHandle(const void* handle);

    // Transform: translate by Position, rotate, scale, then subtract Pivot.
    tessaron::Vec3d Position;
    tessaron::Mat3d Rotation;
    float Scale[3] = {1.0f, 1.0f, 1.0f};
    tessaron::Vec3d Pivot;
    bool Visible = true;
    bool ShowAxes = false;
    float Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int LightingMode = 0; // -1 off, 1 on, 0 unchanged
    int BlendMode = 0;    // -1 off with depth writes, 1 on without, 0 unchanged
    int BlendSrc = 0x0302; // GL_SRC_ALPHA
    int BlendDst = 0x0303; // GL_ONE_MINUS_SRC_ALPHA

  private:
    CtObject* m_pParent = nullptr;
    std::vector<CtObject*> m_Children;
    std::vector<CtMaterial*> m_Materials;
    uint64_t m_Id = 0;
};

// Draws another object's geometry at its own place, so one mesh is shown
// many times without a copy. The render object is not owned and is followed
// through its handle, so a deleted one draws nothing.
class CtProxy : public CtObject
{
  public:
    bool SetRenderObject(CtObject* object);
    CtObject* GetRenderObject() const;
    bool DoRenderMethod() override;

  private:
    void* m_hRenderObject = nullptr;
};
