#pragma once
// The renderer labels its checks with class, operation and stage
// ("CtHUD::InitHUD (OpenGL)"); the check is the SDK's.
#include "sdk/qelGlCheck.h"
