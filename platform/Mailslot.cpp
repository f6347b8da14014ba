/*
 * Carries short messages between processes over Unix datagram sockets bound to names in a private
 * folder. A receiver calls CreateMailslot, then PeekMailslot for the size and ReadMailslot for the
 * content and the sender; a writer calls OpenMailslot, WriteMailslot and CloseMailslotWriter. Both
 * sides build the address through FillAddress, so they meet at the same name and the folder is
 * checked each time. The module keeps no state: the caller holds the descriptor, the folder and
 * the process id.
 */
#include "platform/Mailslot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/PrivateFolder.h"

namespace platform
{
namespace
{
bool FillAddress(const std::string& folder, std::uint32_t processId, sockaddr_un& address, int& errorCode)
{
    std::string path;
    if (!GetMailslotPath(folder, processId, path, errorCode))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: sun_path has 108 bytes on Linux, so a path of 107
    // characters passes and one of 108 is refused rather than cut to another name.
    if (path.size() >= sizeof(address.sun_path))
    {
        errorCode = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}
} // namespace

std::string UserMailslotDir()
{
    // Not $XDG_RUNTIME_DIR nor $TMPDIR: each session may have its own.
    return "/tmp/m4tr-" + std::to_string(::geteuid());
}

bool GetMailslotDir(std::string& out, int& errorCode)
{
    out.clear();
    const std::string dir = UserMailslotDir();
    if (MakePrivateFolder(dir, errorCode) != PrivateFolderStatus::Ready)
        return false;
    out = dir;
    return true;
}

bool GetMailslotPath(const std::string& folder, std::uint32_t processId, std::string& out, int& errorCode)
{
    out.clear();
    if (folder.empty())
    {
        if (!GetMailslotDir(out, errorCode))
            return false;
    }
    else
    {
        if (MakePrivateFolder(folder, errorCode) != PrivateFolderStatus::Ready)
            return false;
        out = folder;
    }
    // For user 1000, process 4242 and an empty folder argument this gives
    // "/tmp/m4tr-1000/M4TR_4242".
    out += "/M4TR_" + std::to_string(processId);
    return true;
}

int CreateMailslot(const std::string& folder, std::uint32_t processId, int& errorCode)
{
    sockaddr_un address{};
    if (!FillAddress(folder, processId, address, errorCode))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        errorCode = errno;
        return -1;
    }
    // Ask the kernel to attach each sender's process and user id.
    const int on = 1;
    // Set before bind gives the socket a name, so that no message can arrive before credentials
    // are asked for.
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0)
    {
        errorCode = errno;
        ::close(fd);
        return -1;
    }
    // A process id is unique among running processes, so a file of this name
    // belongs to an ended process.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        errorCode = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseMailslot(const std::string& folder, int handle, std::uint32_t processId)
{
    // Without a handle the name is left alone: it may not be ours to remove.
    if (handle < 0)
        return;
    ::close(handle);
    // Errors are dropped: if the folder no longer passes its check, the name simply stays.
    int errorCode = 0;
    sockaddr_un address{};
    if (FillAddress(folder, processId, address, errorCode))
        ::unlink(address.sun_path);
}

int OpenMailslot(const std::string& folder, std::uint32_t targetProcessId, int& errorCode)
{
    sockaddr_un address{};
    if (!FillAddress(folder, targetProcessId, address, errorCode))
        return -1;
    // Blocking mode is fine here, as WriteMailslot asks for no waiting with each send.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        errorCode = errno;
        return -1;
    }
    // Fixes the receiver, so that send needs no address. It fails with ENOENT when the name is
    // missing and with ECONNREFUSED when the socket file is still there but nobody has it open.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        errorCode = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteMailslot(int handle, const void* data, std::size_t size, int& errorCode)
{
    if (size > kMailslotMaxMessage)
    {
        errorCode = EMSGSIZE;
        return false;
    }
    // Never wait for a receiver whose queue is full: the write fails instead.
    const ssize_t sent = ::send(handle, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 || static_cast<std::size_t>(sent) != size)
    {
        // A short count sets no errno, so EIO stands for it.
        errorCode = sent < 0 ? errno : EIO;
        return false;
    }
    return true;
}

void CloseMailslotWriter(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

MailslotPeek PeekMailslot(int handle, std::size_t& size, int& errorCode)
{
    size = 0;
    char probe = 0;
    // With MSG_TRUNC the call returns the datagram's full length although the buffer takes 0
    // bytes, and MSG_PEEK leaves the message queued for ReadMailslot. A datagram without content
    // gives Message with size 0, not Empty.
    const ssize_t n = ::recv(handle, &probe, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return MailslotPeek::Empty;
        errorCode = errno;
        return MailslotPeek::Error;
    }
    size = static_cast<std::size_t>(n);
    return MailslotPeek::Message;
}

bool ReadMailslot(int handle, void* buffer, std::size_t bufferSize, std::size_t& received,
                  MailslotSender& sender, int& errorCode)
{
    received = 0;
    sender = {};
    iovec iov{buffer, bufferSize};
    // The CMSG macros read this array as cmsghdr records, hence the alignment; there is room for
    // one set of credentials.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    // Each call uses up one whole datagram: a message of 300 bytes read into 100 gives received =
    // 300 and the other 200 are lost, so callers must compare received with bufferSize. An empty
    // queue gives false with EAGAIN.
    const ssize_t n = ::recvmsg(handle, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n < 0)
    {
        errorCode = errno;
        return false;
    }
    received = static_cast<std::size_t>(n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
        {
            ucred cred{};
            std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
            sender.ProcessId = static_cast<std::uint32_t>(cred.pid);
            sender.UserId = static_cast<std::uint32_t>(cred.uid);
            sender.Known = true;
        }
    }
    return true;
}
} // namespace platform
