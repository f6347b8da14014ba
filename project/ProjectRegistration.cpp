// Start-up registration of the project layer: its record types with the type
// factory, its operations for the application layer, and the application
// variable that holds the project.
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "app/ProjectAccess.h"
#include "host/CProgressBox.h"
#include "maps/MapHooks.h"
#include "project/CMapGroup.h"
#include "project/COrvelBlock.h"
#include "project/COrvelFunc.h"
#include "project/COrvelProgram.h"
#include "project/COrvelToken.h"
#include "project/ProjectText.h"
#include "vars/VarFactory.h"
#include "vars/SettingsTree.h"

namespace
{
template <typename T>
void* CreateObject()
{
    return new T();
}

template <typename T>
void FreeObject(void* pData)
{
    delete static_cast<T*>(pData);
}

template <typename T>
bool CopyObject(const void* pSrc, void* pDst)
{
    return static_cast<const T*>(pSrc)->CopyTo(static_cast<T*>(pDst));
}

bool FormatToken(const void* pData, std::string& out, bool)
{
    const auto* pToken = static_cast<const COrvelToken*>(pData);
    const char* typeName = COrvelToken::TypeNameOf(pToken->TokenType);
    out = prj::Fmt("'%s' (%s)", pToken->Text.c_str(), typeName ? typeName : "");
    return true;
}

// The project's operations as the application layer calls them.
class CMapGroupOps final : public IMapGroupOps
{
public:
    bool SetGroupSetting(CMapGroup& group, const char* name, VarID id, const void* pValue) override
    {
        return group.SetGroupSetting(name, id, pValue);
    }
    bool IsInit(CMapGroup& group) override { return group.IsInit(); }
    bool HasProjectPath(CMapGroup& group) override { return group.HasProjectPath(); }
    bool RunCalcScript(CMapGroup& group, const std::string& script) override
    {
        return group.RunCalcScript(script.c_str());
    }
};

CMapGroupOps g_MapGroupOps;

// A progress box of the host, as map operations drive it.
class MapProgressBox final : public IMapProgressBox
{
public:
    MapProgressBox(const std::string& text, int64_t maximum, unsigned style) : m_Max(maximum)
    {
        m_Box.SetTitle(text);
        m_Box.ShowWnd(style);
    }
    ~MapProgressBox() override { m_Box.HideWnd(); }
    bool SetPos(int64_t pos) override { return m_Box.SetProgress(pos, m_Max); }
    void SetText(const std::string& text) override { m_Box.SetTitle(text); }

private:
    CProgressBox m_Box;
    int64_t m_Max;
};

// Map operations report their progress as a stage of the project's running
// calculation, or in a progress box of their own when none runs.
class ProjectProgressHost final : public IMapProgressHost
{
public:
    bool IsCalcRunning() override
    {
        CMapGroup* pGroup = nullptr;
        return GetMapGroup(&pGroup) && pGroup && pGroup->IsBusy();
    }
    void BeginCalcStage(const std::string& text) override
    {
        CMapGroup* pGroup = nullptr;
        if (!GetMapGroup(&pGroup) || !pGroup)
            return;
        pGroup->AddCalcStage(text.c_str());
        pGroup->StartCalcProgress(text.c_str(), true, true);
    }
    bool SetCalcProgress(int64_t count, int64_t total) override
    {
        CMapGroup* pGroup = nullptr;
        if (!GetMapGroup(&pGroup) || !pGroup)
            return true;
        return pGroup->SetCalcProgress(static_cast<uint64_t>(count < 0 ? 0 : count),
                                       static_cast<uint64_t>(total < 0 ? 0 : total));
    }
    void EndCalcStage() override
    {
        CMapGroup* pGroup = nullptr;
        if (GetMapGroup(&pGroup) && pGroup)
            pGroup->AdvanceCalcStage();
    }
    std::unique_ptr<IMapProgressBox> OpenProgressBox(const std::string& text, int64_t maximum, unsigned style) override
    {
        return std::make_unique<MapProgressBox>(text, maximum, style);
    }
};

ProjectProgressHost g_ProgressHost;
const char* const kMapGroupVar = "Map group";
} // namespace

bool Project_RegisterTypes()
{
    bool ok = true;
    ok &= VARFAC_RegisterType(VarID_OrvelProgram,
                              {CreateObject<COrvelProgram>, FreeObject<COrvelProgram>, nullptr, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelBlock, {CreateObject<COrvelBlock>, FreeObject<COrvelBlock>,
                                                 CopyObject<COrvelBlock>, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelFunc, {CreateObject<COrvelFunc>, FreeObject<COrvelFunc>,
                                                CopyObject<COrvelFunc>, nullptr, nullptr});
    ok &= VARFAC_RegisterType(VarID_OrvelToken, {CreateObject<COrvelToken>, FreeObject<COrvelToken>,
                                                 CopyObject<COrvelToken>, nullptr, FormatToken});
    ok &= VARFAC_RegisterType(VarID_MapGroup,
                              {CreateObject<CMapGroup>, FreeObject<CMapGroup>, nullptr, nullptr, nullptr});
    SetMapGroupOps(&g_MapGroupOps);
    maps_SetProgressHost(&g_ProgressHost);
    return ok;
}

bool Project_CreateAppMapGroup()
{
    void* pData = nullptr;
    if (!SettingsTree().CreateData(VarID_MapGroup, kMapGroupVar, &pData) || !pData)
    {
        ReportError("Project_CreateAppMapGroup error:\r\n - cannot create the project object");
        return false;
    }
    theApp().MapGroup = static_cast<CMapGroup*>(pData);
    return true;
}

void Project_DeleteAppMapGroup()
{
    CMapGroup* pGroup = theApp().MapGroup;
    if (pGroup)
    {
        // The calculation thread works on the project until it has ended.
        if (pGroup->IsBusy())
            pGroup->AbortCalc();
        pGroup->JoinCalcThread();
    }
    theApp().MapGroup = nullptr;
    const int index = SettingsTree().FindItemA(kMapGroupVar);
    if (index >= 0)
        SettingsTree().DeleteItemI(index);
}
