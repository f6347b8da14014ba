#include "sdk/qelBinding.h"

#include <array>
#include <atomic>
#include <initializer_list>

#include "platform/MessageBox.h"
#include "sdk/qelSlots.h"

namespace
{
// True when the binding positions among the slots (QEL_NO_SDK_SLOT left
// out) are exactly 0 .. N - 1, each once, so that the names below fill every
// slot and binding never skips one.
consteval bool SlotsAreDense(std::initializer_list<int> slots)
{
    int n = 0;
    for (int s : slots)
        n += s >= 0 ? 1 : 0;
    for (int s : slots)
    {
        int same = 0;
        for (int t : slots)
            same += t == s ? 1 : 0;
        if (s >= 0 && (s >= n || same != 1))
            return false;
    }
    return true;
}
static_assert(SlotsAreDense({1, QEL_NO_SDK_SLOT, 0, 2}) && !SlotsAreDense({0, 2}) &&
              !SlotsAreDense({1, 0, 1}));
#define QEL_SDK_SLOT_OF(family, name, slot) slot,
static_assert(SlotsAreDense({QEL_RAW_FUNCTIONS(QEL_SDK_SLOT_OF)}),
              "the SDK slots of QEL_RAW_FUNCTIONS must be 0 .. N - 1 without a gap or a repeat");
#undef QEL_SDK_SLOT_OF
static_assert(qel_detail::QSLOT_COUNT == 153, "interface version 16.01.0 binds 153 names");

// Every slot name in binding order.
consteval std::array<const char*, qel_detail::QSLOT_COUNT> SlotNames()
{
    std::array<const char*, qel_detail::QSLOT_COUNT> names{};
#define QEL_SDK_SLOT_NAME(family, name, slot)                                                                \
    if ((slot) >= 0)                                                                                         \
        names[slot] = #family "." #name;
    QEL_RAW_FUNCTIONS(QEL_SDK_SLOT_NAME)
#undef QEL_SDK_SLOT_NAME
    return names;
}
constexpr std::array<const char*, qel_detail::QSLOT_COUNT> kSlotNames = SlotNames();

// Each slot is kept as a qelProc and cast back to its type from the shared
// header, which must be a function pointer of the same size.
#define QEL_SDK_SLOT_TYPE_CHECK(family, name, slot)                                                          \
    static_assert(sizeof(qel_##family##_##name##_fn) == sizeof(qelProc));
QEL_RAW_FUNCTIONS(QEL_SDK_SLOT_TYPE_CHECK)
#undef QEL_SDK_SLOT_TYPE_CHECK

qelFindFuncProc g_Finder = nullptr;
qelVar g_hID = nullptr;
qelProc g_Slots[qel_detail::QSLOT_COUNT] = {};
std::atomic<qelVar> g_Kept[qel_detail::KEPT_COUNT] = {};

void ErrorBox(const char* text, const char* caption)
{
    platform::MessageBox(text ? text : "", platform::MB_OK | platform::MB_ICONERROR, caption);
}

// At most a few parts of the library register; a fixed table needs no
// allocation that could outlive the library.
constexpr int kMaxUnloadHooks = 8;
void (*g_UnloadHooks[kMaxUnloadHooks])() = {};
int g_nUnloadHooks = 0;

void RunUnloadHooks()
{
    while (g_nUnloadHooks > 0)
    {
        void (*release)() = g_UnloadHooks[--g_nUnloadHooks];
        g_UnloadHooks[g_nUnloadHooks] = nullptr;
        qelGuard("qelUnloadAPI", false,
                 [&]
                 {
                     release();
                     return true;
                 });
    }
}

// The start that is running on this thread, while qelInitPlugin runs: the
// first name the host refused it, empty while none was.
struct StartState
{
    std::string Refused;
};
thread_local StartState* t_pStart = nullptr;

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

bool RunStart(const char* plugin, bool (*start)()) noexcept
{
    return qelGuard("qelInitPlugin", false,
                    [&]
                    {
                        const std::string caller = std::string(plugin) + "::qelInitPlugin";
                        StartState state;
                        t_pStart = &state;
                        const bool started = qelGuard(caller.c_str(), false, start);
                        t_pStart = nullptr;
                        if (state.Refused.empty())
                            return started;
                        return qelReportFailure(caller, "the host refused to register the function '" +
                                                            state.Refused + "'");
                    });
}

bool StartMayRegister()
{
    return !t_pStart || t_pStart->Refused.empty();
}

void NoteRefusedRegistration(const char* name)
{
    if (t_pStart && t_pStart->Refused.empty())
        t_pStart->Refused = name && *name ? name : "(no name)";
}

void AtUnload(void (*release)())
{
    for (int i = 0; i < g_nUnloadHooks; ++i)
        if (g_UnloadHooks[i] == release)
            return;
    if (g_nUnloadHooks < kMaxUnloadHooks)
        g_UnloadHooks[g_nUnloadHooks++] = release;
    else
        qelReportError("qelUnloadAPI error:\r\n - too many release functions");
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

namespace
{
// Passes the text to the host function in the slot; without one, fallback
// runs instead.
template <typename Fn, typename Fallback> void TextToHost(int slot, const char* text, Fallback&& fallback)
{
    auto fn = reinterpret_cast<Fn>(g_Slots[slot]);
    if (fn)
        fn(g_hID, text ? text : "");
    else
        fallback();
}
} // namespace

void qelReportError(const char* text)
{
    TextToHost<qel_app_ReportError_fn>(qel_detail::QSLOT_app_ReportError, text,
                                       [&] { ErrorBox(text, "Qelmite error"); });
}

void qelReportError(const std::string& text)
{
    qelReportError(text.c_str());
}

namespace
{
// The one form of a failure report: the caller, then the reason below it.
std::string FailureText(std::string_view caller, std::string_view reason)
{
    std::string text(caller);
    text += " error:\r\n - ";
    text += reason;
    return text;
}
} // namespace

bool qelReportFailure(std::string_view caller, std::string_view reason)
{
    return qelReportFailureText(FailureText(caller, reason));
}

bool qelReportFailureF(std::string_view caller, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string reason = qelFormatList(format, args);
    va_end(args);
    return qelReportFailure(caller, reason);
}

bool qelReportFailureText(const std::string& text)
{
    qelReportError(text);
    return false;
}

void qelLogFailure(std::string_view caller, std::string_view reason)
{
    qelWriteToLog(FailureText(caller, reason));
}

void qelWriteToLog(const char* text)
{
    TextToHost<qel_app_WriteToLog_fn>(qel_detail::QSLOT_app_WriteToLog, text,
                                      [] { qelReportError("qelWriteToLog error - function not found"); });
}

void qelWriteToLog(const std::string& text)
{
    qelWriteToLog(text.c_str());
}

extern "C"
{

    // Weak, so that a plug-in written for an older interface version declares
    // that version with a qelGetApiVersion of its own; the binding below does
    // not depend on it, since every function is looked up by name.
    __attribute__((weak)) const char* qelGetApiVersion(void)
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
        // Host objects the library keeps are deleted while the host can
        // still be reached.
        RunUnloadHooks();
        ClearBinding();
    }

} // extern "C"
