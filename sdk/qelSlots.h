#pragma once
// Internal to the library: the host functions it binds at qelInitAPI and
// access to their slots. Which functions, and in which order, is the Slot
// column of QEL_RAW_FUNCTIONS in host/qel_api.h, the one list of them.
#include "host/qel_api.h"

namespace qel_detail
{
// The slot of each raw function is its binding position; a function the
// library does not bind has QEL_NO_SDK_SLOT and no wrapper.
enum SlotId : int
{
#define QEL_SDK_SLOT_ID(family, name, slot) QSLOT_##family##_##name = slot,
    QEL_RAW_FUNCTIONS(QEL_SDK_SLOT_ID)
#undef QEL_SDK_SLOT_ID
};

// The number of functions the library binds.
inline constexpr int QSLOT_COUNT = 0
#define QEL_SDK_SLOT_COUNT(family, name, slot) +((slot) >= 0 ? 1 : 0)
    QEL_RAW_FUNCTIONS(QEL_SDK_SLOT_COUNT)
#undef QEL_SDK_SLOT_COUNT
    ;

// The bound host function of a slot, or null.
qelProc GetSlot(SlotId id);
// The dotted name of a slot ("map.GetPixel").
const char* GetSlotName(SlotId id);

// Handles the library keeps in module-global state between calls. They are
// forgotten at qelUnloadAPI, since the host variables behind them may be gone
// by the next binding.
enum KeptHandle : int
{
    KEPT_RunScript2,
    KEPT_COUNT
};
qelVar GetKeptHandle(KeptHandle which);
void SetKeptHandle(KeptHandle which, qelVar handle);
} // namespace qel_detail
