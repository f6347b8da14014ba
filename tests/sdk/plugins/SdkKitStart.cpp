// A plug-in that starts through the SDK's kit, its start chosen when it is
// built (KIT_START): 0 registers a function and succeeds, 1 answers false,
// 2 throws a standard exception, 3 throws something else, 4 is refused its
// second registration and answers true all the same.
#include <stdexcept>

#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool AnswerBody()
{
    return true;
}

bool Start()
{
    if (!qfunc_Load("SdkKitStart.Answer", "Answer", qVarID_void, nullptr))
        return false;
#if KIT_START == 1
    return false;
#elif KIT_START == 2
    throw std::runtime_error("the start failed half-way");
#elif KIT_START == 3
    throw 42;
#elif KIT_START == 4
    (void)qfunc_Load("SdkKitStart.Answer", "Answer", qVarID_void, nullptr);
    return true;
#else
    return true;
#endif
}
} // namespace

extern "C"
{
    QEL_GUARDED_INIT(SdkKitStart, Start())
    QEL_GUARDED_ENTRY(SdkKitStart, Answer, AnswerBody())
} // extern "C"
