#pragma once
// One plug-in or script menu item (the data of a variable of type id 520):
// what runs when the item is chosen and what updates its state.
#include <cstdint>
#include <string>

class CExtMenuOption
{
public:
    int64_t Value = 0;
    std::string Script;       // run when the item is chosen
    std::string UpdateScript; // run to update the item's state
    std::string Text;         // the item text
    bool Flag = false;
};
