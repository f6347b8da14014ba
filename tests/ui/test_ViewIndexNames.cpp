// The view's value names of a shown map, as the plug-ins write them: a list
// of unnamed texts under "MapViewOptions.<map>.IndexNames".
#include <gtest/gtest.h>
#include <string>

#include "ViewDriving.h"
#include "ViewFrameFixture.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "support/LogEnv.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// Each test gets a fresh fixture. Log is a member, so it is capturing before SetUp runs and still
// exists when TearDown is done.
class ViewIndexNames : public m4tr::test::ViewFrameFixture
{
  protected:
    m4tr::test::LogEnv Log;
};
} // namespace

TEST_F(ViewIndexNames, AMapWhoseNamesAreUnnamedTextsShowsWithoutAnError)
{
    CMapWrap* map = nullptr;
    ASSERT_TRUE(GetOrCreateMap("Spring-Type", &map));
    ASSERT_TRUE(map->InitMap(16, 16, MAPTYPE_BYTE));
    map->SetMapFlag(MAPFLAG_READY, true);
    CVar* names = nullptr;
    ASSERT_TRUE(Group->Settings().List().CreateEx(VarID_varlist, "MapViewOptions.Spring-Type.IndexNames", &names));
    for (const std::string& text : {std::string("Grass - Temperate"), std::string("Rock - Temperate")})
    {
        CVar* item = nullptr;
        // The null name makes each item unnamed, so a text can be told from the others by its
        // place in the list alone.
        ASSERT_TRUE(names->GetList()->Create(VarID_string, nullptr, &item));
        ASSERT_TRUE(item->SetValue(&text));
    }
    ASSERT_EQ(names->GetList()->nItems(), 2);

    // The count taken here leaves out whatever the set-up wrote, so only texts added by showing
    // the map are checked.
    const size_t before = Log.LogView.Texts().size();
    ASSERT_TRUE(View->ShowMap("Spring-Type", true, false));
    // The log is read after this wait, since a text written while the map is still being drawn
    // would otherwise be missed.
    ASSERT_TRUE(m4tr::test::WaitViewShows(*View, *Group, "Spring-Type"));
    const auto texts = Log.LogView.Texts();
    for (size_t i = before; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].find("error"), std::string::npos) << texts[i];
}
