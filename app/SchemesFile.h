#pragma once
// The display schemes of the map view in the settings tree
// ("Display.Schemes.HF" and "Display.Schemes.DM") and the text file
// "schemes.ini" that keeps the user's own design-map schemes. The built-in
// schemes are made at start-up and never written; height-field schemes are
// not kept in any file.
void InitDefaultSchemes();
// Makes the built-in schemes, then appends the schemes of "schemes.ini".
void LoadSchemesIni();
// Writes the design-map schemes that are not built in to "schemes.ini".
void SaveSchemesIni();
