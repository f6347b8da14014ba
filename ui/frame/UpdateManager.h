#pragma once
// The update notices: channels of messages published by the maker, each one
// small variable file on the web, downloaded through the outside download
// function ("qURL.DownloadFile"), merged by message id into the store under
// "Local.UpdateManager" and counted as read, unread and new. Everything runs
// on the user-interface thread and without windows of its own: the alert and
// the Update Manager dialog are reached through IUpdateNoticeWindows, which
// the program's windows fill in and tests replace.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

class CVar;
class CVarList;

struct UpdateCounts
{
    int Total = 0;
    int Unread = 0;
    int New = 0;
};

// The windows the update manager opens.
class IUpdateNoticeWindows
{
  public:
    virtual ~IUpdateNoticeWindows() = default;
    // The alert that counts down (modeless).
    virtual void ShowAlert() = 0;
    // The Update Manager dialog, modal.
    virtual void RunManagerDialog() = 0;
};

class CUpdateManager
{
  public:
    // Settings keys.
    static constexpr const char* kChannels = "Local.UpdateManager.Channels";
    static constexpr const char* kPeriod = "Local.UpdateManager.UpdatePeriod";
    static constexpr const char* kLastCheck = "Local.UpdateManager.DateOfLastCheck";
    static constexpr const char* kFirstCheck = "Local.UpdateManager.FirstCheckFlag";
    static constexpr int kDefaultPeriod = 14;

    // Makes sure the channel list and the default channel "Alerts" exist and
    // that "Alerts" is not skipped.
    bool InitChannels();
    // The channel list (created when missing); null when it can be neither
    // read nor created.
    CVarList* GetChannels();
    // A channel's list; null when there is none of that name.
    CVarList* GetChannel(const std::string& name);

    // 0 success, -1 when the download function is missing or fails, else the
    // function's (libcurl) result code.
    int DownloadFile(const std::string& url, const std::string& destPath, bool asText);
    // Downloads and merges one channel: 0, -1 on a local failure, else the
    // download's result code.
    int UpdateChannel(const std::string& name);
    // Checks every channel; the number of new messages, or -1 when a
    // connection error broke the check off and nothing is unread.
    int UpdateChannels();
    // The check at start-up; true when the caller shall show the alert.
    bool AutoCheckForUpdates();

    bool AddMessage(const std::string& channel, std::uint32_t id, const CVar& message);
    bool HasMessage(const std::string& channel, std::uint32_t id);
    void SetReadFlag(const std::string& channel, std::uint32_t id);
    bool GetReadFlag(const std::string& channel, std::uint32_t id);
    void SetNewFlag(const std::string& channel, std::uint32_t id);
    bool IsNewMessage(const std::string& channel, std::uint32_t id);
    // Counts one channel and marks messages posted well before this build
    // as read; false when the channel or its message list is missing.
    bool CountChannelMessages(const std::string& channel, UpdateCounts& counts);
    // Sums over every channel (skipped ones too); marks nothing.
    bool CountMessages(UpdateCounts& counts);
    void ShowAlert();

    // Not owned; null: nothing is shown.
    void SetWindows(IUpdateNoticeWindows* windows) { m_Windows = windows; }
    IUpdateNoticeWindows* GetWindows() const { return m_Windows; }
    // The clock that gives today; null: the system's.
    std::function<std::time_t()> Clock;

    // Today as "DD-MM-YYYY" by the clock.
    std::string TodayText() const;

  private:
    std::time_t Now() const;
    IUpdateNoticeWindows* m_Windows = nullptr;
};

// The program's update manager.
CUpdateManager& TheUpdateManager();

// --- Plain decisions ---------------------------------------------------------
// A message id stored as uint (or as a non-negative int); nullopt otherwise.
std::optional<std::uint32_t> UpdateMsg_ReadId(const CVar& message);
// Whole days from one date text to another, both taken at local midnight,
// truncated toward zero; nullopt when either cannot be read or lies outside
// years from 1900, months 1 to 12 and days 1 to 31.
std::optional<long> UpdateMgr_DaysBetween(const std::string& from, const std::string& to);
// The text of the Help menu's item for a number of unread messages (counted
// false: counting failed).
std::string UpdateMgr_MenuText(int unread, bool counted);
// The host of an address: after "://" (or from the start) up to the first '/'.
std::string UpdateMgr_HostOf(const std::string& url);

// The period list of the settings dialog, in list order.
inline constexpr const char* kUpdatePeriodNames[] = {"Never",  "Monthly", "Fortnightly",
                                                     "Weekly", "Daily",   "Each session"};
// The entry a stored period selects, and the period an entry writes.
int UpdatePeriod_ToChoice(int period);
int UpdatePeriod_FromChoice(int choice);

// Labels of the Update Manager dialog.
std::string UpdateMgr_ChannelLabel(const std::string& name, int total, int unread);
std::string UpdateMgr_MessageLabel(const CVarList& message);
std::string UpdateMgr_MessageText(const CVarList& message);
std::string UpdateMgr_ChannelText(const std::string& name, const UpdateCounts& counts);
