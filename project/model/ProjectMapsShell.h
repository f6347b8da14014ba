#pragma once
// The maps' shell as the project answers it: the open project's compactor
// state, folder and CPU throttle, the progress of its calculation (or a
// progress box of the host when none runs), its thread manager's workers,
// and the tile formats of the format lists. Tests that work on a project's
// maps install this one.
#include <functional>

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
    [[nodiscard]] bool RunPieces(int count, const std::function<bool(int piece)>& piece) override;
    // Through the project's shell to the main window.
    void EnsureRamChartShown() override;
};

// Runs piece(0) .. piece(count - 1) on the thread manager's workers (as many
// as its settings allow), handed out in that order: the maps' passes through
// the shell above and the calculations' own pieces. Pieces not started when
// one returns false are skipped. True when every piece returned true and the
// manager ran them all; a count of 0 is true at once.
[[nodiscard]] bool Project_RunPiecesOnWorkers(int count, const std::function<bool(int piece)>& piece);
