#pragma once
// The tile thread manager: runs one registered function over a list of work
// items on several worker threads, one item per call, and stops handing out
// items at the first failure. The derived-map calculations split a map into
// tiles and pass their per-tile function and argument lists here; plug-ins
// reach the same service as "threadman.RunTiles2".
//
// A run starts no more workers than it has items; a run that one worker
// would take item by item (one item, or one worker) runs on the caller's
// thread instead, logged as worker 0.
//
// The dispatcher runs on the caller's thread and sleeps on a condition
// variable while the workers are busy; idle workers sleep on theirs. Nobody
// polls. Every item that was handed out runs to its end, also after another
// item failed.
class CVar;
class CVarList;
class IQelFunc;

// Calls tileFunction once per item of tileList (each item a variable list:
// the argument list of one call), with a fresh bool return variable. True
// when every call returned true. Needs the project object.
[[nodiscard]] bool threadman_RunTiles(IQelFunc* tileFunction, CVarList* tileList);

// The host function "threadman.RunTiles2": arguments "hTileFn" (a handle to
// a registered function) and "hTileList" (a handle to a variable list); the
// run's result goes into the bool rval.
[[nodiscard]] bool threadman_RunTiles2(CVar* pRval, CVar* pArgs);

// The number of workers a run starts under the current settings: the
// multithreading settings (created with their defaults when missing), at
// most 32 and at most the processors the process may use. processors, when
// given, receives that processor count (the first 32 of them at most).
int threadman_GetWorkerCount(int* processors = nullptr);
