#pragma once
// Everything a plug-in includes: the binding and its error channel, the
// wrapper functions, the proxies, the casts and the host services.
#include "sdk/CqBuffer.h"
#include "sdk/CqFormat.h"
#include "sdk/CqFunc.h"
#include "sdk/CqList.h"
#include "sdk/CqMap.h"
#include "sdk/CqMapTile.h"
#include "sdk/CqSelectors.h"
#include "sdk/CqStr.h"
#include "sdk/CqVar.h"
#include "sdk/qelBinding.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelVarCast.h"
#include "sdk/qelWrappers.h"
