#pragma once
// The application's resource lists: the climate, material and vegetation
// libraries, the lists "Climates", "Materials" and "Vegetation" at the top of
// the settings tree (theApp().ClimateList, MaterialList, VegTypeList). Each
// item is an unnamed variable owning its record (type ids 340, 342, 343); a
// record is found by its own name, compared case-sensitively.
//
// The accessors act on the one application object. They take no lock: the
// lists change only on the user-interface thread, and every accessor fails
// (0, -1 or false) while its list does not exist yet.
#include <string>

class CClimate;
class CMaterial;
class CVar;
class CVarList;
class CVegType;

int GetClimateCount();
// Appends a new empty climate and returns it.
[[nodiscard]] bool AddClimate(CClimate** ppClimate);
[[nodiscard]] bool DeleteClimate(int index);
[[nodiscard]] bool GetClimate(int index, CClimate** ppClimate);
[[nodiscard]] bool GetClimateList(CVarList** ppList);
// Index of the first climate of that name; -1 for a null or empty name or none.
int FindClimate(const char* name);
[[nodiscard]] bool GetClimateByName(const char* name, CClimate** ppClimate);
// Index of the first climate whose name equals name in any letter case, as
// projects name their climates; -1 for an empty name or none.
int FindAppClimate(const std::string& name);

int GetMaterialCount();
[[nodiscard]] bool AddMaterial(CMaterial** ppMaterial);
// Land types keep a pointer to the material they resolved, and tile workers
// read through it, so a material is never deleted while a calculation runs;
// on deletion every land type of the climate library forgets it.
[[nodiscard]] bool DeleteMaterial(int index);
[[nodiscard]] bool GetMaterial(int index, CMaterial** ppMaterial);
// The variable holding the material (no type check).
[[nodiscard]] bool GetMaterialVar(int index, CVar** ppVar);
[[nodiscard]] bool GetMaterialList(CVarList** ppList);
int FindMaterial(const char* name);
[[nodiscard]] bool GetMaterialByName(const char* name, CMaterial** ppMaterial);

int GetVegTypeCount();
[[nodiscard]] bool GetVegType(int index, CVegType** ppVegType);
int FindVegType(const char* name);
[[nodiscard]] bool GetVegTypeByName(const char* name, CVegType** ppVegType);
