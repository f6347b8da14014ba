#pragma once
// Moved to the window platform layer, where plug-in windows reach it too.
#include "platform/gui/widgets/ReadOnlyEdit.h"
