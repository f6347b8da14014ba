#pragma once
// Registers, once and in a fixed order, every type of the type factory and
// every seam through which lower layers reach the project, the plug-in host
// and the windows. Called by start-up before the first settings file is
// read. False when any registration was refused (each refusal is reported).
bool RegisterProgramTypes();
// Removes the seams that point at the program's windows (shutdown).
void RemoveProgramSeams();
