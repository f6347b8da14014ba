#include "CtLandscape.h"

#include "TessaronRules.h"
#include "sdk/qelSDK.h"

CtLandscape::~CtLandscape()
{
    FreeData();
}

void CtLandscape::Hold(qelVar& slot, qelVar map)
{
    slot = map;
    if (slot && !qmap_SetBusyFlag(slot, true))
        qelWriteToLog("CtLandscape::InitLandscape warning:\r\n - cannot mark map busy");
}

bool CtLandscape::InitLandscape(qelVar hHF, qelVar hWM, qelVar hTX, CtCamera* camera, uint32_t flags)
{
    if (m_Initialised)
        FreeData();
    m_pCamera = camera;
    if (!hHF)
        return qelReportFailure("CtLandscape::InitLandscape", "no heightfield found");
    if (qmap_GetWidth(hHF) <= 0)
        return qelReportFailure("CtLandscape::InitLandscape", "heightfield is not initialised");
    m_Width = qmap_GetWidth(hHF);
    m_Height = qmap_GetHeight(hHF);
    const float scale = qmap_GetHorizScale(hHF);
    m_HorizScale = scale > 0.0f ? scale : 1.0f;
    Hold(m_hHF, hHF);
    Hold(m_hWM, qmap_GetMapType(hWM) != 0 ? hWM : nullptr);
    Hold(m_hTX, qmap_GetMapType(hTX) != 0 ? hTX : nullptr);
    tessaron::ApplyRenderModeFlags(flags, RenderMode);
    m_Initialised = true;
    return true;
}

bool CtLandscape::FreeData()
{
    for (qelVar* slot : {&m_hHF, &m_hWM, &m_hTX})
    {
        if (*slot && !qmap_SetBusyFlag(*slot, false))
            qelWriteToLog("CtLandscape::FreeData warning:\r\n - cannot clear busy flag");
        *slot = nullptr;
    }
    DeleteChildren();
    m_Initialised = false;
    return true;
}

bool CtLandscape::GetAltitude(int x, int y, float& out) const
{
    return m_hHF && qmap_GetPixel(m_hHF, x, y, &out);
}
