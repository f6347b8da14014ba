#include "app/CM4TRApp.h"

#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/Version.h"
#include "platform/VersionInfo.h"

CM4TRApp::CM4TRApp() = default;

CM4TRApp::~CM4TRApp() = default;

CM4TRApp& theApp()
{
    // Built on first use, so code running during static initialisation may
    // already log and report. Never destroyed: the settings tree it holds
    // needs the type factory of the variable library, whose own statics may
    // be gone by the time exit-time destructors run.
    static CM4TRApp* const app = new CM4TRApp;
    return *app;
}

void CM4TRApp::SetVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t kind, std::uint16_t build)
{
    CProgramState& state = ProgramState();
    state.VersionMajor = static_cast<std::uint8_t>(major & 0xFF);
    state.VersionMinor = static_cast<std::uint8_t>(minor & 0xFF);
    state.BuildKind = static_cast<std::uint8_t>(kind & 0xFF);
    state.BuildNumber = static_cast<std::uint8_t>(build & 0xFF);
}

bool CM4TRApp::ReadVersionBlock(const std::string& programFile, std::string& errorText)
{
    platform::FileVersion version;
    switch (platform::ReadFileVersion(programFile, version))
    {
    case platform::VersionReadResult::Ok:
        break;
    case platform::VersionReadResult::CannotReadFile:
        errorText = "CM4TRApp::InitInstance error:\r\n - cannot get EXE version info size";
        return false;
    case platform::VersionReadResult::NotElf:
        errorText = "CM4TRApp::InitInstance error:\r\n - cannot get EXE version info";
        return false;
    case platform::VersionReadResult::NoRecord:
        errorText = "CM4TRApp::InitInstance error:\r\n - cannot get fixed file version info";
        return false;
    }
    SetVersion(version.Parts[0], version.Parts[1], version.Parts[2], version.Parts[3]);
    // The program file's own date beats the date this library was compiled.
    if (std::string date = FormatBuildDate(version.BuildDate.c_str()); !date.empty())
        ProgramState().BuildDate = date;
    errorText.clear();
    return true;
}
