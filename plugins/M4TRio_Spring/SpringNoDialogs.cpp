// Without windows the settings dialogs cannot run: they answer Cancel, so
// the commands that need them stop with nothing changed.
#include "SpringPlugin.h"

namespace spring
{
int RunFeatureManager()
{
    return kIDCANCEL;
}

int RunMetalDialog()
{
    return kIDCANCEL;
}
} // namespace spring
