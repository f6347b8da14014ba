/*
 * Tests the language lookup and the named texts of the application, both kept in the global
 * settings tree: the selector at Local.Language and the texts at Strings.<language>.<name>. The
 * first lookup creates the selector, and later lookups read it. Because the tree outlives a test,
 * the fixture deletes both branches afterwards, so one test's language or texts cannot reach the
 * next.
 */
#include <gtest/gtest.h>

#include "app/CM4TRApp.h"
#include "support/LogEnv.h"
#include "vars/CComboSelector.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using m4tr::test::LogEnv;

namespace
{
class AppStrings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VARFAC_IsTypeRegistered(VarID_combosel))
        {
            ASSERT_TRUE(VARS_RegisterDataTypes());
        }
    }
    void TearDown() override
    {
        SettingsTree().DeleteItemA("Local");
        SettingsTree().DeleteItemA("Strings");
    }
    LogEnv m_Log;
};
} // namespace

TEST_F(AppStrings, FirstLookupSetsUpTheLanguageSelector)
{
    std::string lang;
    ASSERT_TRUE(GetLanguage(lang));
    EXPECT_EQ(lang, "en-au");
    void* data = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("Local.Language", VarID_combosel, &data));
    std::string options;
    static_cast<CComboSelector*>(data)->GetOptionsA(options);
    EXPECT_EQ(options, "en-au");

    // GetLanguage follows the current choice of the selector, not its first option: with
    // "en-au|de" and the choice "de" it must return "de".
    ASSERT_TRUE(static_cast<CComboSelector*>(data)->InitCS("en-au|de", "de", nullptr, 0));
    ASSERT_TRUE(GetLanguage(lang));
    EXPECT_EQ(lang, "de");
}

TEST_F(AppStrings, GetStringWithCreateStoresTheDefault)
{
    std::string text = "Hello";
    ASSERT_TRUE(GetString("Greeting", text, true));
    EXPECT_EQ(text, "Hello");
    std::string stored;
    ASSERT_TRUE(SettingsTree().GetItemValueA("Strings.en-au.Greeting", VarID_string, &stored));
    EXPECT_EQ(stored, "Hello");

    // Once stored, a text wins over the caller's default, which is overwritten with "Hello".
    text = "Other default";
    ASSERT_TRUE(GetString("Greeting", text, true));
    EXPECT_EQ(text, "Hello");

    std::string missing = "unchanged";
    EXPECT_FALSE(GetString("Missing", missing, false));
    EXPECT_EQ(missing, "unchanged");
    EXPECT_FALSE(SettingsTree().ItemExistsA("Strings.en-au.Missing"));
    EXPECT_FALSE(GetString(nullptr, missing, true));
    EXPECT_TRUE(m_Log.LogView.Texts().empty());
}

TEST_F(AppStrings, SetStringWritesAndNullDeletes)
{
    // The percent sign must come back unchanged, so the text cannot be used as a format string.
    ASSERT_TRUE(SetString("Title", "100% done"));
    std::string text;
    ASSERT_TRUE(GetString("Title", text, false));
    EXPECT_EQ(text, "100% done");
    ASSERT_TRUE(SetString("Title", nullptr));
    EXPECT_FALSE(GetString("Title", text, false));
    EXPECT_TRUE(SetString("Title", nullptr)); // deleting nothing is fine
    EXPECT_FALSE(SetString(nullptr, "x"));
}
