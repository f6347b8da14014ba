#pragma once
// What every layer may read of the running program: its version, its folders,
// its session and where it is in its life. Start-up fills it in, shutdown sets
// ShuttingDown before anything else; tests set what they need. It lies below
// every layer that reads it, so none of them reaches for the application
// object.
#include <atomic>
#include <cstdint>
#include <string>

struct CProgramState
{
    CProgramState();
    CProgramState(const CProgramState&) = delete;
    CProgramState& operator=(const CProgramState&) = delete;

    // The low byte of each of the four file-version parts; 255 until read.
    std::uint8_t VersionMajor = 255;
    std::uint8_t VersionMinor = 255;
    std::uint8_t BuildNumber = 255;
    std::uint8_t BuildKind = 255; // 0 dev, 1 beta, 2 RC, 3 release
    std::string BuildDate;        // "5-Mar-2012"

    std::string ExeDir;
    std::string TempDir;
    std::string UserlandDir;
    // This session's id; -1 until the session takes one.
    std::int32_t SID = -1;

    // The processors the process may use (the set bits of its affinity
    // mask, at most 64), counted when the state is made.
    std::atomic<int> Processors;

    std::atomic<bool> InitComplete{false};
    std::atomic<bool> ShuttingDown{false};

    // Extra event-log lines asked for by the local settings.
    bool DebugPluginNames = false;
    bool DebugMosaicCacheState = false;
};

// The one program state of the process: constructed on first use, never
// destroyed.
CProgramState& ProgramState();
