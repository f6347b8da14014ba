/*
 * Turns a buffer, a combo selector or a water body into named XML members and back.
 * WriteRecordMembers and ReadRecordMembers switch on the type id, cast the untyped pointer and
 * hand it to the matching helper, so id and pointer must agree. The write helpers send typed
 * members through Writer; the read helpers look up the same names in a list already parsed, so a
 * name or type changed on one side must change on the other. Buffer sizes and water ids are
 * checked before they are used or narrowed, and a refusal there leaves its reason in error.
 */
#include "vars/M4TRxmlRecords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/HexBytes.h"
#include "vars/CBufferWrap.h"
#include "vars/CComboSelector.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/M4TRxml.h"

namespace m4tr::xml
{
namespace
{
bool WriteBuffer(const CBufferWrap& buf, Writer& w, std::string& error)
{
    // What could not be read back is not written.
    if (buf.MemSize() > M4TRXML_MAX_BUFFER_BYTES)
    {
        error = "buffer too large (" + std::to_string(buf.MemSize()) + " bytes)";
        return false;
    }
    w.Int("nItems", buf.nItems());
    w.Int("ItemSize", buf.ItemSize());
    std::string hex;
    // The limit of 268435456 bytes checked above keeps this cast to int in range. An empty buffer
    // gets no HexData, only nItems and ItemSize.
    if (buf.MemSize() != 0 && BytesToHexStr(buf.GetPtr(), static_cast<int>(buf.MemSize()), hex))
        w.String("HexData", hex);
    return true;
}

void WriteComboSelector(const CComboSelector& cs, Writer& w)
{
    std::string options, selection;
    cs.GetOptionsA(options);
    if (!cs.GetCurSelA(selection))
        selection.clear();
    w.String("Options", options);
    w.String("Selection", selection);
    if (cs.GetFlags() != 0)
    {
        // Sixteen characters are enough: "0x", at most eight hex digits and the NUL take 11. Flags
        // of 5 are written as "0x5"; zero flags are left out, which the reader matches by starting
        // from 0.
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(cs.GetFlags()));
        w.Member("uint", "Flags", flags);
    }
    if (cs.IsMultiSelect() && cs.nOptions() > 0 && cs.GetCurSelI() >= 0)
    {
        // One digit per option in list order: with three options of which the first and last are
        // selected, the text is "101".
        std::string states;
        for (int i = 0; i < cs.nOptions(); ++i)
            states += cs.GetSelI(i) ? '1' : '0';
        w.String("SelStates", states);
    }
}

void WriteWaterBody(const CWaterBody& wb, Writer& w)
{
    w.Int("WaterID", wb.WaterID);
    if (!wb.Name.empty())
        w.String("Name", wb.Name);
    w.Int("Type", wb.Type);
    char level[64];
    // Six decimals are kept, so 12.5 is written as 12.500000. The largest float needs 39 digits
    // before the point, which 64 characters hold.
    std::snprintf(level, sizeof level, "%f", static_cast<double>(wb.WaterLevel));
    w.Member("float", "WaterLevel", level);
    w.Int64("nPixels", wb.nPixels);
    w.Int("xCoord", wb.xCoord);
    w.Int("yCoord", wb.yCoord);
}

bool ReadBuffer(CBufferWrap& buf, const CVarList& m, std::string& error)
{
    int32_t count = 0, size = 0;
    m.GetItemValueA("nItems", VarID_int, &count);
    m.GetItemValueA("ItemSize", VarID_int, &size);
    // A buffer without items reads as a success: buf is left as it came and HexData is not asked
    // for.
    if (count < 1 || size < 1)
        return true;
    // The sizes come from the file: their product is checked in 64 bits
    // before anything is allocated.
    const long long bytes = static_cast<long long>(count) * size;
    // 65536 x 65536 gives 4294967296 here and is refused; a 32-bit product could wrap to 0 and
    // pass.
    if (bytes > M4TRXML_MAX_BUFFER_BYTES)
    {
        error = "buffer size out of range (" + std::to_string(count) + " x " + std::to_string(size) + ")";
        return false;
    }
    // From here on the old contents are gone; the failures after Init free the new storage too, so
    // no half-loaded buffer is left.
    buf.Free();
    if (!buf.Init(count, size))
    {
        error = "failed to initialise buffer";
        return false;
    }
    std::string hex;
    if (m.GetItemTypeA("HexData") != VarID_string || !m.GetItemValueA("HexData", VarID_string, &hex))
    {
        buf.Free();
        error = "buffer data not found";
        return false;
    }
    unsigned char* pBytes = nullptr;
    int decoded = 0;
    if (!HexStrToBytes(hex, &pBytes, &decoded))
    {
        buf.Free();
        error = "HexToBin failed";
        return false;
    }
    // The copy below takes bytes from pBytes, so a shorter decoded block would be read past its
    // end. 2 items of 4 bytes must decode to exactly 8.
    if (decoded != bytes)
    {
        std::free(pBytes);
        buf.Free();
        error = "size mis-match in buffer load";
        return false;
    }
    std::memcpy(buf.GetPtr(), pBytes, static_cast<size_t>(bytes));
    std::free(pBytes);
    return true;
}

void ReadComboSelector(CComboSelector& cs, const CVarList& m)
{
    std::string options, selection;
    uint32_t flags = 0;
    m.GetItemValueA("Options", VarID_string, &options);
    m.GetItemValueA("Selection", VarID_string, &selection);
    m.GetItemValueA("Flags", VarID_uint, &flags);
    cs.InitCS(options.c_str(), selection.c_str(), "", static_cast<int>(flags));

    std::string states;
    if (!(flags & CComboSelector::CS_MULTISELECT) || m.GetItemTypeA("SelStates") != VarID_string ||
        !m.GetItemValueA("SelStates", VarID_string, &states))
        return;
    // Selecting makes an option current: the one named by Selection is
    // selected last so that it stays current.
    const int current = cs.GetCurSelI();
    // The shorter of the option list and the text ends the loop. With "101" and current 0, option
    // 2 is selected here and option 0 after the loop.
    for (int i = 0; i < cs.nOptions() && i < static_cast<int>(states.size()); ++i)
        if (states[static_cast<size_t>(i)] != '0' && i != current)
            (void)cs.SetSelI(i, true); // the index is in range, so it is taken
    if (current >= 0)
        (void)cs.SetSelI(current, true); // the index is in range, so it is taken
}

bool ReadWaterBody(CWaterBody& wb, const CVarList& m, std::string& error)
{
    int32_t id = wb.WaterID;
    int32_t type = wb.Type;
    m.GetItemValueA("WaterID", VarID_int, &id);
    // The water-map pixel holds the id in 16 bits.
    if (id < 0 || id > UINT16_MAX)
    {
        error = "water body id out of range (" + std::to_string(id) + ")";
        return false;
    }
    wb.WaterID = static_cast<uint16_t>(id);
    if (m.ItemExistsA("Name"))
        m.GetItemValueA("Name", VarID_string, &wb.Name);
    if (m.GetItemValueA("Type", VarID_int, &type))
        wb.Type = static_cast<uint8_t>(type);
    m.GetItemValueA("WaterLevel", VarID_float, &wb.WaterLevel);
    m.GetItemValueA("nPixels", VarID_int64, &wb.nPixels);
    m.GetItemValueA("xCoord", VarID_int, &wb.xCoord);
    m.GetItemValueA("yCoord", VarID_int, &wb.yCoord);
    return true;
}
} // namespace

bool WriteRecordMembers(VarID id, const void* pData, Writer& w, std::string& error)
{
    error.clear();
    switch (id)
    {
    case VarID_buffer:
        return WriteBuffer(*static_cast<const CBufferWrap*>(pData), w, error);
    case VarID_combosel:
        WriteComboSelector(*static_cast<const CComboSelector*>(pData), w);
        return true;
    case VarID_WaterBody:
        WriteWaterBody(*static_cast<const CWaterBody*>(pData), w);
        return true;
    default:
        return false;
    }
}

bool ReadRecordMembers(VarID id, void* pData, const CVarList& members, std::string& error)
{
    error.clear();
    switch (id)
    {
    case VarID_buffer:
        return ReadBuffer(*static_cast<CBufferWrap*>(pData), members, error);
    case VarID_combosel:
        ReadComboSelector(*static_cast<CComboSelector*>(pData), members);
        return true;
    case VarID_WaterBody:
        return ReadWaterBody(*static_cast<CWaterBody*>(pData), members, error);
    default:
        return false;
    }
}
} // namespace m4tr::xml
