#pragma once
// What the custom import dialog does, without its window: the layer types
// of its list, the name and type a chosen file suggests, and the import
// itself. Questions and refusals go through the host's message boxes.
#include <cstdint>
#include <string>

struct ImportLayerType
{
    const char* Text;
    int32_t MapType; // 0 for the "[ select type ]" line
};

// The list's lines in order.
const ImportLayerType* IMPORTMAP_LayerTypes(int& count);
// The line of a map type; -1 when the type is not in the list.
int IMPORTMAP_IndexOfType(int32_t mapType);
// When name is empty: the name (and list line) the chosen file suggests.
void IMPORTMAP_Suggest(const std::string& file, std::string& name, int& typeIndex);
// Imports the file as the project layer; true when the dialog may close,
// false when it stays open (after a message or a report).
bool IMPORTMAP_Import(const std::string& file, const std::string& name, int typeIndex);
