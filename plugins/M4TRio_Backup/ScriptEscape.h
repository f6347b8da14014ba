#pragma once
// A text made safe inside a quoted string of a one-line script: NUL, tab, line
// feed, carriage return, backslash and the double quote become two-character
// escapes, so the script's string reads back as the text and a quote in a map
// name never ends the string early.
#include <string>
#include <string_view>

std::string EscapeScriptText(std::string_view text);
