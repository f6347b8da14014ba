#pragma once
// Opaque handles for objects that cross a C boundary (plug-ins). A handle is
// never an address: it is a slot number with the slot's generation and the
// object's kind, so a handle of an object that was destroyed, a handle of
// another kind or a made-up value resolves to nothing instead of to freed or
// foreign memory.
//
// An object owns one std::atomic<uint64_t> where its handle is kept: the
// handle is issued when the object is first handed out and released when the
// object is destroyed (Handle_Release from its destructor). A released slot's
// generation moves on, so an old handle never names a later object.
//
// Lookups take no lock and may run on any thread while objects are issued and
// released on others. What a caller does with an object that another thread
// destroys after the lookup is the caller's concern, as with any pointer.
#include <atomic>
#include <cstdint>

namespace m4tr
{
enum class HandleKind : uint8_t
{
    Var = 1,
    Tile = 2,
};

// The object's handle, issued into slotOfObject on first use; 0 for a null
// object or when the table is full (a handle that no lookup resolves).
uint64_t Handle_Issue(void* object, HandleKind kind, std::atomic<uint64_t>& slotOfObject);

// The object of a live handle of that kind, else null (0, unknown, stale,
// another kind).
void* Handle_Find(uint64_t handle, HandleKind kind) noexcept;

// Drops the object's handle, if it has one. Called when the object dies.
void Handle_Release(std::atomic<uint64_t>& slotOfObject) noexcept;
} // namespace m4tr
