/*
 * Points process-wide environment variables into a new folder; Set saves the old values that the
 * destructor puts back.
 */
#include "support/TempEnv.h"

#include <cstdlib>
#include <random>
#include <unistd.h>

namespace m4tr::test
{
TempEnv::TempEnv()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;)
    {
        m_Root = base / ("m4tr-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        // False also when the folder already exists, so a taken name draws another number.
        if (std::filesystem::create_directory(m_Root, ec))
            break;
    }
    for (const char* sub : {"appdata", "profile", "temp", "xdg"})
        std::filesystem::create_directories(m_Root / sub);
    Set("APPDATA", (m_Root / "appdata").string());
    Set("USERPROFILE", (m_Root / "profile").string());
    Set("HOME", (m_Root / "profile").string());
    Set("TEMP", (m_Root / "temp").string());
    Set("TMPDIR", (m_Root / "temp").string());
    Set("XDG_DATA_HOME", (m_Root / "xdg").string());
    Set("USERNAME", std::string("tester"));
}

TempEnv::~TempEnv()
{
    for (const auto& [name, value] : m_Saved)
    {
        // No value means the variable was unset before, which differs from empty.
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_Root, ec);
}

void TempEnv::Set(const std::string& name, const std::optional<std::string>& value)
{
    // Only a name's first change is saved: from /a, setting /b then /c still restores /a.
    if (!m_Saved.count(name))
    {
        const char* old = std::getenv(name.c_str());
        m_Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}
} // namespace m4tr::test
