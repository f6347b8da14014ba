// A test plug-in that reads a material through the SDK's material proxy at
// start-up, so that the proxy's shared function proxies exist when the
// plug-in is unloaded.
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

extern "C"
{

    bool qelInitPlugin(void)
    {
        return qelGuard("SdkMaterialProbe::qelInitPlugin", false,
                        []
                        {
                            CqMaterial material;
                            CqStr fileName;
                            return material.GetMaterialA("Rock") &&
                                   material.GetString("FileName", fileName.GetHandle());
                        });
    }

} // extern "C"
