/*
 * Both functions work only on the strings passed in and return their result, so printing the text
 * and ending the process stay with the caller.
 */
#include "ui/program/ProgramCommandLine.h"

#include <filesystem>

bool Program_WantsHelp(const std::vector<std::string>& args)
{
    // Counting starts at 1 to skip the program path; an empty list gives false. The match is
    // exact, so "-H" or "--help=x" does not count.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--help" || args[i] == "-h")
            return true;
    return false;
}

std::string Program_UsageText(const std::string& programPath)
{
    std::string name = std::filesystem::path(programPath).filename().string();
    // A path that is empty or ends in a separator, such as "/opt/m4tr/", has no file name.
    if (name.empty())
        name = "M4TR_x64";
    // The seven spaces opening the second line match the width of "Usage: ", which aligns both
    // forms for any program name.
    return "Usage: " + name + " [FILE] [/restart]\n"
           "       " + name + " --help\n"
           "\n"
           "Starts M4TR. FILE, when given, is opened once start-up is complete:\n"
           "  a project (.proj, .mgf, .qproj), a mosaic (.mmf), a map (.qmap),\n"
           "  a batch file (.def.xml, .run), a patch file (.patch.txt),\n"
           "  a plug-in to install (.qel), a script (.qs, .qs.txt, .py),\n"
           "  a graph (.qgraph), or a height field or texture image to import.\n"
           "\n"
           "Options:\n"
           "  /restart     start without asking a session of M4TR that runs already\n"
           "               (the program passes it when it restarts itself)\n"
           "  -h, --help   print this text and exit\n";
}
