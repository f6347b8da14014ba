#pragma once
// The merge of an overlay height field (a file or a mosaic) into the
// project's height field "HF": the field grows where the overlay reaches
// beyond it, and the overlay is mixed in by one of six blend modes, weighted
// by an optional mask.
#include <string>

#include "host/qel_api.h"

struct MergeOptions
{
    std::string File;
    std::string Mask;
    int X = 0;
    int Y = 0;
    float Z = 0.0f;
    int Mode = 0; // Replace, Add, Subtract, Maximum, Minimum, Multiply
    bool Stretch = false;
    bool Resize = false;
    int Width = 0;
    int Height = 0;
};

// Where the old field and the overlay land in the merged field, and its size.
struct MergeLayout
{
    int OverlayX = 0;
    int OverlayY = 0;
    int ShiftX = 0;
    int ShiftY = 0;
    int Width = 0;
    int Height = 0;
};
MergeLayout MERGE_Layout(int hfWidth, int hfHeight, int overlayWidth, int overlayHeight, int x, int y);

// Merges into the attached height field (type 20). The field is replaced
// only by a complete result: every failure before that leaves it as it was.
// False (reported) on failure.
[[nodiscard]] bool MERGE_Run(qelVar hHF, const MergeOptions& options);
