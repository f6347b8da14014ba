#pragma once
// A mask generator (type id 344, "maskgen"): how terrain data becomes a byte
// mask map. Four range criteria (altitude in metres, gradient as rise over
// run, water-table depth in metres, salinity in percent) and a list of
// land-type weights. Its variable-list form is the content of a mask file
// (".mask.xml", list "MaskInfo"); a mask's name is its file, relative to the
// masks folder ("<resources>/Masks") when the file lies under it.
#include <cstdint>
#include <string>

#include "app/CMaskCriteria.h"

class CVarList;

// Bits of a land-type weight entry's "Flags".
enum : uint32_t
{
    MASKGEN_EXACT_CLIMATE = 1, // "CliName" must equal the climate's name (any case)
    MASKGEN_EXACT_TYPE = 2,    // "TypeName" must equal the land type's name (any case)
    MASKGEN_MULTIPLY = 4,      // multiply the weight so far by Param instead of replacing it
};

// One land-type weight entry. In the record's list an entry is an unnamed
// variable list of exactly the items "CliName" (string), "TypeName" (string),
// "Param" (float, 1.0 is 100 %) and "Flags" (uint), in that order; the
// list pane reads them by position, the calculation by name. Empty names
// match every climate / land type; otherwise a name matches as a substring
// (any case) unless its exact flag is set.
struct CMaskLandTypeEntry
{
    std::string CliName;
    std::string TypeName;
    float Param = 1.0f;
    uint32_t Flags = 0;

    // Reads the four items by name; false (no report) when one is missing
    // or of another type.
    [[nodiscard]] bool LoadVar(const CVarList& entry);
    // Replaces the entry list's items by the four items in their order.
    [[nodiscard]] bool SaveVar(CVarList& entry) const;
    // Appends the entry to a land-type list as a new unnamed variable list
    // (ppEntry: that variable); false after a report.
    [[nodiscard]] bool AddTo(CVarList& list, CVar** ppEntry = nullptr) const;
};

class CMaskGen : public CMaskCriteria
{
  public:
    CMaskGen();
    ~CMaskGen() = default;

    // Name, ranges and a deep copy of the land-type list, which replaces the
    // target's list.
    [[nodiscard]] bool CopyTo(CMaskGen* pTarget) const;
    // Opens the mask editor on the record; true when the user closed it with
    // OK (the editor has then saved the mask and copied it back here).
    [[nodiscard]] bool EditUI();

    // The "MaskInfo" form: LoadVar reads a var list of the mask file layout
    // ("MaskVer" "1.0" in any case; absent ranges and land-type list keep
    // what the record holds; the name is not touched); on a failure the
    // record stays as it was. SaveVar appends the items to a var list.
    [[nodiscard]] bool LoadVar(const CVar* pVar);
    [[nodiscard]] bool SaveVar(CVar* pVar) const;

    // Reads a mask file (a name ending ".mask.xml", any case); the record
    // changes only when the whole file loaded. The name becomes the path,
    // relative to the masks folder when the file lies under it.
    [[nodiscard]] bool LoadFile(const char* path);
    // Writes the file the name designates (a relative name lies in the masks
    // folder), whole or not at all.
    [[nodiscard]] bool SaveFile() const;
    // Renames the record after the path (made relative as in LoadFile) and
    // writes it.
    [[nodiscard]] bool SaveFileAs(const char* path);

    // The land-type weight entries (unnamed var lists, see above; the list is
    // GetLandTypeParams()). Empty means every land type weighs 1.
    int nLandTypeParams() const;

    std::string Name; // empty for a new mask
};

// The masks folder, "<resources>/Masks"; false (reported) without the
// resources path setting.
[[nodiscard]] bool MASKGEN_GetMasksDir(std::string& out);
// Whether the extension of the file name (all after its first dot) is
// "mask.xml", in any case.
[[nodiscard]] bool MASKGEN_IsMaskFileName(const std::string& path);

// "maskgen.LoadFile" (hMaskGen: a handle to a mask generator, FileName):
// the return value is LoadFile's result; false only for a malformed call.
bool qelfunc_classes_MaskGen_LoadFile(CVar* pRval, CVar* pArgs);
