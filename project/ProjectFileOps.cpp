// The project as the mip-maps see it.
#include <memory>

#include "app/ProjectAccess.h"
#include "maps/CMapWrap.h"
#include "maps/MipMaps.h"
#include "project/CMapGroup.h"
#include "project/ProjectSeams.h"

namespace
{
// Looks the project up again on each call, so the host keeps no pointer that could outlive the
// project. Null when GetMapGroup fails.
CMapGroup* Project()
{
    CMapGroup* pGroup = nullptr;
    return GetMapGroup(&pGroup) ? pGroup : nullptr;
}

class MipMapHost final : public IMipMapHost
{
public:
    bool HasProject() override { return Project() != nullptr; }
    std::string GetProjectFolder() override
    {
        CMapGroup* pGroup = Project();
        return pGroup ? pGroup->GetProjectFolder() : std::string();
    }
    void GetThrottle(int& sleepMs, int& step) override
    {
        // Both outputs are written on either path, so callers need not preset them: without a
        // project the sleep is 0 and the step 1.
        CMapGroup* pGroup = Project();
        sleepMs = pGroup ? pGroup->ThrottleSleep.load() : 0;
        step = pGroup ? pGroup->ThrottleStep.load() : 1;
    }
    void StartProgress(const std::string& title, const std::string& stage) override
    {
        if (CMapGroup* pGroup = Project())
        {
            pGroup->StartCalcProgress(title.c_str(), true, true);
            pGroup->AddCalcStage(stage.c_str());
        }
    }
    bool SetProgress(int64_t count, int64_t total) override
    {
        CMapGroup* pGroup = Project();
        // True without a project, otherwise the project's own answer. Negative counts become 0
        // first, because casting -1 to uint64_t would give 18446744073709551615.
        return !pGroup || pGroup->SetCalcProgress(static_cast<uint64_t>(count < 0 ? 0 : count),
                                                  static_cast<uint64_t>(total < 0 ? 0 : total));
    }
    void EndProgress(const std::string& nextTitle) override
    {
        if (CMapGroup* pGroup = Project())
        {
            pGroup->AdvanceCalcStage();
            pGroup->SetCalcTitle(nextTitle.c_str());
            pGroup->ResetProgressWindow();
        }
    }
};

// Holds no state and has static storage, so the pointer handed to mxMip_SetHost stays valid after
// registration returns.
MipMapHost g_MipHost;
} // namespace

bool ProjectFiles_Register()
{
    mxMip_SetHost(&g_MipHost);
    return true;
}
