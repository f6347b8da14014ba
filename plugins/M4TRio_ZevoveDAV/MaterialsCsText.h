#pragma once
// The text of a T3D materials.cs file without the host: the blocks that
// create terrain materials with their key lines, and the lines our writer
// puts out. The game runs this file, so everything we write inside a quoted
// value is escaped and keys are plain names.
#include <string>
#include <vector>

namespace ter
{
struct CsKey
{
    std::string Key;
    std::string Value; // unquoted and unescaped
};

struct CsBlock
{
    std::vector<CsKey> Keys; // file order
};

// The blocks of the file. A block starts at a line holding
// "TerrainMaterial()" and ends at the next "}" outside quotes; inside it
// each line "key = value" gives one key. Keys are trimmed, written against
// the "=" or not; a value in double quotes is the text between them (with
// \" and \\ unescaped), a bare value is taken up to its ";". Lines starting
// with "//" and the rest of a line after "//" outside quotes are comments.
// Carriage returns are dropped wherever they stand. Key names that are not
// plain names (letters, digits, '_', '[', ']') are passed over.
std::vector<CsBlock> ParseMaterialsCs(const std::string& text);

// True for a key that may stand in front of "=" in a script line.
bool IsCsKeyName(const std::string& key);

// The value with '\' and '"' escaped, for a double-quoted script string;
// false when it holds a control character, which the file must not carry.
[[nodiscard]] bool EscapeCsValue(const std::string& value, std::string& out);

// "//", "// materials.cs exported by M4TR", "//" and an empty line.
std::string MaterialsCsHeader();
// "\t<key> = \"<escaped value>\";" and a line end; false for a key that is
// no plain name or a value with a control character.
[[nodiscard]] bool MaterialsCsKeyLine(const std::string& key, const std::string& value, std::string& line);
} // namespace ter
