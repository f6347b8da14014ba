// The script editor plug-in: "UI.ScriptEditor.EditScriptUI" (Script,
// Flags, hReturnInfo) opens a script text or file in a modal editor of its
// own, or in the plug-in's one shared modeless editor window. The result is
// 0 when done, -1 when cancelled or not done.
#include <string>

#include "CScriptEditorDlg.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
// The shared modeless editor: made at start, its window on first use,
// destroyed at shutdown.
CScriptEditorDlg* g_pSharedEditor = nullptr;

bool SetInt(qelVar rval, int value)
{
    return rval && qvar_SetValueEx(rval, qVarID_int, &value);
}

// Writes one string item of the return list: an existing string is
// overwritten, an item of another type kept, a missing one created.
void SetReturnItem(qelVar hList, const char* name, const std::string& value)
{
    qelVar item = qlist_GetItemA(hList, name);
    if (item && !qvar_IsType(item, qVarID_string))
        return;
    if (!item)
        item = qlist_CreateItem(hList, qVarID_string, name);
    if (item)
        qstr_SetText(item, value.c_str());
}

bool FillEditor(CScriptEditorDlg& editor, const std::string& script, unsigned flags)
{
    if (flags & CScriptEditorDlg::FLAG_FILE)
    {
        if (!editor.LoadScript(script))
        {
            qelReportError("kvScriptEditor::EditorUI error:\r\n - call to LoadScript failed");
            return false;
        }
    }
    else
        editor.SetNewScript(script);
    editor.SetFlags(flags);
    return true;
}

bool EditorUIBody(qelVar rval, qelVar args)
{
    if (!SetInt(rval, -1))
        return false;
    CqVar list;
    if (!list.Attach(args)) // reported by the proxy
        return false;
    qelVar hScript = qlist_GetItemI(args, 0);
    qelVar hFlags = qlist_GetItemI(args, 1);
    qelVar hInfo = qlist_GetItemI(args, 2);
    uint32_t flags = 0;
    qelVar hReturnInfo = nullptr;
    if (!hScript || !qvar_IsType(hScript, qVarID_string) || !hFlags ||
        !qvar_GetValueEx(hFlags, qVarID_uint, &flags) || !hInfo ||
        !qvar_GetValueEx(hInfo, qVarID_hvar, &hReturnInfo))
        return false;
    const std::string script = qstr_GetText(hScript) ? qstr_GetText(hScript) : "";

    if (flags & CScriptEditorDlg::FLAG_MODELESS)
    {
        CScriptEditorDlg* editor = g_pSharedEditor;
        if (!editor)
        {
            qelReportError(
                "kvScriptEditor::EditorUI error:\r\n - invalid handle to DLL dialog in modeless case");
            return false;
        }
        // The question follows the flags of the request that filled the window.
        if (editor->IsOnScreen() && editor->IsModified() && !editor->QuerySaveChanges())
            return true;
        if (!FillEditor(*editor, script, flags))
            return false;
        if (!editor->ShowModeless())
            return false;
        return SetInt(rval, 0);
    }

    // A modal editor lives for this one call.
    CScriptEditorDlg modal;
    CScriptEditorDlg* editor = &modal;
    if (!FillEditor(*editor, script, flags))
        return false;
    if (editor->DoModal() != platform::IDOK)
        return SetInt(rval, -1);
    if (hReturnInfo)
    {
        SetReturnItem(hReturnInfo, "Script", editor->GetScript());
        SetReturnItem(hReturnInfo, "FileName", editor->GetFileName());
        SetReturnItem(hReturnInfo, "ScriptName", editor->GetScriptName());
    }
    return SetInt(rval, 0);
}

void DeleteSharedEditor()
{
    if (!g_pSharedEditor)
        return;
    // Deleted at once, not at the next idle time: the plug-in's code goes
    // away with the library.
    delete g_pSharedEditor;
    g_pSharedEditor = nullptr;
}
bool InitPlugin()
{
    if (!qfunc_LoadWithArgs(
            "UI.ScriptEditor.EditScriptUI", "EditorUI", qVarID_int,
            {{"Script", qVarID_string}, {"Flags", qVarID_uint}, {"hReturnInfo", qVarID_hvar}}))
        return false;
    if (!g_pSharedEditor)
        g_pSharedEditor = new CScriptEditorDlg;
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(kvScriptEditor, EditorUI, EditorUIBody(rval, args))

    QEL_GUARDED_INIT(kvScriptEditor, InitPlugin())

    QEL_GUARDED_SHUTDOWN(kvScriptEditor, DeleteSharedEditor())

} // extern "C"
