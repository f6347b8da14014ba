#pragma once
// The utility windows that the application object owns from start-up to
// shutdown: the memory view, the RAM chart and the CPU throttle. Start-up
// makes their objects without windows; their windows appear when first shown.
#include "ui/frame/CpuThrottleDlg.h"
#include "ui/frame/MemoryViewDlg.h"
#include "ui/frame/RamChartDlg.h"
