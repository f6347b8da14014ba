/*
 * Fetches message channels from their URLs, merges the messages into the settings tree and counts
 * which are new or unread. AutoCheckForUpdates decides from the stored period and the date of the
 * last check whether to run UpdateChannels, which passes one channel after another to
 * UpdateChannel for download, parsing, merging and sorting. The read and new flags are kept apart
 * from the messages, in the same tree, under keys made of channel name and message id.
 * InitChannels has to run before a check for the Alerts channel to be present. Windows are reached
 * through m_Windows, and nothing is shown there while it is null.
 */
#include "ui/frame/UpdateManager.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/CM4TRApp.h"
#include "app/LocalSettings.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "host/CProgressBox.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"

namespace
{
// The maker's alerts file; the host is ours.
constexpr const char* kDefaultAlertsUrl = "https://m4tr.example.org/M4TR/downloads/updates/alerts.xml";

// The id is written as a signed number, so 4294967295 becomes "-1". Setting and reading a flag
// both build their key here and so agree; a change of the form would orphan the flags already
// stored.
std::string FlagKey(const char* branch, const std::string& channel, std::uint32_t id)
{
    return std::string(branch) + "." + channel + "." + std::to_string(static_cast<std::int32_t>(id));
}

// A channel name becomes a file name: nothing that leaves the folder.
bool IsSafeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Only looks, and creates nothing: a channel that has never received a message list gives null.
// AddMessage and UpdateChannel create the list themselves.
CVarList* MessageListOf(CVarList& channel)
{
    CVar* pList = nullptr;
    return channel.GetItemA("ChannelData.MessageList", &pList) && pList ? pList->GetList() : nullptr;
}

// The type is checked before the value is read, so a missing field and one of another type both
// give the fallback. A string that is present but empty is returned as it is.
std::string StringField(const CVarList& message, const char* name, const char* fallback)
{
    std::string value;
    if (message.GetItemTypeA(name) == VarID_string && message.GetItemValueA(name, VarID_string, &value))
        return value;
    return fallback;
}

// A date text as local midnight; nullopt when unreadable or out of range.
std::optional<std::time_t> MidnightOf(const std::string& text)
{
    int year = 0, month = 0, day = 0;
    if (text.empty() || !ParseDateStr(text, year, month, day))
        return std::nullopt;
    // The day is held against 31 whatever the month; mktime carries a surplus over, so 30 February
    // 2023 becomes 2 March.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1; // the system decides daylight saving
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return t;
}

// A missing period, or one of another type, is replaced in the tree by the default, so later
// readers find an integer there. A negative period means that no automatic check is made.
int ReadPeriod()
{
    int period = CUpdateManager::kDefaultPeriod;
    if (SettingsTree().GetItemTypeA(CUpdateManager::kPeriod) != VarID_int ||
        !GetAppValue(CUpdateManager::kPeriod, VarID_int, &period))
    {
        // Set again because the failed read may have touched it. The old item is deleted first so
        // that a value of another type does not stand in the way.
        period = CUpdateManager::kDefaultPeriod;
        SettingsTree().DeleteItemA(CUpdateManager::kPeriod);
        SetAppValue(CUpdateManager::kPeriod, VarID_int, &period);
    }
    return period;
}

void WritePeriod(int period)
{
    SetAppValue(CUpdateManager::kPeriod, VarID_int, &period);
}

// A failed download that ends the whole check, by libcurl's code, says why
// and answers true; any other failure only skips its channel.
bool ReportStoppedDownload(int code, const std::string& prefix, const std::string& host,
                           const std::string& url)
{
    // These codes go to ReportError as program errors. The codes in the switch below concern the
    // user's connection and are shown as a notification instead.
    static const std::pair<int, const char*> kReported[] = {
        {2, "cannot initialise libcurl"},     {23, "CURLE_WRITE_ERROR encountered"},
        {26, "CURLE_READ_ERROR encountered"}, {27, "CURLE_OUT_OF_MEMORY encountered"},
        {55, "CURLE_SEND_ERROR encountered"}, {56, "CURLE_RECV_ERROR encountered"},
    };
    for (const auto& [reported, text] : kReported)
        if (code == reported)
        {
            ReportError(prefix + text);
            return true;
        }
    std::string notice;
    switch (code)
    {
    case 5:
        notice = "Internet connection error:\r\nCannot resolve network proxy.";
        break;
    case 6:
        notice = "Internet connection error:\r\nCannot resolve address for hostname '" + host +
                 "'.\r\n\r\nPlease check your internet connection and/or DNS server settings.";
        break;
    case 7:
        notice = "Cannot connect to server '" + host + "'.";
        break;
    case 28:
        notice = "Network timeout encountered when downloading '" + url + "'.";
        break;
    default:
        // UpdateChannel's own -1 also ends up here, so a channel with a bad file or no usable URL
        // does not stop the ones after it.
        return false;
    }
    ShowNotification(notice, platform::MB_ICONERROR);
    return true;
}
} // namespace

CUpdateManager& TheUpdateManager()
{
    static CUpdateManager manager;
    return manager;
}

// --- Plain decisions -----------------------------------------------------------

std::optional<std::uint32_t> UpdateMsg_ReadId(const CVar& message)
{
    const CVarList* list = message.GetList();
    if (!list)
        return std::nullopt;
    // Both integer types are accepted, but a negative signed value counts as no id. Ids above
    // 2147483647 therefore have to be stored as unsigned.
    const VarID type = list->GetItemTypeA("ID");
    if (type == VarID_uint)
    {
        std::uint32_t id = 0;
        if (list->GetItemValueA("ID", VarID_uint, &id))
            return id;
    }
    else if (type == VarID_int)
    {
        std::int32_t id = 0;
        if (list->GetItemValueA("ID", VarID_int, &id) && id >= 0)
            return static_cast<std::uint32_t>(id);
    }
    return std::nullopt;
}

// Both dates are taken as local midnights, so the time of day plays no part. The result is
// negative when the second date is the earlier one, and there is none when either date cannot be
// read.
std::optional<long> UpdateMgr_DaysBetween(const std::string& from, const std::string& to)
{
    const auto a = MidnightOf(from);
    const auto b = MidnightOf(to);
    if (!a || !b)
        return std::nullopt;
    return static_cast<long>(std::difftime(*b, *a) / 86400.0); // truncated toward zero
}

// When the count failed, the number in unread means nothing and the plain command text is used, as
// it is for zero.
std::string UpdateMgr_MenuText(int unread, bool counted)
{
    if (!counted || unread < 1)
        return "Check for updates...";
    if (unread == 1)
        return "An update / alert is available!";
    return std::to_string(unread) + " updates / alerts are available!";
}

// Used for messages to the user, not for connecting. A text without "://" is taken from its start,
// and a port stays part of the result.
std::string UpdateMgr_HostOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    // Without a slash, find gives npos and substr then takes the whole rest.
    return rest.substr(0, rest.find('/'));
}

// Periods between the offered ones fall into the next longer choice, so the tests must run from
// short to long. A period of 10 shows as choice 2, and UpdatePeriod_FromChoice turns that into 14.
int UpdatePeriod_ToChoice(int period)
{
    if (period < 0)
        return 0; // Never
    if (period == 0)
        return 5; // Each session
    if (period == 1)
        return 4; // Daily
    if (period <= 7)
        return 3; // Weekly
    if (period <= 14)
        return 2; // Fortnightly
    return 1;     // Monthly
}

// The counterpart of UpdatePeriod_ToChoice: the periods -1, 0, 1, 7, 14 and 30 survive the way
// there and back unchanged. The numbers are positions in the list of choices, so both functions
// must change together.
int UpdatePeriod_FromChoice(int choice)
{
    switch (choice)
    {
    case 0:
        return -1;
    case 1:
        return 30;
    case 2:
        return 14;
    case 4:
        return 1;
    case 5:
        return 0;
    default: // Weekly, or nothing chosen
        return 7;
    }
}

// An empty channel says so whatever the unread count is; otherwise three unread messages give
// "Alerts (3 unread)", and none gives the bare name.
std::string UpdateMgr_ChannelLabel(const std::string& name, int total, int unread)
{
    if (total == 0)
        return name + " (no items)";
    if (unread > 0)
        return name + " (" + std::to_string(unread) + " unread)";
    return name;
}

std::string UpdateMgr_MessageLabel(const CVarList& message)
{
    return StringField(message, "Date", "[no date]") + " - " + StringField(message, "Title", "[no title]");
}

// A missing title or date is named as missing, while a missing body leaves the text ending after
// the blank line.
std::string UpdateMgr_MessageText(const CVarList& message)
{
    return "Title: " + StringField(message, "Title", "[no title]") +
           "\r\nDate: " + StringField(message, "Date", "[no date]") + "\r\n\r\n" +
           StringField(message, "Message", "");
}

// The total is given even when it is zero, the unread part only when there is one: "Messages: 5 (2
// unread)".
std::string UpdateMgr_ChannelText(const std::string& name, const UpdateCounts& counts)
{
    std::string text = "Channel: '" + name + "'\r\nMessages: " + std::to_string(counts.Total);
    if (counts.Unread > 0)
        text += " (" + std::to_string(counts.Unread) + " unread)";
    return text;
}

// --- The manager -------------------------------------------------------------------

std::time_t CUpdateManager::Now() const
{
    // A Clock that is set replaces the system time for TodayText, and through it for both the test
    // whether a check is due and the date saved after one.
    return Clock ? Clock() : std::time(nullptr);
}

std::string CUpdateManager::TodayText() const
{
    const std::time_t now = Now();
    std::tm tm{};
    // The local day is needed here because MidnightOf reads dates as local midnights too.
    localtime_r(&now, &tm);
    char text[48];
    // Day, month and year, as in 05-03-2024. This text is saved as the date of the last check and
    // read back by UpdateMgr_DaysBetween, so the form must stay one that ParseDateStr understands.
    std::snprintf(text, sizeof(text), "%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return text;
}

// The list is created when missing, so null means a failure and not that there are no channels. It
// belongs to the settings tree; callers must not free it.
CVarList* CUpdateManager::GetChannels()
{
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kChannels, &pData) || !pData)
        return nullptr;
    return static_cast<CVarList*>(pData);
}

// Unlike GetChannels this creates nothing. An empty name, an unknown one and an item that is not a
// list all give null.
CVarList* CUpdateManager::GetChannel(const std::string& name)
{
    CVarList* channels = GetChannels();
    CVar* pChannel = nullptr;
    if (!channels || name.empty() || channels->FindItemA(name.c_str()) < 0 ||
        !channels->GetItemA(name.c_str(), &pChannel) || !pChannel)
        return nullptr;
    return pChannel->GetList();
}

// Answers true on both paths; a channel list that cannot be had is reported here and not passed
// on.
bool CUpdateManager::InitChannels()
{
    CVarList* channels = GetChannels();
    if (!channels)
    {
        ReportError("CUpdateManager::InitChannels error:\r\n - cannot get channel list");
        return true;
    }
    // An Alerts channel that already exists keeps its URL, even one that differs from the default.
    if (!GetChannel("Alerts"))
    {
        const std::string url = kDefaultAlertsUrl;
        channels->SetItemValueA("Alerts.URL", VarID_string, &url);
    }
    // Written at each call, so Alerts is switched on again if it was being skipped. The flag also
    // has to exist: UpdateChannels reports and passes over a channel without one.
    const std::uint8_t skip = 0;
    channels->SetItemValueA("Alerts.SkipFlag", VarID_bool, &skip);
    return true;
}

// Gives 0 on success, libcurl's error code when the transfer failed, and -1 when the function
// could not be found, called or read. The callers rely on this split to tell a network failure
// from one inside the program.
int CUpdateManager::DownloadFile(const std::string& url, const std::string& destPath, bool asText)
{
    IQelFunc* fn = FN_GetQelFunc("qURL.DownloadFile");
    if (!fn)
    {
        ReportError(
            "CUpdateManager::DownloadFile error:\r\n - cannot get qUrl::DownloadFile function handle");
        return -1;
    }
    // The argument names and types are what the called function expects, so they cannot be changed
    // on this side alone. The result must be an integer variable before the call.
    CVar args;
    CVar rval;
    const std::uint8_t text = asText ? 1 : 0;
    if (!args.Create(VarID_varlist, "Args") || !args.GetList()->AddValue(VarID_string, "lpUrl", &url) ||
        !args.GetList()->AddValue(VarID_string, "lpDestFile", &destPath) ||
        !args.GetList()->AddValue(VarID_bool, "IsText", &text) || !rval.Create(VarID_int, "rval"))
    {
        ReportError("CUpdateManager::DownloadFile error:\r\n - cannot create arg list");
        return -1;
    }
    // The folder is made first, since UpdateChannel asks for a file in a subfolder that nothing
    // else here creates.
    CreateDir(GetFileDir(destPath));
    if (!fn->CallFunction(&args, &rval))
    {
        ReportError("CUpdateManager::DownloadFile error:\r\n - call to qUrl::DownloadFile failed");
        return -1;
    }
    std::int32_t result = 0;
    if (!rval.IsType(VarID_int) || !rval.GetValue(&result))
    {
        ReportError("CUpdateManager::DownloadFile error:\r\n - cannot get rval value");
        return -1;
    }
    // Only logged: whether the user hears of it is decided in UpdateChannels from the code
    // returned.
    if (result != 0)
        WriteLogStr("CUpdateManager::DownloadFile error:\r\n - libcurl returned error code " +
                    std::to_string(result));
    return result;
}

// Gives 0 when the channel was merged and sorted, even if nothing in it was new, libcurl's code
// when the download failed, and -1 for other failures. Messages added before a later step fails
// stay in the channel.
int CUpdateManager::UpdateChannel(const std::string& name)
{
    CVarList* channel = GetChannel(name);
    std::string url;
    if (!channel || channel->GetItemTypeA("URL") != VarID_string ||
        !channel->GetItemValueA("URL", VarID_string, &url) || url.empty())
        return -1;
    // The name becomes part of a path below, so "a/b" or ".." is refused before any folder or file
    // is touched.
    if (!IsSafeFileName(name))
    {
        ReportError("CUpdateManager::UpdateChannel error:\r\n - channel name '" + name +
                    "' cannot name a file");
        return -1;
    }
    std::string dir;
    if (theApp().GetTempDir(dir, true).empty())
    {
        ReportError("CUpdateManager::UpdateChannel error:\r\n - cannot get the session's temporary folder");
        return -1;
    }
    const std::string file = dir + "/updater/" + name + ".xml";

    const int r = DownloadFile(url, file, true);
    if (r != 0)
    {
        const std::string prefix = "CUpdateManager::UpdateChannel error:\r\n - ";
        // The log gets the detail for each code; a message for the user, if any, comes from
        // ReportStoppedDownload with the same code.
        switch (r)
        {
        case 5:
            WriteLogStr(prefix + "client proxy error (address not resolved)");
            break;
        case 6:
            WriteLogStr(prefix + "cannot resolve host for '" + url + "'");
            break;
        case 7:
            WriteLogStr(prefix + "network connection error");
            break;
        case 23:
            WriteLogStr(prefix + "cannot write file to '" + file + "'");
            break;
        case 28:
            WriteLogStr(prefix + "timeout reached when downloading '" + url + "'");
            break;
        default:
            WriteLogStr(prefix + "cannot download '" + url + "' (libcurl error " + std::to_string(r) + ")");
            break;
        }
        return r;
    }

    // A server can answer with an error page in a transfer that succeeds, so the content is looked
    // at before it is parsed. The search is case-sensitive.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return -1;
    std::ostringstream whole;
    whole << in.rdbuf();
    in.close();
    if (whole.str().find("<HTML>") != std::string::npos)
        return -1; // an error page of the server

    // The file is parsed into a list of its own, so one that cannot be read leaves the stored
    // channel as it was. The pointers taken below lead into this list, which has to outlive the
    // merge loop.
    CVarList temp;
    CVar* pRoot = nullptr;
    if (!M4TRxml_ReadFile(file.c_str(), &temp, 0) || temp.nItems() < 1 || !temp.GetItemI(0, &pRoot) ||
        !pRoot || !pRoot->GetList())
        return -1;
    // The first item of the file is the channel, laid out like a stored one with its messages
    // under ChannelData.MessageList.
    CVarList* downloaded = MessageListOf(*pRoot->GetList());
    if (!downloaded)
        return -1;

    for (int i = 0; i < downloaded->nItems(); ++i)
    {
        CVar* pMsg = nullptr;
        if (!downloaded->GetItemI(i, &pMsg) || !pMsg || !pMsg->GetList())
            continue;
        const auto id = UpdateMsg_ReadId(*pMsg);
        // An id that is already stored keeps its old text, so a changed message needs a new id to
        // arrive. Of two messages with the same id in one file the first wins, because it is
        // already in the channel when the second is tested.
        if (!id || HasMessage(name, *id))
            continue;
        AddMessage(name, *id, *pMsg);
    }

    // Done even when nothing was added: a file with no messages leaves the channel with an empty
    // list, which CountChannelMessages can count, and not with none.
    void* pData = nullptr;
    if (!channel->GetOrCreateDataEx(VarID_varlist, "ChannelData.MessageList", &pData) || !pData)
    {
        ReportError(
            "CUpdateManager::UpdateChannel error:\r\n - can neither get nor create channel message list");
        return -1;
    }
    // Insertion by id, highest first.
    CVarList& list = *static_cast<CVarList*>(pData);
    // The id of the message at a place; none after a reported failure
    // (the inner loop's failures say "(2)").
    const auto idAt = [&list](int index, const char* suffix) -> std::optional<std::uint32_t>
    {
        const std::string sortPrefix = "CUpdateManager::UpdateChannel error:\r\n - ";
        CVar* pMessage = nullptr;
        if (!list.GetItemI(index, &pMessage) || !pMessage || !pMessage->GetList())
        {
            ReportError(sortPrefix + "cannot get channel message for sorting" + suffix);
            return std::nullopt;
        }
        const auto id = UpdateMsg_ReadId(*pMessage);
        if (!id)
            ReportError(sortPrefix + "cannot get channel message ID for sorting" + suffix);
        return id;
    };
    // Before each round the places below i are already in order, and item i goes in front of the
    // first smaller id. Ids 5, 9, 7 become 9, 5, 7 in the round for i = 1 and 9, 7, 5 in the round
    // for i = 2.
    for (int i = 0; i < list.nItems(); ++i)
    {
        const auto idI = idAt(i, "");
        if (!idI)
            return -1;
        for (int j = 0; j < i; ++j)
        {
            const auto idJ = idAt(j, " (2)");
            if (!idJ)
                return -1;
            // The comparison is strict, so equal ids are not moved past each other.
            if (*idJ < *idI)
            {
                if (!list.Sort(i, j))
                    return -1;
                break;
            }
        }
    }
    return 0;
}

// Gives the number of new messages in the channels that were updated, or -1 when there is no
// channel list or the check broke off with nothing unread. It counts by flag, so messages still
// marked new from an earlier check are included.
int CUpdateManager::UpdateChannels()
{
    CVarList* channels = GetChannels();
    if (!channels)
    {
        ReportError("CUpdateManager::UpdateChannels error:\r\n - cannot get channel list");
        return -1;
    }
    CProgressBox progress;
    const int count = channels->nItems();
    (void)progress.SetProgress(0, count); // the box has no Cancel button
    progress.ShowWnd(0);

    int unreadTotal = 0;
    int newTotal = 0;
    bool brokenOff = false;
    bool anyUpdated = false;
    const std::string prefix = "CUpdateManager::UpdateChannels error:\r\n - ";
    for (int i = 0; i < channels->nItems() && !brokenOff; ++i)
    {
        (void)progress.SetProgress(i + 1, count); // the box has no Cancel button
        CVar* pChannel = nullptr;
        if (!channels->GetItemI(i, &pChannel) || !pChannel || !pChannel->GetList())
        {
            ReportError(prefix + "cannot get channel");
            continue;
        }
        CVarList& channel = *pChannel->GetList();
        const std::string name = pChannel->GetName();
        std::string url;
        // The URL and the skip flag are both tested before the flag is obeyed, so a skipped
        // channel with a bad URL is still reported.
        if (channel.GetItemTypeA("URL") != VarID_string || !channel.GetItemValueA("URL", VarID_string, &url))
        {
            ReportError(prefix + "cannot get channel URL");
            continue;
        }
        std::uint8_t skip = 0;
        if (channel.GetItemTypeA("SkipFlag") != VarID_bool ||
            !channel.GetItemValueA("SkipFlag", VarID_bool, &skip))
        {
            ReportError(prefix + "cannot get skip flag of channel '" + name + "'");
            continue;
        }
        if (url.empty())
        {
            ReportError(prefix + "invalid channel URL");
            continue;
        }
        if (skip)
            continue;
        progress.SetTitle("Updating channel '" + name + "'");
        const int r = UpdateChannel(name);
        if (r == 0)
        {
            anyUpdated = true;
            UpdateCounts counts;
            // Counting also marks messages that are older than this build as read, so those enter
            // neither total.
            if (CountChannelMessages(name, counts))
            {
                unreadTotal += counts.Unread;
                newTotal += counts.New;
            }
            continue;
        }
        // A failure of the connection or of libcurl itself would most likely meet the remaining
        // channels too, so the loop ends after one message to the user.
        if (ReportStoppedDownload(r, prefix, UpdateMgr_HostOf(url), url))
            brokenOff = true;
    }
    progress.HideWnd();

    // Only a check that reached a channel counts as done: one that failed
    // everywhere is tried again at the next start.
    if (anyUpdated)
    {
        const std::string today = TodayText();
        SetAppValue(kLastCheck, VarID_string, &today);
        SaveLocalIni();
    }
    // Messages fetched before the break still count. If one channel brought two unread messages
    // and the next timed out, the caller gets the number of new ones and not -1.
    if (brokenOff && unreadTotal == 0)
        return -1;
    return newTotal;
}

// True only when new messages were found and this was not the first check, which opens the manager
// window itself. The tests run from cheap to costly, and nothing connects before the last of them
// has passed.
bool CUpdateManager::AutoCheckForUpdates()
{
    const int period = ReadPeriod();
    if (period < 0)
        return false;

    // A missing or unreadable date means no check has happened: one is due.
    std::string last;
    std::optional<long> days;
    if (SettingsTree().GetItemTypeA(kLastCheck) == VarID_string &&
        GetAppValue(kLastCheck, VarID_string, &last))
        days = UpdateMgr_DaysBetween(last, TodayText());
    if (days)
        WriteLogStr("CUpdateManager::AutoCheckForUpdates report:\r\n - " + std::to_string(*days) +
                    " days since last update\r\n - User's update period is " + std::to_string(period));
    else
        WriteLogStr("CUpdateManager::AutoCheckForUpdates report:\r\n - no previous check\r\n - User's update "
                    "period is " +
                    std::to_string(period));
    // With a period of 7, a check six days ago is not due again and one seven days ago is. A
    // period of 0 is due on the same day too. A last date in the future gives a negative number
    // and holds the check back.
    if (days && *days < period)
        return false;
    // Without the download plug-in there is nothing to ask consent for, and
    // a check would only report the missing function at every start.
    if (!FN_QelFuncExists("qURL.DownloadFile"))
    {
        WriteLogStr("CUpdateManager::AutoCheckForUpdates report:\r\n - no download plugin, check skipped");
        return false;
    }

    // A flag that is missing counts as a first check.
    bool first = true;
    if (!GetAppBool(kFirstCheck, first))
        first = true;
    // Cleared before the question, so the question comes once whatever the answer is. The plug-in
    // test stands above this, so a start without the plug-in does not use up the first check.
    SetAppBool(kFirstCheck, false);

    if (first)
    {
        // Without a person to ask, nothing connects.
        const int answer =
            ShowQuery("Hello! M4TR would like to connect to the internet to check for updates and "
                      "important alerts.\r\n\r\nDo you want to allow M4TR to automatically check for "
                      "updates?",
                      platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDNO);
        if (answer != platform::IDYES)
        {
            // A negative period makes the next call return at its first test, before any question
            // or connection.
            WritePeriod(-1);
            ShowNotification(
                "Okay, M4TR won't check for updates automatically.\r\n\r\nNote: You may still check for "
                "updates manually using the 'Help->Check for updates' menu option.",
                platform::MB_ICONINFORMATION);
            return false;
        }
    }

    // A program that dies during the check does not check again at its next start.
    WritePeriod(-1);
    // Needed for the guard to work, since a value held only in memory would be lost with the
    // program.
    SaveLocalIni();
    const int n = UpdateChannels();
    // UpdateChannels may itself save while the period is -1, so the restored value has to be saved
    // once more. A return added between the two writes would leave automatic checks switched off.
    WritePeriod(period);
    SaveLocalIni();

    // A failed check and one without news are treated alike; after the first check the user is not
    // told that nothing was found.
    if (n < 1)
    {
        if (first)
            ShowNotification("No new updates or alerts were found.", platform::MB_ICONINFORMATION);
        return false;
    }
    WriteLogStr("CUpdateManager::AutoCheckForUpdates report:\r\n - " + std::to_string(n) +
                " new messages found");
    if (first)
    {
        // The manager window already shows the messages, so the answer is false and the caller has
        // nothing left to announce.
        if (m_Windows)
            m_Windows->RunManagerDialog();
        return false;
    }
    return true;
}

// Does not look for duplicates; UpdateChannel asks HasMessage first. The id must be the message's
// own, because the new flag is stored under it.
bool CUpdateManager::AddMessage(const std::string& channelName, std::uint32_t id, const CVar& message)
{
    CVarList* channel = GetChannel(channelName);
    void* pData = nullptr;
    if (!channel || !channel->GetOrCreateDataEx(VarID_varlist, "ChannelData.MessageList", &pData) || !pData)
        return false;
    CVarList& list = *static_cast<CVarList*>(pData);
    // The list takes a copy, so the message stays with the caller and may be freed with the parsed
    // file.
    if (!list.AddCopy(&message))
        return false;
    // Set only once the message is in the list, so a failed copy leaves no flag behind.
    SetNewFlag(channelName, id);
    std::string title;
    if (message.GetList())
        title = StringField(*message.GetList(), "Title", "");
    WriteLogStr("CUpdateManager::AddMessage report:\r\n - adding message " +
                std::to_string(static_cast<int>(id)) + " to channel '" + channelName + "'\r\n - Title: '" +
                title + "'");
    return true;
}

bool CUpdateManager::HasMessage(const std::string& channelName, std::uint32_t id)
{
    CVarList* channel = GetChannel(channelName);
    CVarList* list = channel ? MessageListOf(*channel) : nullptr;
    if (!list)
        return false;
    for (int i = 0; i < list->nItems(); ++i)
    {
        CVar* pMsg = nullptr;
        // The comparison is with an optional, so a message without a readable id matches no id,
        // not even 0.
        if (list->GetItemI(i, &pMsg) && pMsg && UpdateMsg_ReadId(*pMsg) == id)
            return true;
    }
    return false;
}

// This also ends the message's time as new, since IsNewMessage asks for the read flag first; the
// new flag itself stays set.
void CUpdateManager::SetReadFlag(const std::string& channel, std::uint32_t id)
{
    SetAppBool(FlagKey("Local.UpdateManager.ReadFlags", channel, id).c_str(), true);
}

// A flag that was never stored means unread.
bool CUpdateManager::GetReadFlag(const std::string& channel, std::uint32_t id)
{
    bool value = false;
    return GetAppBool(FlagKey("Local.UpdateManager.ReadFlags", channel, id).c_str(), value) && value;
}

void CUpdateManager::SetNewFlag(const std::string& channel, std::uint32_t id)
{
    SetAppBool(FlagKey("Temp.UpdateManager.NewFlags", channel, id).c_str(), true);
}

// Read wins over new. Without a new flag a message is not new, though it can still be unread, so
// the two counts may differ.
bool CUpdateManager::IsNewMessage(const std::string& channel, std::uint32_t id)
{
    if (GetReadFlag(channel, id))
        return false;
    bool value = false;
    return GetAppBool(FlagKey("Temp.UpdateManager.NewFlags", channel, id).c_str(), value) && value;
}

namespace
{
// Calls fn(message, id) for each message of the list that has an id; a
// message that cannot be read, or has no id, is reported under prefix.
template <typename Fn> void ForEachMessageWithId(CVarList& list, const std::string& prefix, Fn fn)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pMsg = nullptr;
        // The list is tested here so that fn may use the message's GetList() without testing it
        // again. One bad message is passed over and the rest are still visited.
        if (!list.GetItemI(i, &pMsg) || !pMsg || !pMsg->GetList())
        {
            ReportError(prefix + "cannot get message for 'nUnread' count");
            continue;
        }
        const auto id = UpdateMsg_ReadId(*pMsg);
        if (!id)
        {
            ReportError(prefix + "cannot get message ID for 'nUnread' count");
            continue;
        }
        fn(*pMsg, *id);
    }
}
} // namespace

// Not a pure count: it can set read flags, as described below. The counts are zeroed first, so a
// channel without a message list gives zeros along with false.
bool CUpdateManager::CountChannelMessages(const std::string& channelName, UpdateCounts& counts)
{
    counts = UpdateCounts{};
    CVarList* channel = GetChannel(channelName);
    CVarList* list = channel ? MessageListOf(*channel) : nullptr;
    if (!list)
        return false;
    // Each entry counts here, even one without an id, so the total can exceed the messages that
    // are examined below.
    counts.Total = list->nItems();
    const std::string prefix = "CUpdateManager::CountChannelMessages error:\r\n - ";
    const std::string& buildDate = ProgramState().BuildDate;
    ForEachMessageWithId(*list, prefix,
                         [&](CVar& message, std::uint32_t id)
                         {
                             if (IsNewMessage(channelName, id))
                             {
                                 std::string posted;
                                 const CVarList& msg = *message.GetList();
                                 // A message stays new unless its age can be shown; a missing or
                                 // unreadable date is only logged. For a build on the 10th, a post
                                 // of the 9th gives -1 and stays new, while one of the 8th gives
                                 // -2 and is marked read.
                                 bool isNew = true;
                                 if (msg.GetItemTypeA("Date") != VarID_string ||
                                     !msg.GetItemValueA("Date", VarID_string, &posted))
                                     WriteLogStr(prefix + "cannot get post date");
                                 else if (!MidnightOf(buildDate))
                                     WriteLogStr(prefix + "cannot parse build date");
                                 else if (!MidnightOf(posted))
                                     WriteLogStr(prefix + "cannot parse post date");
                                 else if (const auto days = UpdateMgr_DaysBetween(buildDate, posted);
                                          days && *days < -1)
                                 {
                                     // Posted two or more days before this build: old news.
                                     SetReadFlag(channelName, id);
                                     isNew = false;
                                 }
                                 if (isNew)
                                     ++counts.New;
                             }
                             // Asked only now, because the step above may just have marked the
                             // message as read.
                             if (!GetReadFlag(channelName, id))
                                 ++counts.Unread;
                         });
    return true;
}

// Adds up all channels, including those with the skip flag, and changes no flags. The build date
// is not considered, so an old message counts as new here until CountChannelMessages has marked it
// read.
bool CUpdateManager::CountMessages(UpdateCounts& counts)
{
    counts = UpdateCounts{};
    CVarList* channels = GetChannels();
    if (!channels)
        return false;
    const std::string prefix = "CUpdateManager::CountMessages error:\r\n - ";
    for (int c = 0; c < channels->nItems(); ++c)
    {
        CVar* pChannel = nullptr;
        if (!channels->GetItemI(c, &pChannel) || !pChannel || !pChannel->GetList())
            continue;
        CVarList* list = MessageListOf(*pChannel->GetList());
        // A channel that has not been filled yet adds nothing and is not an error.
        if (!list)
            continue;
        const std::string name = pChannel->GetName();
        counts.Total += list->nItems();
        ForEachMessageWithId(*list, prefix,
                             [&](CVar&, std::uint32_t id)
                             {
                                 if (!GetReadFlag(name, id))
                                     ++counts.Unread;
                                 if (IsNewMessage(name, id))
                                     ++counts.New;
                             });
    }
    return true;
}

// Does nothing while no windows are attached, so it may be called without testing for them.
void CUpdateManager::ShowAlert()
{
    if (m_Windows)
        m_Windows->ShowAlert();
}
