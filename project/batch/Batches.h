#pragma once
// Batches: each entry of the application list "BatchList" (CBatchDef) names
// the settings of a project, an output folder, a root name, a number of
// copies and an optional completion script. A batch run builds one project
// per copy from the settings, runs the calculation steps they ask for,
// saves each copy in a folder of its own and runs the script. Command code 8
// runs the first entry (which stays queued), code 801 the whole queue.
// During a batch every question takes its default answer.
#include <cstdint>
#include <string>

class CMapGroup;

[[nodiscard]] bool MapGroup_RunBatch(CMapGroup& group);
[[nodiscard]] bool MapGroup_RunBatchQueue(CMapGroup& group);

// The name of copy i of count: the root alone for a single copy, else the
// root, "_" and i padded with zeros to the width of count (Isle_01..Isle_12).
std::string Batch_CopyName(const std::string& root, int i, int count);
// An elapsed time as total hours, minutes and seconds: "25:03:00".
std::string Batch_FormatElapsed(int64_t seconds);
