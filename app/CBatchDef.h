#pragma once
// One batch entry of the application list "BatchList" (the data of a variable
// of type id 330): which map definition to calculate, where to and how often.
#include <string>

#include "vars/CVarList.h"

class CBatchDef
{
public:
    std::string MapDefinition;    // path of the map definition file
    std::string OutputDir;        // output folder
    std::string RootName;         // root of the output names
    int nCopies = 1;              // number of copies
    CVarList Settings;            // the settings of the map definition
    std::string CompletionScript; // path of a script run when done
};
