// The materials.cs reader of the terrain plug-in: every block it reads,
// written again by our writer, reads back to the same keys and values; a
// value the writer refuses holds a control character.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "MaterialsCsText.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<ter::CsBlock> blocks = ter::ParseMaterialsCs(text);
    std::string again = ter::MaterialsCsHeader();
    // Holds what the second parse must give back: only the keys that went into the text, in their
    // order.
    std::vector<ter::CsBlock> written;
    for (const ter::CsBlock& block : blocks)
    {
        again += "new TerrainMaterial()\r\n{\r\n";
        // Added even for a block that ends up without keys, so that the block counts still match
        // and back() below refers to this block.
        written.emplace_back();
        for (const ter::CsKey& key : block.Keys)
        {
            if (!ter::IsCsKeyName(key.Key))
                Fail("the reader kept a key that is no plain name");
            std::string line;
            if (!ter::MaterialsCsKeyLine(key.Key, key.Value, line))
            {
                bool control = false;
                // Without the cast, a byte such as 0xE9 would be -23 where char is signed and
                // would pass for a control character.
                for (const char c : key.Value)
                    control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                if (!control)
                    Fail("the writer refused a value without a control character");
                // The refused key is left out of both the text and the expected block: of three
                // keys with one refused, two must come back.
                continue;
            }
            again += line;
            written.back().Keys.push_back(key);
        }
        again += "};\r\n\r\n";
    }
    const std::vector<ter::CsBlock> back = ter::ParseMaterialsCs(again);
    // Equal counts here and in each block keep the indices below within both lists.
    if (back.size() != written.size())
        Fail("a written materials.cs reads back with another block count");
    for (std::size_t b = 0; b < back.size(); ++b)
    {
        if (back[b].Keys.size() != written[b].Keys.size())
            Fail("a written block reads back with another key count");
        // Keys are compared by position, so a changed order fails too, and a repeated name is
        // checked at each place it occurs.
        for (std::size_t k = 0; k < back[b].Keys.size(); ++k)
            if (back[b].Keys[k].Key != written[b].Keys[k].Key || back[b].Keys[k].Value != written[b].Keys[k].Value)
                Fail("a written key reads back differently");
    }
    return 0;
}
