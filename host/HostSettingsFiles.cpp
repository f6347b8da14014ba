#include "host/HostSettingsFiles.h"

#include "app/SettingsFiles.h"

bool HOST_SaveExtensionsFile()
{
    // An empty plug-in list leaves an existing file alone.
    return SaveExtensionsIni(false);
}

bool HOST_SaveFormatsFile()
{
    return SaveFormatsIni();
}
