/*
 * Keeps the ownership tree of scene objects and the registry that turns opaque handles back into
 * live objects. Construction enters an object in the registry under a fresh id, and destruction
 * removes it before its children and materials are deleted. AddChild and DetachChild keep the
 * child list and the parent pointer in step, and deletion goes through DetachChild. Material
 * lookups by name climb the parent pointers, so a child can use what an ancestor owns. A proxy
 * stores just a handle and resolves it again on every use.
 */
#include "CtObject.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "sdk/qelBinding.h"

namespace
{
// Live objects by id. Ids are never reused, so a handle of a deleted object
// stays unknown for as long as the plug-in is loaded.
struct Registry
{
    std::mutex Lock;
    std::unordered_map<uint64_t, CtObject*> Objects;
    uint64_t Next = 0x7e5a0001;
};

Registry& Objects()
{
    // Built on first use, so an object with static lifetime can register during start-up and still
    // find the registry when it is destroyed.
    static Registry registry;
    return registry;
}
} // namespace

CtObject::CtObject()
{
    Registry& r = Objects();
    std::lock_guard lock(r.Lock);
    m_Id = r.Next++;
    r.Objects.emplace(m_Id, this);
}

CtObject::~CtObject()
{
    {
        // The id goes first, in its own scope: handles to this object are refused while its
        // children are torn down, and the lock is released before their destructors take it, since
        // the mutex is not recursive.
        Registry& r = Objects();
        std::lock_guard lock(r.Lock);
        r.Objects.erase(m_Id);
    }
    DeleteChildren();
    DeleteMaterials();
}

void* CtObject::GetHandle() const
{
    // The pointer is just the id in disguise and must never be dereferenced.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(m_Id));
}

CtObject* CtObject::FromHandle(const void* handle)
{
    if (!handle)
        return nullptr;
    Registry& r = Objects();
    // The lock covers the lookup only; the returned pointer is good until the object is deleted.
    std::lock_guard lock(r.Lock);
    const auto it = r.Objects.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
    return it == r.Objects.end() ? nullptr : it->second;
}

bool CtObject::DoRenderMethod()
{
    return true;
}

bool CtObject::SetParent(CtObject* parent)
{
    if (parent == this)
    {
        qelReportError("CtObject::SetParent error:\r\n - cannot set parent to self");
        return false;
    }
    m_pParent = parent;
    return true;
}

bool CtObject::AddChild(CtObject* object)
{
    if (!object)
        return false;
    // Starting at this object covers both self-insertion and every ancestor in one walk.
    for (const CtObject* p = this; p; p = p->m_pParent)
        if (p == object)
        {
            qelReportError("CtObject::AddChild error:\r\n - an object cannot be its own descendant");
            return false;
        }
    if (object->m_pParent)
    {
        qelReportError("CtObject::AddChild error:\r\n - object already has a parent");
        return false;
    }
    m_Children.push_back(object);
    object->m_pParent = this;
    return true;
}

bool CtObject::GetChild(int index, CtObject** out) const
{
    if (!out || index < 0 || index >= nChildren() || !m_Children[index])
        return false;
    *out = m_Children[index];
    return true;
}

bool CtObject::DeleteChild(int index)
{
    // DetachChild clears the parent pointer and removes the entry before the delete, so the list
    // never holds a dangling child.
    CtObject* child = DetachChild(index);
    if (!child)
        return false;
    delete child;
    return true;
}

CtObject* CtObject::DetachChild(int index)
{
    if (index < 0 || index >= nChildren())
        return nullptr;
    CtObject* child = m_Children[index];
    m_Children.erase(m_Children.begin() + index);
    if (child)
        child->m_pParent = nullptr;
    return child;
}

bool CtObject::DeleteChildren()
{
    // Ends even if an entry is null, because DetachChild erases the slot whatever it holds.
    while (!m_Children.empty())
        DeleteChild(0);
    return true;
}

int CtObject::FindChild(const CtObject* object) const
{
    if (!object)
        return -1;
    for (int i = 0; i < nChildren(); ++i)
        if (m_Children[i] == object)
            return i;
    return -1;
}

int CtObject::NewMaterial(const char* name, CtMaterial** out)
{
    if (!out)
        return -1;
    m_Materials.push_back(new CtMaterial(name ? name : ""));
    *out = m_Materials.back();
    return nMaterials() - 1;
}

bool CtObject::GetMaterial(int index, CtMaterial** out) const
{
    if (!out || index < 0 || index >= nMaterials() || !m_Materials[index])
        return false;
    *out = m_Materials[index];
    return true;
}

bool CtObject::DeleteMaterials()
{
    bool ok = true;
    while (!m_Materials.empty())
    {
        CtMaterial* material = m_Materials.front();
        m_Materials.erase(m_Materials.begin());
        if (!material)
            ok = false;
        delete material;
    }
    return ok;
}

int CtObject::FindMaterial(const char* name, int start) const
{
    // A null name searches for the empty name, matching how NewMaterial stores one.
    const std::string wanted = name ? name : "";
    for (int i = start < 0 ? 0 : start; i < nMaterials(); ++i)
    {
        CtMaterial* material = nullptr;
        if (!GetMaterial(i, &material))
        {
            qelReportError("CtObject::FindMaterial error:\r\n - call to GetMaterial failed");
            return -1;
        }
        if (material->Name == wanted)
            return i;
    }
    return -1;
}

bool CtObject::FindMaterialA(const char* name, CtMaterial** out) const
{
    // The object's own materials win over an ancestor's of the same name. A hit further up returns
    // before anything is reported.
    const int index = FindMaterial(name, 0);
    if (index >= 0 && GetMaterial(index, out))
        return true;
    if (m_pParent && m_pParent->FindMaterialA(name, out))
        return true;
    qelReportError(std::string("CtObject::FindMaterialA error:\r\n - cannot find material '") + (name ? name : "") +
                   "'");
    return false;
}

bool CtProxy::SetRenderObject(CtObject* object)
{
    m_hRenderObject = object ? object->GetHandle() : nullptr;
    return true;
}

CtObject* CtProxy::GetRenderObject() const
{
    // Null once the target is deleted, so callers have to test the result each time.
    return CtObject::FromHandle(m_hRenderObject);
}
