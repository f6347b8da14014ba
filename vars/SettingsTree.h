#pragma once
// The settings tree: the one variable list that holds every setting of the
// program, and its small services: typed get and set of a setting, the path
// settings, the language-dependent strings, and running and named unique ids.
// All paths are dotted paths of the tree.
#include <cstdint>
#include <string>

#include "vars/VarTypes.h"

class CVar;
class CVarList;

// The tree itself: built on first use and never destroyed (its variables need
// the type factory, whose statics may be gone by the time exit-time
// destructors would run).
CVarList& SettingsTree();

[[nodiscard]] bool GetAppItem(const char* path, CVar** ppVar);
[[nodiscard]] bool AppValueExists(const char* path);
// Creates the item (and missing parent lists) and copies the value in.
bool SetAppValue(const char* path, VarID id, const void* pValue);
// Copies the value out after checking the type id.
bool GetAppValue(const char* path, VarID id, void* pDst);
// A bool setting (type id 1 stores one byte): true and the value when it is
// there; false, value untouched, when it is missing or of another type.
bool GetAppBool(const char* path, bool& value);
bool SetAppBool(const char* path, bool value);
// A bool setting, or def when it is missing or of another type (reported);
// nothing is stored.
[[nodiscard]] bool GetAppBoolOr(const char* path, bool def);
// The same, but a missing setting is stored as def.
[[nodiscard]] bool GetAppBoolOrStore(const char* path, bool def);

// The folder or file text of "Paths.<pathName>", which may be a string, a file
// selector (300) or a folder selector (301); typeId receives the item's type.
[[nodiscard]] bool GetPathSetting(const char* pathName, std::string& out, VarID& typeId);

// The current language code of "Local.Language" ("en-au" when none is set).
[[nodiscard]] bool GetLanguage(std::string& out);
// Reads "Strings.<language>.<name>". With create, a missing string is stored
// with text as its default.
bool GetString(const char* name, std::string& text, bool create);
// Writes the string, or deletes it when text is null.
bool SetString(const char* name, const char* text);

// Running id: 0, 1, 2 ... since start. Safe from any thread.
int32_t GetUID();
// One counter per name under "UIDs.<name>", counting from 0. Safe from any
// thread (calls are serialised).
int32_t GetNamedUID(const char* name);
