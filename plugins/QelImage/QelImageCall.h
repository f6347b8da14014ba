#pragma once
// The frame of one registered image function: the argument list and the bool
// return value of the call, reads of arguments by index, and failure reports
// under the operation's prefix ("QelImage::Overlay error:\r\n - <reason>").
#include <cstdint>
#include <string>

#include "sdk/qelSDK.h"

namespace qelimage
{
class CImageCall
{
  public:
    // caller: "QelImage::Overlay".
    explicit CImageCall(const char* caller) : m_Caller(caller) {}

    // Attaches the list and the return value and sets the return value to
    // false; each failure is reported.
    bool Begin(qelVar hRval, qelVar hArgs);
    // The argument at the index, read with the host's typed read.
    bool Arg(int index, int32_t typeId, void* pOut) const;
    // A handle argument; a null handle is a valid answer.
    bool Handle(int index, qelVar& out) const { return Arg(index, qVarID_hvar, &out); }
    // Sets the return value; "cannot set return value (2)" when it fails.
    bool Finish(bool result);
    // Reports the reason and returns false.
    bool Fail(const std::string& reason) const;
    void Notify(const std::string& reason) const;
    const char* Caller() const { return m_Caller; }

  private:
    const char* m_Caller;
    qelVar m_hArgs = nullptr;
    qelVar m_hRval = nullptr;
};

// Flag bits of the image operations.
enum : uint32_t
{
    QIF_ALPHA = 0x01,
    QIF_MIRROR_X = 0x02,
    QIF_MIRROR_Y = 0x04,
    QIF_CENTRE = 0x08,
    QIF_MODULATE = 0x10,
    QIF_INTERPOLATE = 0x20,
    QIF_PROGRESS = 0x40,
    QIF_CALCMAN_PROGRESS = 0x80,
};

// Map flags the operations set.
enum : int32_t
{
    kFlagReady = 1,
    kFlagSaved = 2,
    kFlagInvalid = 4,
    kFlagModified = 5,
};
} // namespace qelimage
