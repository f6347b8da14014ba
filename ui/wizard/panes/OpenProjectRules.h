#pragma once
// What the open-project pane makes of a file name: the kind of file by its
// extension (the text after the last dot, as for project files), and the
// calls that open it.
#include <string>

class COrvelBlock;

enum class OpenFileKind
{
    Unsupported,
    Project,              // .proj, .mgf, .qproj
    Mosaic,               // .mmf
    QMap,                 // .qmap
    HeightField,          // a native height-field format
    HeightFieldNonNative, // a height-field format that needs the import options pane
    WaterMap,             // .wmf
};

std::string OpenFileExt(const std::string& fileName);
OpenFileKind ClassifyOpenFile(const std::string& fileName);

// Appends the calls that open the file; an unhandled kind appends nothing
// and logs it. A non-native height-field file leaves its import to the
// import options pane that follows.
bool AppendOpenCalls(COrvelBlock& main, const std::string& fileName);
