#pragma once
// The older plain-text form of the water-body list, still read when a
// project has no XML list beside it.
#include <string>
#include <vector>

#include "vars/CWaterBody.h"

// The records of the text in file order. False with the reason (a malformed
// value, an id outside 1..65535, with its line) when the text cannot be
// taken; a repeated id is warned about and its values are dropped.
[[nodiscard]] bool ReadWaterBodyListText(const std::string& text, std::vector<CWaterBody>& out, std::string& error);
