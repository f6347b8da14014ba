#pragma once
// The one application object: the resource lists of the settings tree, the
// plug-in manager, sessions, the mailslot and the restart; the program's
// layers above the plug-in host reach it through theApp(). The windows
// belong to the program (ui/program/ProgramObjects.h), the open project and
// the script engine to the project layer. The settings tree, the program
// state (folders, version, life) and the event log lie below it, so that the
// lower layers never need this object.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CVarList;

class CExtManager;

class CM4TRApp
{
  public:
    CM4TRApp();
    ~CM4TRApp();
    CM4TRApp(const CM4TRApp&) = delete;
    CM4TRApp& operator=(const CM4TRApp&) = delete;

    // --- Version (kept in the program state) -------------------------------
    // Keeps the low byte of each of the four file-version parts.
    void SetVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t kind, std::uint16_t build);
    // Reads the version record of the program file into the version fields
    // and BuildDate. On failure errorText is the text start-up shows.
    [[nodiscard]] bool ReadVersionBlock(const std::string& programFile, std::string& errorText);

    // --- Closing from inside (app/AppShutdown.cpp) ---------------------------
    // Both only ask the main window to close; any thread may call them.
    void ForceShutdown();
    // Arms a restart of the program (with "/restart", and the file when one
    // is given) that shutdown performs.
    void ForceRestart(const char* filePath);
    // Disarms a requested restart: the main window refused to close.
    void CancelRestart();
    // The about box, modal (the program installs the window).
    void OnAppAbout();

    // --- Sessions (app/Sessions.cpp) -----------------------------------------
    // This session's id; takes one from TempDir/sid.dat first when none is held.
    std::int32_t GetSID();
    // TempDir, or with perSession the session's own sub-folder; created when
    // missing.
    std::string& GetTempDir(std::string& out, bool perSession);
    // Removes SID from the session file.
    void ReleaseSID();

    // --- Mailslot between sessions (app/MailslotProtocol.cpp) ----------------
    // Result codes: 0 success, -1 bad arguments, -2 target mailslot cannot be
    // opened, -3 message cannot be written, -4 read failed, -5 no mailslot of
    // our own, -6 mailslot information not available, -7 no reply in time,
    // -8 no message waiting, -9 malformed message or forged sender.
    std::int32_t PostToMailslot(std::uint32_t targetProcessId, const std::string& payload);
    std::int32_t CheckMailslot(std::int32_t& senderProcessId, std::string& payload);
    bool DispatchMailslotMessage(std::int32_t senderProcessId, const std::string& payload);
    std::int32_t ProcessMailslot();
    std::int32_t PostToMailslotAndWaitForReply(std::uint32_t targetProcessId, const std::string& payload,
                                               std::string& reply, std::int32_t timeoutMs);
    // True when this start-up may go on. Other sessions are the processes of
    // this program file and user whose mailslot can be reached: only those
    // can be asked, and no other is offered for ending.
    [[nodiscard]] bool CheckOtherSessions();
    // The check over a given list of other sessions (process ids).
    [[nodiscard]] bool CheckOtherSessionsAmong(const std::vector<std::uint32_t>& sessions);

    // --- Fields ------------------------------------------------------------

    std::uint32_t ProcessID = 0;
    std::uint32_t StartTick = 0;

    std::string UserName;

    // Owned; created by start-up and deleted by shutdown.
    CExtManager* ExtManager = nullptr;

    CVarList* ClimateList = nullptr;  // item "Climates" of the settings tree
    CVarList* MaterialList = nullptr; // item "Materials"
    CVarList* VegTypeList = nullptr;  // item "Vegetation"

    bool RestartOnExit = false;
    std::string RestartCmdLine;
    // What shutdown starts: the program file and its arguments, passed as
    // they stand (never through a shell). RestartCmdLine is their text form.
    std::vector<std::string> RestartArgv;
    // Set when this session created its own temporary sub-folder; only such
    // a folder is deleted at exit.
    bool SessionDirCreated = false;

    int MailslotHandle = -1; // this session's mailslot; -1 when closed
    // The folder of the mailslots of this session and those it talks to;
    // empty for the user's own folder, where every session of the user meets
    // (platform::GetMailslotDir).
    std::string MailslotDir;
};

// The one application object: constructed on first use, alive until the
// process ends.
CM4TRApp& theApp();
