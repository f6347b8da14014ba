// Files of the resources' folders: absolute names as they stand, relative
// ones inside their folder only.
#include <gtest/gtest.h>
#include <string>

#include "app/PathUtils.h"

TEST(ResolveResourceFileIn, RelativeNamesStayInsideTheirFolderAndAbsoluteOnesAreKept)
{
    struct Case
    {
        const char* name;
        bool ok;
        const char* path;
    };
    // Backslashes count as separators, and relative names are folded before the check.
    // "sub/../../Overlays2/hill.hff" would end in /res/Overlays2, which begins with the text
    // /res/Overlays but is another folder, so comparing text alone would let it through. Absolute
    // names keep even their "..".
    const Case cases[] = {
        {"hill.hff", true, "/res/Overlays/hill.hff"},
        {"sub\\hill.hff", true, "/res/Overlays/sub/hill.hff"},
        {"sub/../hill.hff", true, "/res/Overlays/hill.hff"},
        {"/data/hill.hff", true, "/data/hill.hff"},
        {"/data/../etc/hill.hff", true, "/data/../etc/hill.hff"},
        {"../hill.hff", false, ""},
        {"..\\..\\etc\\passwd", false, ""},
        {"sub/../../Overlays2/hill.hff", false, ""},
        {"", false, ""},
        {".", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A refused name must leave the caller's string as it was.
        std::string path = "untouched";
        EXPECT_EQ(ResolveResourceFileIn("/res", c.name, "Overlays", path), c.ok);
        EXPECT_EQ(path, c.ok ? c.path : "untouched");
    }
}
