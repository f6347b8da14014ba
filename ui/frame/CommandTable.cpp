#include "ui/frame/CommandTable.h"

const CMapState& CFrameState::Map(const std::string& name) const
{
    static const CMapState missing;
    const auto it = Maps.find(name);
    return it == Maps.end() ? missing : it->second;
}

const CMapState* CFrameState::ShownLayer() const
{
    if (ShownMap.empty())
        return nullptr;
    const auto it = Layers.find(ShownMap);
    return it == Layers.end() ? nullptr : &it->second;
}

bool CFrameState::SettingTrue(const std::string& name) const
{
    if (!SettingBool)
        return false;
    const std::optional<bool> value = SettingBool(name);
    return value && *value;
}

CmdUi EvaluateCommand(const CommandRow& row, const CFrameState& state)
{
    CmdUi ui = row.Update ? row.Update(state) : CmdUi{};
    // A command nobody runs yet is never offered; an untouched item of a
    // command that runs counts as enabled.
    if (!row.Handler)
        ui.Enable = CmdTri::Off;
    else if (ui.Enable == CmdTri::Untouched)
        ui.Enable = CmdTri::On;
    return ui;
}
