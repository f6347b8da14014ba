// Project settings files ("<project>.def.xml"), read when a project opens:
// a fixed project file with the input as its settings file beside it.
#include <cstdint>
#include <string>

#include "ProjectSetup.h"

namespace
{
// Setup writes this fixed project once per process, and each input is then stored beside it as the
// settings file before the project is opened. The project text stays the same from input to input,
// so only the settings bytes vary.
const char kProject[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                        "<varlist name=\"ProjectData\">\r\n"
                        "\t<int name=\"FileVersion\">1</int>\r\n"
                        "\t<varlist name=\"MapInfo\">\r\n"
                        "\t\t<varlist name=\"Terrain\">\r\n"
                        "\t\t\t<float name=\"HorizScale\">10</float>\r\n"
                        "\t\t</varlist>\r\n"
                        "\t\t<bool name=\"WrapFlag\">false</bool>\r\n"
                        "\t</varlist>\r\n"
                        "\t<varlist name=\"Maps\">\r\n"
                        "\t\t<varlist name=\"HF\">\r\n"
                        "\t\t\t<string name=\"Filename\">T_HF.mmf</string>\r\n"
                        "\t\t\t<string name=\"MapType\">HF</string>\r\n"
                        "\t\t</varlist>\r\n"
                        "\t</varlist>\r\n"
                        "</varlist>\r\n";

// Returns the path of the written project file, or an empty string when SetupProject fails, which
// the caller tests for.
std::string Setup()
{
    if (!m4tr::fuzz::SetupProject())
        return {};
    // Built from the array as a C string, so size() leaves out the terminating null and the file
    // ends with the last line end.
    const std::string text = kProject;
    return m4tr::fuzz::WriteInput("project/T.proj", reinterpret_cast<const uint8_t*>(text.data()),
                                  text.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string project = Setup();
    if (project.empty())
        m4tr::fuzz::Fail("the project cannot be set up");
    // Must precede OpenProject, and the base name T must match that of T.proj for the two to
    // belong together.
    m4tr::fuzz::WriteInput("project/T.def.xml", data, size);
    m4tr::fuzz::OpenProject(project);
    return 0;
}
