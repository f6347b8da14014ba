#pragma once
// The attributes map rendered as the RGB mosaic "AM-image": each pixel in
// the display colour of its attribute code's land type. Bodies of the
// registered functions, each called with the return-value and argument-list
// handles.
#include "host/qel_api.h"

namespace am_image
{
// "UI.kvCalc_AM_Image.GenMapUI": backs up the image and queues the script.
bool GenMapUI(qelVar hRval);
// "calc.AM.ConvToImage.GenMap": makes the image map fit, then GenMapEx.
bool GenMap(qelVar hRval);
// "calc.AM.ConvToImage.GenMapEx" (hAM, hAMimg): the whole-map run, its
// tiles on the thread manager's workers.
bool GenMapEx(qelVar hRval, qelVar hArgs);
// "calc.AM.ConvToImage.GenArea2": one tile task.
bool CalcArea2(qelVar hRval, qelVar hArgs);
// "calc.AM.ConvToImage.GenArea" (hAM, hAMimg, x1, y1, x2, y2, hProgCount,
// hProgMax): one rectangle.
bool CalcArea(qelVar hRval, qelVar hArgs);
} // namespace am_image
