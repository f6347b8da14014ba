#include "sdk/qelBinding.h"

#include <atomic>

#include "platform/MessageBox.h"
#include "sdk/qelSlots.h"

namespace
{
// Every slot name with its binding order.
constexpr const char* kSlotNames[] = {
#define QEL_SDK_SLOT_NAME(family, name) #family "." #name,
    QEL_SDK_BINDING(QEL_SDK_SLOT_NAME)
#undef QEL_SDK_SLOT_NAME
};
static_assert(sizeof(kSlotNames) / sizeof(kSlotNames[0]) == qel_detail::QSLOT_COUNT);
static_assert(qel_detail::QSLOT_COUNT == 153, "interface version 16.01.0 binds 153 names");

// Each slot's type must be the one the shared header gives its name: a name
// the header lacks does not compile.
#define QEL_SDK_SLOT_TYPE_CHECK(family, name)                                                                \
    static_assert(sizeof(qel_##family##_##name##_fn) == sizeof(qelProc));
QEL_SDK_BINDING(QEL_SDK_SLOT_TYPE_CHECK)
#undef QEL_SDK_SLOT_TYPE_CHECK

qelFindFuncProc g_Finder = nullptr;
qelVar g_hID = nullptr;
qelProc g_Slots[qel_detail::QSLOT_COUNT] = {};
std::atomic<qelVar> g_Kept[qel_detail::KEPT_COUNT] = {};

void ErrorBox(const char* text, const char* caption)
{
    platform::MessageBox(text ? text : "", platform::MB_OK | platform::MB_ICONERROR, caption);
}

void ClearBinding()
{
    g_Finder = nullptr;
    g_hID = nullptr;
    for (qelProc& slot : g_Slots)
        slot = nullptr;
    for (std::atomic<qelVar>& kept : g_Kept)
        kept.store(nullptr);
}
} // namespace

namespace qel_detail
{
qelProc GetSlot(SlotId id)
{
    return id >= 0 && id < QSLOT_COUNT ? g_Slots[id] : nullptr;
}

const char* GetSlotName(SlotId id)
{
    return id >= 0 && id < QSLOT_COUNT ? kSlotNames[id] : "";
}

qelVar GetKeptHandle(KeptHandle which)
{
    return g_Kept[which].load();
}

void SetKeptHandle(KeptHandle which, qelVar handle)
{
    g_Kept[which].store(handle);
}
} // namespace qel_detail

qelVar qelGetIDHandle()
{
    return g_hID;
}

qelProc qelGetFuncHandle(const char* name)
{
    if (!g_Finder)
    {
        qelReportError("qelGetFuncHandle error - API not initialised");
        return nullptr;
    }
    qelProc proc = g_Finder(g_hID, name);
    if (!proc)
        qelReportError("qelGetFuncHandle error - Function not found");
    return proc;
}

void qelReportError(const char* text)
{
    auto report = reinterpret_cast<qel_app_ReportError_fn>(g_Slots[qel_detail::QSLOT_app_ReportError]);
    if (report)
        report(g_hID, text ? text : "");
    else
        ErrorBox(text, "Qelmite error");
}

void qelReportError(const std::string& text)
{
    qelReportError(text.c_str());
}

void qelWriteToLog(const char* text)
{
    auto write = reinterpret_cast<qel_app_WriteToLog_fn>(g_Slots[qel_detail::QSLOT_app_WriteToLog]);
    if (write)
        write(g_hID, text ? text : "");
    else
        qelReportError("qelWriteToLog error - function not found");
}

void qelWriteToLog(const std::string& text)
{
    qelWriteToLog(text.c_str());
}

extern "C"
{

    const char* qelGetApiVersion(void)
    {
        return QEL_API_VERSION;
    }

    bool qelInitAPI(qelFindFuncProc Finder, qelVar hID)
    {
        return qelGuard("qelInitAPI", false,
                        [&]
                        {
                            if (!Finder)
                            {
                                ErrorBox("Invalid callback handle", "Qelmite initialisation");
                                return false;
                            }
                            if (!hID)
                            {
                                ErrorBox("Invalid ID handle", "Qelmite initialisation");
                                return false;
                            }
                            // A rebinding starts from nothing: the slots of the old binding must
                            // not report through a host that may be gone.
                            ClearBinding();
                            g_Finder = Finder;
                            g_hID = hID;
                            for (int i = 0; i < qel_detail::QSLOT_COUNT; ++i)
                                g_Slots[i] = qelGetFuncHandle(kSlotNames[i]);
                            return true;
                        });
    }

    void qelUnloadAPI(void)
    {
        ClearBinding();
    }

} // extern "C"
