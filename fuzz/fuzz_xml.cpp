// XML variable files: whatever the reader takes must be written back, and the
// written text must read again to the same variables and write the same text.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "vars/CBufferWrap.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/DataTypes.h"
#include "vars/M4TRxml.h"
#include "vars/VarFactory.h"

using m4tr::fuzz::Fail;

namespace
{
template <typename T> bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Declared ahead because Same and SameList call each other, one level of nesting at a time.
bool Same(const CVar& a, const CVar& b, std::string& where);

// Order counts: item i is compared with item i only. Each level puts its own name in front of what
// the inner call found, so a changed c inside b inside root is given as "root.b.c". When the
// counts differ, where keeps the name Same gave it.
bool SameList(const CVarList& a, const CVarList& b, const std::string& name, std::string& where)
{
    if (a.nItems() != b.nItems())
        return false;
    for (int i = 0; i < a.nItems(); ++i)
    {
        CVar* ia = nullptr;
        CVar* ib = nullptr;
        std::string inner;
        if (!a.GetItemI(i, &ia) || !b.GetItemI(i, &ib) || !Same(*ia, *ib, inner))
        {
            where = name + "." + inner;
            return false;
        }
    }
    return true;
}

// Equal values, names and texts byte for byte (the writer escapes whatever
// the file cannot hold as it stands): the types without a comparison of their
// own, or with one that ignores letter case, are compared field by field (a
// format record names a plug-in only when it is a plug-in's). On a
// difference, where names the item.
bool Same(const CVar& a, const CVar& b, std::string& where)
{
    where = a.GetName();
    // Must come before the switch: the casts below apply the type of a to the data of b as well.
    if (a.GetTypeID() != b.GetTypeID() || a.GetName() != b.GetName())
        return false;
    switch (a.GetTypeID())
    {
    case VarID_varlist:
        return a.GetList() && b.GetList() && SameList(*a.GetList(), *b.GetList(), a.GetName(), where);
    case VarID_buffer:
    {
        const auto* ba = static_cast<const CBufferWrap*>(a.GetDataPtr());
        const auto* bb = static_cast<const CBufferWrap*>(b.GetDataPtr());
        if (!ba || !bb || ba->nItems() != bb->nItems() || ba->ItemSize() != bb->ItemSize())
            return false;
        // Both factors are widened before they are multiplied, so 70000 items of 70000 bytes do
        // not overflow a 32-bit int.
        const size_t bytes = static_cast<size_t>(ba->nItems()) * static_cast<size_t>(ba->ItemSize());
        // An empty buffer is equal without a look at its pointers, since memcmp may not be given a
        // null pointer even for zero bytes.
        return bytes == 0 || std::memcmp(ba->GetPtr(), bb->GetPtr(), bytes) == 0;
    }
    case VarID_WaterBody:
    {
        const auto* wa = static_cast<const CWaterBody*>(a.GetDataPtr());
        const auto* wb = static_cast<const CWaterBody*>(b.GetDataPtr());
        return wa && wb && wa->Name == wb->Name && wa->WaterID == wb->WaterID &&
               wa->xCoord == wb->xCoord && wa->yCoord == wb->yCoord && wa->Type == wb->Type &&
               SameBits(wa->WaterLevel, wb->WaterLevel) && wa->nPixels == wb->nPixels;
    }
    case VarID_FileConfig:
    {
        const CFileConfig* fa = FileConfigOf(&a);
        const CFileConfig* fb = FileConfigOf(&b);
        CVarList* oa = nullptr;
        CVarList* ob = nullptr;
        // The answers of GetOptionList are compared too, and that call fills oa and ob for the
        // return below. Without an option list the fields alone decide.
        if (!fa || !fb || fa->Default != fb->Default || fa->Flags != fb->Flags ||
            fa->FileExt != fb->FileExt || fa->FullName != fb->FullName ||
            fa->InfoStr != fb->InfoStr || fa->IsPluginFormat != fb->IsPluginFormat ||
            (fa->IsPluginFormat && fa->PluginName != fb->PluginName) ||
            fa->GetOptionList(&oa) != fb->GetOptionList(&ob))
            return false;
        return !oa || SameList(*oa, *ob, a.GetName(), where);
    }
    case VarID_filesel:
    {
        const auto* sa = static_cast<const CFileSelector*>(a.GetDataPtr());
        const auto* sb = static_cast<const CFileSelector*>(b.GetDataPtr());
        return sa && sb && sa->FileName == sb->FileName && sa->DefaultExt == sb->DefaultExt &&
               sa->DefaultDir == sb->DefaultDir && sa->FilterStr == sb->FilterStr &&
               sa->IsOpenDlg == sb->IsOpenDlg;
    }
    case VarID_dirsel:
    {
        const auto* da = static_cast<const CDirSelector*>(a.GetDataPtr());
        const auto* db = static_cast<const CDirSelector*>(b.GetDataPtr());
        return da && db && da->Path == db->Path;
    }
    case VarID_combosel:
    {
        const auto* ca = static_cast<const CComboSelector*>(a.GetDataPtr());
        const auto* cb = static_cast<const CComboSelector*>(b.GetDataPtr());
        std::string oa, ob, sa, sb;
        if (!ca || !cb)
            return false;
        ca->GetOptionsA(oa);
        cb->GetOptionsA(ob);
        // The && matters: both GetCurSelA calls have filled sa and sb before the two texts are
        // compared.
        return oa == ob && ca->GetCurSelA(sa) == cb->GetCurSelA(sb) && sa == sb;
    }
    case VarID_string:
    {
        std::string ta, tb;
        return a.GetValue(&ta) && b.GetValue(&tb) && ta == tb;
    }
    // A void variable has no data to compare; its type and name have already matched.
    case VarID_void:
        return true;
    default:
        // The data alone: the names were compared above.
        return a.GetDataPtr() && b.GetDataPtr() &&
               VARFAC_CompareData(a.GetTypeID(), a.GetDataPtr(), b.GetDataPtr());
    }
}
} // namespace

// Input the reader refuses is a normal end, not a finding. After it is accepted, each step must
// succeed. The code behind a Fail goes on to use the pointer that was just tested, so it relies on
// Fail not returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local is initialised once per process, so the types are registered on the first
    // input and later inputs reuse the answer. The && chain stops at the first registration that
    // fails.
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        return VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes();
    }();
    if (!ready)
        Fail("the variable types cannot be registered");

    // The first read takes a path, so the bytes go through a file and the file reader is exercised
    // as well; the second read works from memory.
    const std::string input = m4tr::fuzz::WriteInput("xml/in.xml", data, size);
    CVarList first;
    if (!M4TRxml_ReadFile(input.c_str(), &first, 0))
        return 0;
    CVar* pFirst = nullptr;
    if (first.nItems() != 1 || !first.GetItemI(0, &pFirst) || !pFirst)
        Fail("a file that was read gave no single root variable");

    // Written back in memory: the writer's text is the file's, without the
    // wait for the disk that every file save takes.
    std::string written;
    if (!M4TRxml_WriteString(pFirst, written))
        Fail("a variable that was read cannot be written back");
    CVarList second;
    if (!M4TRxml_ReadString(written, &second))
        Fail("the reader refuses what the writer wrote");
    CVar* pSecond = nullptr;
    if (second.nItems() != 1 || !second.GetItemI(0, &pSecond) || !pSecond)
        Fail("the written text gave no single root variable");
    std::string where;
    // On a difference, where holds the dotted path of the item, which goes into the message.
    if (!Same(*pFirst, *pSecond, where))
        Fail("the value of '" + where + "' changed on its way through a file");
    std::string again;
    if (!M4TRxml_WriteString(pSecond, again))
        Fail("a variable read from a written text cannot be written");
    // Compared with the first written text, not with the input, because accepted input need not be
    // in the writer's own form. This also catches differences in things Same does not look at.
    if (again != written)
        Fail("writing what was read from a written text gives another text");
    return 0;
}
