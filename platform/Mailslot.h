#pragma once
// Mailslots between sessions of the program: one Unix datagram socket per
// process, named "M4TR_<process id>" in a per-user folder that only its
// owner may enter (mode 0700). A message is one datagram. The receiver
// gets the kernel's record of who sent it (process and user id), so a
// message cannot claim to come from another process or user.
//
// Handles are file descriptors; -1 is "no handle". Failures give false (or
// -1) and leave the system error number in the errorCode argument.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{
// The largest message, its terminating zero byte included.
inline constexpr std::size_t kMailslotMaxMessage = 512;

// The folder of the mailslots of every session of this user:
// "/tmp/m4tr-<user id>". It depends on the user alone, never on the
// environment (runtime or temporary folder), so that sessions started from
// another login, a desktop launcher or with other folders set all meet
// there.
std::string UserMailslotDir();
// The folder above, created on demand (mode 0700); false when it cannot be
// created or is not a private folder of this user (another owner, wider
// rights, a symbolic link).
[[nodiscard]] bool GetMailslotDir(std::string& out, int& errorCode);

// The functions below take the mailslot folder: an empty text is this
// user's folder above; any other folder must pass the same checks.

// The socket path of a process's mailslot.
[[nodiscard]] bool GetMailslotPath(const std::string& folder, std::uint32_t processId, std::string& out,
                                   int& errorCode);

// Creates the mailslot of a process (normally this one) for reading; a file
// of that name left behind by an ended process is replaced. Reads never
// block. -1 on failure.
int CreateMailslot(const std::string& folder, std::uint32_t processId, int& errorCode);
// Closes the handle and removes the mailslot's name.
void CloseMailslot(const std::string& folder, int handle, std::uint32_t processId);

// Opens another process's mailslot for writing; -1 when there is none (or
// nobody reads it any more).
int OpenMailslot(const std::string& folder, std::uint32_t targetProcessId, int& errorCode);
// Writes one message; a message longer than kMailslotMaxMessage is refused
// (EMSGSIZE) and nothing is sent.
[[nodiscard]] bool WriteMailslot(int handle, const void* data, std::size_t size, int& errorCode);
void CloseMailslotWriter(int handle);

enum class MailslotPeek
{
    Message, // a message is waiting; size holds its length
    Empty,   // nothing is waiting
    Error,
};
MailslotPeek PeekMailslot(int handle, std::size_t& size, int& errorCode);

// Who sent a message, as the kernel recorded it.
struct MailslotSender
{
    std::uint32_t ProcessId = 0;
    std::uint32_t UserId = 0;
    bool Known = false; // false when the kernel passed no credentials
};
// Takes the next waiting message into the buffer (at most bufferSize bytes;
// received is the message's full length, which may exceed bufferSize when the
// message was cut).
[[nodiscard]] bool ReadMailslot(int handle, void* buffer, std::size_t bufferSize, std::size_t& received,
                                MailslotSender& sender, int& errorCode);
} // namespace platform
