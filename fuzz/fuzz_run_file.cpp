// Batch files (".run"): entries naming map definitions, output folders, copy
// counts and completion scripts beside the file. The folder holds a map
// definition of each kind (good, in a subfolder, without settings, not a
// variable file) and a script for the inputs to name.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/BatchFiles.h"
#include "app/CBatchDef.h"
#include "app/ServiceTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

using m4tr::fuzz::Fail;

namespace
{
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

void WriteText(const char* relative, const std::string& text)
{
    m4tr::fuzz::WriteInput(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool Setup()
{
    m4tr::fuzz::Init();
    const std::string settings =
        std::string(kDecl) +
        "<varlist name=\"Settings\">\r\n\t<string name=\"Source\">A</string>\r\n"
        "\t<varlist name=\"HF\">\r\n\t\t<int name=\"nx\">512</int>\r\n\t</varlist>\r\n</varlist>\r\n";
    WriteText("batch/a.def.xml", settings);
    WriteText("batch/maps/b.def.xml", settings);
    WriteText("batch/bare.def.xml", std::string(kDecl) + "<int name=\"Other\">1</int>\r\n");
    WriteText("batch/bad.def.xml", "bad");
    WriteText("batch/other.txt", "text");
    WriteText("batch/scripts/done.qs", "x");
    return VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes() &&
           APP_RegisterServiceTypes();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready)
        Fail("the batch types cannot be registered");

    const std::string path = m4tr::fuzz::WriteInput("batch/jobs.run", data, size);
    (void)LoadBatchFile(path); // the fuzz looks for crashes, not results
    // Whatever reached the queue is a whole entry.
    void* pData = nullptr;
    if (SettingsTree().GetItemDataA("BatchList", VarID_varlist, &pData) && pData)
    {
        const auto& list = *static_cast<CVarList*>(pData);
        for (int i = 0; i < list.nItems(); ++i)
        {
            void* pEntry = nullptr;
            if (!list.GetItemDataI(i, VarID_BatchDef, &pEntry) || !pEntry)
                Fail("the queue holds something that is not a batch entry");
            const auto& entry = *static_cast<const CBatchDef*>(pEntry);
            if (entry.MapDefinition.empty() || entry.nCopies < 1)
                Fail("an entry without a map definition or copies was queued");
        }
    }
    ClearBatchList();
    return 0;
}
