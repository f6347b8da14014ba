#pragma once
// The settings files the extension manager writes: the extensions file after
// loading and adding plug-ins, the formats file after loading and removing
// them.
bool HOST_SaveExtensionsFile();
bool HOST_SaveFormatsFile();
