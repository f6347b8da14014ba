#pragma once
// Numbers of the graph model that every filter class shares: filter flag
// bits, display-position flags, notification codes and pin-flag types.
#include <cstdint>

// Filter Flags bits.
enum : uint32_t
{
    QF_FLAG_RENDERED = 1,
    QF_FLAG_HAS_OPTIONS = 2,
    QF_FLAG_SUSPENDED = 4,
    QF_FLAG_DISABLED = 8,
};

// CqFilter::SetDisplayPos flags.
enum : uint32_t
{
    QF_DISPLAY_KEEP_SIZE = 1,
    QF_DISPLAY_KEEP_POS = 2,
};

// CqFilter::SendNotify codes.
enum : uint32_t
{
    QF_NOTIFY_RUN_START = 1,
    QF_NOTIFY_PIN_CONNECT = 2,
    QF_NOTIFY_PIN_DISCONNECT = 3,
};

// Pin directions.
enum : int32_t
{
    QF_PIN_INPUT = 0,
    QF_PIN_OUTPUT = 1,
};

// Pin flag types.
enum : int32_t
{
    QF_PINFLAG_PASSTHROUGH = 1,
};

// Graph RunState values (stored as uint).
enum : int32_t
{
    QG_RUNSTATE_STOPPED = 0,
    QG_RUNSTATE_RUNNING = 1,
    QG_RUNSTATE_ABORT = -2,
};

// A box in editor coordinates; right and bottom are inclusive.
struct QRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
