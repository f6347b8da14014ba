#pragma once
// The program's open project: the data of the application variable
// "Map group", set while that variable exists (Project_CreateAppMapGroup,
// Project_DeleteAppMapGroup). Code that is handed its project works on that
// one; these are for the boundaries where nobody can hand it over (host
// functions called by name, the program's windows, the shells).
class CMapGroup;

[[nodiscard]] bool GetMapGroup(CMapGroup** ppGroup);
// The project object, or null when there is none.
CMapGroup* MapGroupOrNull();
