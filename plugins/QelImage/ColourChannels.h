#pragma once
// Channel by channel work on colour maps: the weighed sum of a colour or
// normals map's channels into a height field, the split of an RGB(A) map
// into BYTE maps and the merge of BYTE maps into an RGB(A) map. Each sweeps
// the maps block by block, holds their busy flags for the call and can be
// aborted through its progress.
#include "host/qel_api.h"

namespace qelimage
{
bool ExtScalarProd3Body(qelVar hRval, qelVar hArgs);
bool ExtSplitColoursBody(qelVar hRval, qelVar hArgs);
bool ExtMergeColoursBody(qelVar hRval, qelVar hArgs);
} // namespace qelimage
