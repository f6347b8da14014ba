#pragma once
// The one place where the program connects its layers.
//
// Every shell through which a lower layer reaches a higher one (the event
// log's window, the variable system's, map storage's, the plug-in host's, the
// application's and the project's), the window layer's own seam and the
// program's sounds are installed by InstallProgramShells at
// the very start of start-up, before anything can call it, and removed by
// RemoveProgramShells at the end of shutdown; nothing else installs them.
// Every type of the type factory and every named host function of the
// program's own layers is registered by RegisterProgramTypes, once and in a
// fixed order, before the first settings file is read.
class ILogViewSink;

// Installs every shell; logView is the event log window (owned by the
// program, deleted by RemoveProgramShells).
void InstallProgramShells(ILogViewSink* logView);
// Removes every shell again and deletes the event log window.
void RemoveProgramShells();

// Registers the types and named host functions. False when any registration
// was refused (each refusal is reported).
[[nodiscard]] bool RegisterProgramTypes();
