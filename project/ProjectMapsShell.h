#pragma once
// The maps' shell as the project answers it: the open project's compactor
// state, folder and CPU throttle, the progress of its calculation (or a
// progress box of the host when none runs), and the tile formats of the
// format lists. Tests that work on a project's maps install this one.
#include "host/HostMapsShell.h"

class CProjectMapsShell : public CHostMapsShell
{
public:
    [[nodiscard]] bool GetCompactorState(int& state) override;
    bool HasProject() override;
    std::string GetProjectFolder() override;
    void GetThrottle(int& sleepMs, int& step) override;
    bool IsCalcRunning() override;
    void BeginCalcStage(const std::string& text) override;
    [[nodiscard]] bool SetCalcProgress(int64_t count, int64_t total) override;
    void EndCalcStage() override;
    void StartProgress(const std::string& title, const std::string& stage) override;
    void EndProgress(const std::string& nextTitle) override;
    std::unique_ptr<IMapProgressBox> OpenProgressBox(const std::string& text, int64_t maximum,
                                                     unsigned style) override;
};
