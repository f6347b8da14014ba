#pragma once
// The mailslot protocol between sessions. Each session reads its own
// mailslot (created at start-up) and answers from the main window's
// one-second timer. A message is "<sender process id> <payload>"; the
// payloads are "ShutdownQuery", "ShutdownQueryReply OK",
// "ShutdownQueryReply Deny:<reason>" and "Shutdown". The sender id must be
// the id of the process that really sent the message, and that process must
// belong to the same user; anything else is dropped.
//
// The operations are members of the application object (PostToMailslot,
// CheckMailslot, DispatchMailslotMessage, ProcessMailslot,
// PostToMailslotAndWaitForReply, CheckOtherSessions).
#include <cstdint>

// How long a starting session waits for an answer to "ShutdownQuery", and
// for a session it asked to shut down (or ended) to be gone.
inline constexpr std::int32_t kShutdownQueryTimeoutMs = 5000;
inline constexpr std::uint32_t kSessionExitWaitMs = 30000;
