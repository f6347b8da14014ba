/*
 * Keeps the display's text as a host list with one string item per line, and the largest line
 * width and height. SetText stores nothing until InitLines has created the list, and the readers
 * treat a missing list as empty.
 */
#include "CtHUD.h"

#include "TessaronRules.h"
#include "sdk/qelSDK.h"

CtHUD::~CtHUD()
{
    FreeHUD();
}

bool CtHUD::InitLines()
{
    if (!m_hLines)
        m_hLines = qvar_Create(qVarID_varlist);
    return m_hLines != nullptr;
}

void CtHUD::SetText(const std::string& text)
{
    if (!m_hLines || !qlist_DelAll(m_hLines))
        return;
    MaxWidth = 0;
    MaxHeight = 0;
    for (const std::string& line : tessaron::SplitHudLines(text))
    {
        qelVar item = qlist_CreateItem(m_hLines, qVarID_string, nullptr);
        // A line that cannot be stored does not count towards the sizes.
        if (!item || !qstr_SetText(item, line.c_str()))
            continue;
        int w = 0, h = 0;
        if (m_pHost)
            m_pHost->MeasureText(line, w, h);
        if (w > MaxWidth)
            MaxWidth = w;
        if (h > MaxHeight)
            MaxHeight = h;
    }
}

int CtHUD::nLines() const
{
    return m_hLines ? qlist_nItems(m_hLines) : 0;
}

std::string CtHUD::GetLine(int index) const
{
    qelVar item = m_hLines ? qlist_GetItemI(m_hLines, index) : nullptr;
    const char* text = item ? qstr_GetText(item) : nullptr;
    return text ? text : "";
}
