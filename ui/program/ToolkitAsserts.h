#pragma once
// A failed check inside the window toolkit (its assertion) is a fault of
// ours that the user cannot act on: it goes to the event log as one error
// with its place, and the program goes on. The toolkit's own answer, a box
// offering to stop the program or a trap that ends it, never reaches the user.
#include <string>

class wxString;

// The error's text: "Toolkit assertion error:" with the place, the condition
// and the toolkit's message below it.
std::string ToolkitAssertText(const std::string& file, int line, const std::string& function,
                              const std::string& condition, const std::string& message);
// The toolkit's assertion handler (wxSetAssertHandler); any thread.
void Program_OnToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                             const wxString& message);
