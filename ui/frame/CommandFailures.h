#pragma once
// The end of a command a person started: when it failed with error reports
// that no box has told, one error box shows them, the most specific first. A
// command that started a calculation leaves that to the calculation's end
// (the view shows its box once the project is idle).
//
// User-interface thread only.
#include <functional>

#include "ui/frame/CommandTable.h"

// Whether the command's failures end in the box: the commands of the File,
// Operations and Layers menus and those no menu holds.
bool EndsInFailureBox(const CommandRow& row);
// Runs the command; true when it ended in the failure box.
bool RunWithFailureBox(const std::function<void()>& command);
