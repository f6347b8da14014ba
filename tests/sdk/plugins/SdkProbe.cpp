// A test plug-in written only against the SDK. It registers two functions
// and one map file format with save and load hooks, and records its shutdown
// in a shared host list, so that tests can see a plug-in built on the SDK
// work through the real extension manager.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
void Record(const char* entry)
{
    // The list is shared, so it stays in the host for the test to read.
    qelVar list = qvar_GetSharedVar("SdkProbeCalls");
    if (!list)
        list = qvar_CreateShared(qVarID_varlist, "SdkProbeCalls");
    qelVar item = list ? qlist_CreateItem(list, qVarID_string, nullptr) : nullptr;
    if (item)
        (void)qstr_SetText(item, entry); // the test reads the list back
}

// Arguments "a" and "b" (int); the return value is their sum.
bool Add(qelVar rval, qelVar args)
{
    CqVar result;
    CqList list;
    if (!result.Attach(rval) || !list.Attach(args))
        return false;
    int32_t a = 0;
    int32_t b = 0;
    if (!list.GetItemValueA("a", qVarID_int, &a) || !list.GetItemValueA("b", qVarID_int, &b))
        return false;
    const int32_t sum = a + b;
    return result.SetValueEx(qVarID_int, &sum);
}

bool RegisterFunctions()
{
    CqList prototype;
    if (!prototype.CreateItem(qVarID_int, "a") || !prototype.CreateItem(qVarID_int, "b"))
        return false;
    return qfunc_Load("SdkProbe.Add", "SdkProbe_Add", qVarID_int, prototype.GetHandle()) &&
           qfunc_Load("SdkProbe.Throw", "SdkProbe_Throw", qVarID_bool, nullptr);
}

// The probe's map files: width and height, then the pixels as they lie in
// memory, copied through a contiguous copy of the map.
bool SaveProbeFile(qelVar hMap, const char* fileName)
{
    CqMap map;
    CqMap copy;
    if (!map.Attach(hMap) || !map.AsContiguousMap(copy))
        return false;
    std::FILE* f = std::fopen(fileName, "wb");
    if (!f)
        return false;
    const int32_t size[3] = {copy.GetWidth(), copy.GetHeight(), copy.GetMapType()};
    const size_t bytes = static_cast<size_t>(copy.nPixels()) * static_cast<size_t>(copy.GetPixelSize());
    const bool ok =
        std::fwrite(size, sizeof(size), 1, f) == 1 && std::fwrite(copy.GetDataPtr(), 1, bytes, f) == bytes;
    return std::fclose(f) == 0 && ok;
}

bool LoadProbeFile(qelVar hMap, const char* fileName)
{
    std::FILE* f = std::fopen(fileName, "rb");
    if (!f)
        return false;
    int32_t size[3] = {};
    bool ok = std::fread(size, sizeof(size), 1, f) == 1 && size[0] > 0 && size[1] > 0 && size[0] <= 4096 &&
              size[1] <= 4096;
    CqMap map;
    ok = ok && map.Attach(hMap) && qmap_Init(hMap, size[0], size[1], size[2], 1.0f, false) &&
         map.OpenDirectInterface();
    std::vector<unsigned char> pixel(static_cast<size_t>(ok ? map.GetPixelSize() : 0));
    for (int32_t y = 0; ok && y < size[1]; ++y)
        for (int32_t x = 0; ok && x < size[0]; ++x)
            ok = std::fread(pixel.data(), 1, pixel.size(), f) == pixel.size() &&
                 map.SetPixel(x, y, pixel.data());
    std::fclose(f);
    return ok;
}
bool Throw()
{
    throw std::runtime_error("probe");
}

bool Start()
{
    Record("InitPlugin");
    CqFormat format;
    if (!format.Create("Heightfield", "SDK probe map", "sdkp", "Probe") ||
        !format.SetFlags(qFormat_Load | qFormat_Save))
        return false;
    return RegisterFunctions();
}
} // namespace

extern "C"
{

    QEL_GUARDED_ENTRY(SdkProbe, SdkProbe_Add, Add(rval, args))
    QEL_GUARDED_ENTRY(SdkProbe, SdkProbe_Throw, Throw())
    QEL_GUARDED_INIT(SdkProbe, Start())
    QEL_GUARDED_SHUTDOWN(SdkProbe, Record("Shutdown"))
    QEL_GUARDED_EXPORT(SdkProbe, bool, qelSaveMapFile2, false,
                       (qelVar hMap, const char* FileName, qelVar, bool, qelVar),
                       SaveProbeFile(hMap, FileName))
    QEL_GUARDED_EXPORT(SdkProbe, bool, qelLoadMapFile2, false,
                       (qelVar hMap, const char* FileName, uint32_t, qelVar, bool, qelVar),
                       LoadProbeFile(hMap, FileName))

} // extern "C"
