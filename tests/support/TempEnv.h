#pragma once
// A fresh temporary folder that stands in for the user's folders while a test
// runs: APPDATA, USERPROFILE, TEMP, HOME, TMPDIR and XDG_DATA_HOME point into
// it, and everything is restored and removed afterwards.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace m4tr::test
{
class TempEnv
{
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::filesystem::path& Root() const { return m_Root; }
    // Sets (or with nullopt unsets) an environment variable until destruction.
    void Set(const std::string& name, const std::optional<std::string>& value);

private:
    std::filesystem::path m_Root;
    std::map<std::string, std::optional<std::string>> m_Saved;
};
} // namespace m4tr::test
