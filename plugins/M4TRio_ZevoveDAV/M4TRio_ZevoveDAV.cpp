// Torque terrain files (".ter"): the import by version, the scripted and
// the interactive exports of versions 3 and 5 (one file or linked tiles),
// registered under the names the other plug-ins, the scripts and the
// program's menus call.
#include <algorithm>
#include <string>

#include "T3DExport.h"
#include "T3DMask.h"
#include "T3DMaterials.h"
#include "Ter7Export.h"
#include "TerProject.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"
#if M4TR_TER_WITH_DIALOG
#include "CT3DTexDlg.h"
#include "TerCommands.h"
#endif

M4TR_EMBED_VERSION_RECORD();

namespace
{
// One argument read by position; the message names the argument.
class ArgReader
{
  public:
    // A failed Attach is only recorded here. StartCall reports it through Attached before an
    // argument is read, so the readers below work on an attached list.
    ArgReader(qelVar hArgs, std::string prefix) : m_Prefix(std::move(prefix)) { m_Ok = m_List.Attach(hArgs); }
    bool Attached() const { return m_Ok; }

    // A missing item fails; an item of another type reads as no text.
    bool Text(int index, const char* what, std::string& out, bool& isNull)
    {
        // Two cases are kept apart: an absent position is an error that ends the call, while an
        // item that is present but holds no string sets isNull and succeeds, which lets an export
        // decide what a missing text means.
        const qelVar hItem = m_List.GetItemI(index);
        if (!hItem)
            return Fail(what);
        isNull = qvar_GetTypeID(hItem) != qVarID_string || !qstr_GetText(hItem);
        out = isNull ? std::string() : std::string(qstr_GetText(hItem));
        return true;
    }
    bool Value(int index, int32_t typeId, const char* what, void* out)
    {
        // The direct read works when the item already has the requested type, which spares the
        // conversion below for ordinary calls.
        if (m_List.GetItemValueI(index, typeId, out))
            return true;
        // A number of another type is converted (an int given for a float).
        const qelVar hItem = m_List.GetItemI(index);
        // The conversion goes into a temporary variable of the wanted type, so the caller's
        // argument keeps its own type. For zScale given as the int 2, the cast yields a float
        // variable and out receives 2.0. The failure is reported only when the cast path fails as
        // well.
        CqVar value;
        return (hItem && value.Create(typeId) && qvar_Cast(value.GetHandle(), typeId, hItem) &&
                value.GetValueEx(typeId, out)) ||
               Fail(what);
    }

  private:
    bool Fail(const char* what) { return qelReportFailureF(m_Prefix, "cannot get %s argument", what); }
    CqList m_List;
    std::string m_Prefix;
    bool m_Ok = false;
};

// Keeps a null text distinct from an empty one until the export is called. Get points into Value,
// so the pointer holds only while this object lives and Value is unchanged.
struct TextArg
{
    std::string Value;
    bool Null = true;
    const char* Get() const { return Null ? nullptr : Value.c_str(); }
};

bool SetResult(qelVar hRval, bool value, const std::string& prefix, const char* failure)
{
    // The address passed is that of the local parameter, which lives until the host call returns.
    // The failure text is reported only when storing the value fails.
    return qvar_SetValueEx(hRval, qVarID_bool, &value) || qelReportFailure(prefix, failure);
}

// The start of each registered export: the result false until the export
// is done, and the argument list attached.
bool StartCall(qelVar hRval, qelVar hArgs, const ArgReader& args, const std::string& prefix)
{
    // Storing false comes first, so that an early return on a bad argument leaves a definite false
    // in the result variable instead of whatever it held before.
    if (!SetResult(hRval, false, prefix, "cannot set rval"))
        return false;
    // A null argument list is rejected here even though the reader was already constructed from
    // it.
    return (hArgs && args.Attached()) || qelReportFailure(prefix, "cannot get arg list");
}

// Both exports read the same first eight arguments; version 5 has the two
// neighbour names before Flags.
bool ExportTer(int version, qelVar hRval, qelVar hArgs)
{
    // The version becomes part of the prefix, so messages from the shared code name the entry that
    // was called, for example ExtExportTer3 for version 3.
    const std::string prefix = "M4TRio_ZevoveDAV::ExtExportTer" + std::to_string(version);
    ArgReader args(hArgs, prefix);
    if (!StartCall(hRval, hArgs, args, prefix))
        return false;
    TextArg fileName, texDir, hfScript, txScript, neighbourX, neighbourY;
    int32_t x0 = 0;
    int32_t y0 = 0;
    float zOffset = 0.0f;
    float zScale = 0.0f;
    uint32_t flags = 0;
    // The chain stops at the first argument that cannot be read, so one message names one
    // argument. The positions follow the order in which AddScriptedTerPrototype adds the items; a
    // change there needs the same change here.
    bool ok = args.Text(0, "FileName", fileName.Value, fileName.Null) &&
              args.Text(1, "TexDir", texDir.Value, texDir.Null) && args.Value(2, qVarID_int, "x0", &x0) &&
              args.Value(3, qVarID_int, "y0", &y0) && args.Value(4, qVarID_float, "zOffset", &zOffset) &&
              args.Value(5, qVarID_float, "zScale", &zScale) &&
              args.Text(6, "HfScript", hfScript.Value, hfScript.Null) &&
              args.Text(7, "TxScript", txScript.Value, txScript.Null);
    // Skipped when an earlier read failed, so no second message follows. Version 3 leaves both
    // neighbour texts null.
    if (ok && version == 5)
        ok = args.Text(8, "NeighbourFilenameX", neighbourX.Value, neighbourX.Null) &&
             args.Text(9, "NeighbourFilenameY", neighbourY.Value, neighbourY.Null);
    // The two neighbour names push Flags back: with them it stands at position 10, without them at
    // position 8, right after TxScript.
    ok = ok && args.Value(version == 5 ? 10 : 8, qVarID_uint, "Flags", &flags);
    if (!ok)
        return false;
    // Get hands over a null pointer for a text that was missing or of another type, and the text
    // itself otherwise, an empty one included.
    const bool written = version == 3
                             ? M4TRio_ZevoveDAV::ExportTER3(fileName.Get(), texDir.Get(), x0, y0, zOffset,
                                                            zScale, hfScript.Get(), txScript.Get(), flags)
                             : M4TRio_ZevoveDAV::ExportTER5(fileName.Get(), texDir.Get(), x0, y0, zOffset,
                                                            zScale, hfScript.Get(), txScript.Get(),
                                                            neighbourX.Get(), neighbourY.Get(), flags);
    // The export's outcome travels in the result variable, not in the return value: a failed
    // export stores false and this function still returns true, as long as the store succeeds.
    return SetResult(hRval, written, prefix, "cannot set rval (2)");
}

// The registered version-7 export: eight arguments by position; the base
// texture's width is not returned.
bool ExportTer7Call(qelVar hRval, qelVar hArgs)
{
    const std::string prefix = "M4TRio_ZevoveDAV::ExtExportTer7";
    ArgReader args(hArgs, prefix);
    if (!StartCall(hRval, hArgs, args, prefix))
        return false;
    // Only Value of these two is passed on, so a null text reaches the export as an empty string,
    // unlike in ExportTer, which passes the null on.
    TextArg fileName, texDir;
    int32_t x0 = 0, y0 = 0, tileSize = 0;
    float zOffset = 0.0f, zScale = 0.0f;
    uint32_t flags = 0;
    // Positions 0 to 7 match the list that InitPlugin registers for this export. TileSize sits at
    // 4, before the two floats, so zOffset and zScale stand one position later than in the other
    // versions.
    if (!(args.Text(0, "FileName", fileName.Value, fileName.Null) &&
          args.Text(1, "TexDir", texDir.Value, texDir.Null) && args.Value(2, qVarID_int, "x0", &x0) &&
          args.Value(3, qVarID_int, "y0", &y0) && args.Value(4, qVarID_int, "TileSize", &tileSize) &&
          args.Value(5, qVarID_float, "zOffset", &zOffset) && args.Value(6, qVarID_float, "zScale", &zScale) &&
          args.Value(7, qVarID_uint, "Flags", &flags)))
        return false;
    // The export takes the width by reference and needs a variable for it. It starts at 0 and its
    // final value is dropped; ExportTER7Entry is the way to get it back.
    int32_t width = 0;
    const bool written = M4TRio_ZevoveDAV::ExportTER7(fileName.Value, texDir.Value, x0, y0, tileSize, width,
                                                      zOffset, zScale, flags);
    return SetResult(hRval, written, prefix, "cannot set rval (2)");
}

// The interactive import: the file chosen in the host's file dialog.
bool ImportTerUI()
{
    // No path, or an empty one, ends the command with true: backing out of the file dialog is no
    // error.
    const auto path = CqFileSel::Ask(true, "", "Torque Terrain file (*.ter)|*.ter|All files (*.*)|*.*|",
                                     "ter", "", "Import Torque TER");
    if (!path || path->empty())
        return true;
    // Cancelling during the import counts as success as well, but returns before the view is
    // switched. Only a file that was really read reaches qview_ShowMap.
    switch (M4TRio_ZevoveDAV::ImportTERAsked(*path))
    {
    case M4TRio_ZevoveDAV::ImportOutcome::Failed:
        return false;
    case M4TRio_ZevoveDAV::ImportOutcome::Cancelled:
        return true;
    case M4TRio_ZevoveDAV::ImportOutcome::Read:
        break;
    }
    qview_ShowMap("HF");
    return true;
}

// Rebuilds one shared list in place, so the items of the previous registration must be removed
// first. The order of items fixes the positions that the export functions read by. A null list is
// passed over silently.
void AddPrototype(qelVar hList, std::initializer_list<std::pair<const char*, int32_t>> items)
{
    if (!hList)
        return;
    qlist_DelAll(hList);
    for (const auto& [name, typeId] : items)
        qlist_CreateItem(hList, typeId, name);
}

// The arguments of the v3 and v5 exports, which carry the two scripts; v5
// also names the neighbouring tiles' files.
void AddScriptedTerPrototype(qelVar hList, bool neighbours)
{
    AddPrototype(hList, {{"FileName", qVarID_string},
                         {"TexDir", qVarID_string},
                         {"x0", qVarID_int},
                         {"y0", qVarID_int},
                         {"zOffset", qVarID_float},
                         {"zScale", qVarID_float},
                         {"HeightfieldScript", qVarID_string},
                         {"TextureScript", qVarID_string}});
    // AddPrototype returns without a sign when the list is null, so the test is repeated before
    // items are added directly.
    if (!hList)
        return;
    if (neighbours)
    {
        qlist_CreateItem(hList, qVarID_string, "NeighbourFilenameX");
        qlist_CreateItem(hList, qVarID_string, "NeighbourFilenameY");
    }
    // Added last for both versions, which puts it at position 10 after the neighbour names and at
    // position 8 without them, as ExportTer expects.
    qlist_CreateItem(hList, qVarID_uint, "Flags");
}

// The commands with a menu entry, in the order the entries are added; the
// export dialogs only where the program shows windows.
struct TerMenuCommand
{
    // The dotted name under which the command is registered with the host.
    const char* name;
    // The name of the exported entry in the extern "C" block at the end. It is a plain string, so
    // the compiler does not notice when the two drift apart.
    const char* proc;
    const char* menuText;
    uint32_t context;
};
// The import entry stands outside the condition, so the array has at least one element in a build
// without dialogs. An entry added inside the condition needs its exported function under the same
// condition.
constexpr TerMenuCommand kMenuCommands[] = {
#if M4TR_TER_WITH_DIALOG
    {"Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5_UI", "ExtExportTer5UI", "Torque TGEA.Export Torque TER (v5)",
     3},
    {"Torque.M4TRio_ZevoveDAV.TGEA.ExportMegaTer5_UI", "ExtExportMegaTer5UI",
     "Torque TGEA.Export Torque MegaTerrain (v5)", 3},
    {"Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI", "ExtExportTer3UI", "Torque TGE.Export Torque TER (v3)", 3},
    {"Torque.M4TRio_ZevoveDAV.T3D.ExportTer7_UI", "ExtExportTer7UI", "Torque T3D.Export Torque TER (v7)", 3},
    {"Torque.M4TRio_ZevoveDAV.T3D.MaterialManagerUI", "ExtT3DMtlManagerUI", "Torque T3D.Material Manager", 3},
#endif
    {"Torque.M4TRio_ZevoveDAV.ImportTerUI", "ExtImportTerUI", "Import Torque TER", 2},
};

// Turns C arguments into those of the library: null texts become empty strings, and the width is
// read from the caller's variable and written back to it.
bool ExportTER7Entry(const char* fileName, const char* texDir, int32_t x0, int32_t y0, int32_t tileSize,
                     int32_t* baseTextureWidth, float zOffset, float zScale, uint32_t flags)
{
    // Without a variable from the caller the export starts from 0 and the width it leaves is
    // discarded.
    int32_t width = baseTextureWidth ? *baseTextureWidth : 0;
    const bool done = M4TRio_ZevoveDAV::ExportTER7(fileName ? fileName : "", texDir ? texDir : "", x0, y0,
                                                   tileSize, width, zOffset, zScale, flags);
    // Written back whether or not the export succeeded, so the caller should look at the return
    // value before using the width.
    if (baseTextureWidth)
        *baseTextureWidth = width;
    return done;
}

bool CalcFileHashEntry(const char* fileName, char* text, int32_t size)
{
    std::string hash;
    // The buffer is tested before the file is hashed, so an unusable buffer costs no file access.
    // At least one character of room is needed for the terminating zero, and on any failure here
    // the buffer is left untouched.
    if (!text || size < 1 || !M4TRio_ZevoveDAV::CalcFileHash(fileName ? fileName : "", hash))
        return false;
    // A hash that does not fit is shortened and the call still returns true. With size 5 and a
    // hash of 12 characters, 4 are copied and the zero goes to text[4].
    const std::size_t n = std::min<std::size_t>(hash.size(), static_cast<std::size_t>(size - 1));
    hash.copy(text, n);
    text[n] = '\0';
    return true;
}

bool ExportT3DEntry(const char* fileName, const char* texPath, const char* gameDir, int32_t terSize,
                    uint32_t options)
{
    M4TRio_ZevoveDAV::T3DPrepared p;
    // Preparation must answer Go before the choices are used. Done ends the call early as a
    // success; any other answer ends it as a failure.
    if (const auto o = M4TRio_ZevoveDAV::T3DPrepare(p); o != M4TRio_ZevoveDAV::T3DOutcome::Go)
        return o == M4TRio_ZevoveDAV::T3DOutcome::Done;
    M4TRio_ZevoveDAV::T3DChoices c;
    c.FileName = fileName ? fileName : "";
    c.TexPath = texPath ? texPath : "";
    c.GameDir = gameDir ? gameDir : "";
    c.N = terSize;
    // Each option is one bit, so they add up: options 5 is 1 + 4 and asks for the mission file and
    // the water block, without materials or splitting. Higher bits are ignored.
    c.Mission = (options & 1u) != 0;
    c.Materials = (options & 2u) != 0;
    c.WaterBlock = (options & 4u) != 0;
    c.Split = (options & 8u) != 0;
    // Only Failed gives false, so an outcome such as Done or Go counts as success for the caller.
    return M4TRio_ZevoveDAV::T3DExportAfterDialog(p, c, nullptr) != M4TRio_ZevoveDAV::T3DOutcome::Failed;
}

// Registers the exports with their arguments, then the menu commands.
bool InitPlugin()
{
    CqList proto;
    // If the list cannot be created, registration goes on with a null list: the prototype helpers
    // do nothing and the functions are registered without argument descriptions.
    const qelVar hList = proto.Create() ? proto.GetHandle() : nullptr;
    // The list is filled for version 5, handed over, then emptied and refilled for the next
    // function. Each fill therefore has to stand directly before the qfunc_Load it belongs to.
    AddScriptedTerPrototype(hList, true);
    if (!qfunc_Load("Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5", "ExtExportTer5", qVarID_bool, hList))
        return false;
    AddScriptedTerPrototype(hList, false);
    if (!qfunc_Load("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3", "ExtExportTer3", qVarID_bool, hList))
        return false;
    AddPrototype(hList, {{"FileName", qVarID_string},
                         {"TexDir", qVarID_string},
                         {"x0", qVarID_int},
                         {"y0", qVarID_int},
                         {"TileSize", qVarID_int},
                         {"zOffset", qVarID_float},
                         {"zScale", qVarID_float},
                         {"Flags", qVarID_uint}});
    // The first registration that fails ends the initialisation with false. Those made before it
    // are not taken back here.
    if (!qfunc_Load("Torque.M4TRio_ZevoveDAV.T3D.ExportTer7", "ExtExportTer7", qVarID_bool, hList))
        return false;
    // Menu commands take no prototype list and have no return value. They are added in array
    // order, so moving a row in kMenuCommands changes the order of these calls.
    for (const TerMenuCommand& c : kMenuCommands)
        if (!qfunc_LoadMenuCommand(c.name, c.proc, qVarID_void, c.menuText, c.context))
            return false;
    return true;
}
} // namespace

// C linkage keeps the exported names free of C++ decoration, which lets them be found by the plain
// strings used at registration.
extern "C"
{
    // One shared function serves both versions; the number passed here selects the argument
    // layout, the message prefix and the exporter.
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportTer3, ExportTer(3, rval, args))
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportTer5, ExportTer(5, rval, args))

    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtImportTerUI, ImportTerUI())

#if M4TR_TER_WITH_DIALOG
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportTer3UI, M4TRio_ZevoveDAV::ExportTer3UI())
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportTer7UI, M4TRio_ZevoveDAV::ExportTer7UI())
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtT3DMtlManagerUI, T3DMaterialManagerUI())
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportTer5UI, M4TRio_ZevoveDAV::ExportTer5UI())
    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportMegaTer5UI, M4TRio_ZevoveDAV::ExportMegaTer5UI())
#endif

    QEL_GUARDED_ENTRY(M4TRio_ZevoveDAV, ExtExportTer7, ExportTer7Call(rval, args))

    // The library's steps one by one, for the commands of other plug-ins
    // and for tests; only C types cross.
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_ExportTER7, false,
                       (const char* fileName, const char* texDir, int32_t x0, int32_t y0, int32_t tileSize,
                        int32_t* baseTextureWidth, float zOffset, float zScale, uint32_t flags),
                       ExportTER7Entry(fileName, texDir, x0, y0, tileSize, baseTextureWidth, zOffset, zScale,
                                       flags))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_LoadMaterialCS, false,
                       (qelVar hList, const char* fileName, const char* root),
                       M4TRio_ZevoveDAV::LoadMaterialCS(hList, fileName ? fileName : "", root ? root : ""))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_SaveMaterialCS, false,
                       (qelVar hList, const char* fileName, const char* gameDir, const char* texDir),
                       M4TRio_ZevoveDAV::SaveMaterialCS(hList, fileName ? fileName : "",
                                                        gameDir ? gameDir : "", texDir ? texDir : ""))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_MergeMaterialList, false,
                       (qelVar hOld, qelVar hNew, qelVar hDest),
                       M4TRio_ZevoveDAV::MergeMaterialList(hOld, hNew, hDest))
    // text receives at most size - 1 characters and a terminating zero.
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_CalcFileHash, false,
                       (const char* fileName, char* text, int32_t size),
                       CalcFileHashEntry(fileName, text, size))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_GenerateMtlMask, false, (qelVar hMask),
                       M4TRio_ZevoveDAV::GenerateMtlMask(hMask))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_GenerateAlphaMaps, false, (qelVar hMask),
                       M4TRio_ZevoveDAV::GenerateAlphaMaps(hMask))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_PrepareMaterialLib, false, (void),
                       M4TRio_ZevoveDAV::PrepareMaterialLib())
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_PrepareMaterialLibEx, false, (qelVar hList),
                       M4TRio_ZevoveDAV::PrepareMaterialLibEx(hList))
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_PrepareMaterial, false,
                       (qelVar hRecord, int32_t layer), M4TRio_ZevoveDAV::PrepareMaterial(hRecord, layer))

    // The T3D export with the export dialog's answers and without the
    // material manager: the checks, the tiles and the mission file. Options:
    // 1 mission file, 2 materials, 4 water block, 8 split into tiles.
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_ExportT3D, false,
                       (const char* fileName, const char* texPath, const char* gameDir, int32_t terSize,
                        uint32_t options),
                       ExportT3DEntry(fileName, texPath, gameDir, terSize, options))

    // The import of one file by path, for the import command.
    QEL_GUARDED_EXPORT(M4TRio_ZevoveDAV, bool, M4TRio_ZevoveDAV_ImportTER, false, (const char* path),
                       path != nullptr && M4TRio_ZevoveDAV::ImportTER(path))

    QEL_GUARDED_INIT(M4TRio_ZevoveDAV, InitPlugin())
} // extern "C"
