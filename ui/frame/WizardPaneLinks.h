#pragma once
// What the mosaic and export commands need of two wizard panes: presetting
// the mosaic pane (217) and reading its choice after OK, and attaching a map
// to the export pane (216). The window layer's seam hands them out
// (IProgramWindows::PaneLinks): the program's own panes, or the stand-ins of
// a test.
//
// User-interface thread only.
#include <string>

class CMapWrap;
class CVar;
class CWizardPane;

// The mosaic pane's public fields a command sets before the pane is shown.
struct MosaicPaneSetup
{
    std::string HelpPage;
    std::string MapName;
    std::string MapTypeName;
    int MapType = 0;
    int TileSize = 512;
    int Width = 0;
    int Height = 0;
    bool NameEditable = false;
    bool NativeOnly = true;
    bool LookupOnShow = true;
};

// The mosaic pane's values after OK.
struct MosaicPaneChoice
{
    int TileSize = 0;
    int FormatIndex = -1;  // into the pane's format list; -1 none
    int FormatCount = 0;   // entries of that list
    CVar* Format = nullptr; // the pane's copy at FormatIndex, null when there is none
};

struct WizardPaneLinks
{
    bool (*PresetMosaic)(CWizardPane& pane, const MosaicPaneSetup& setup) = nullptr;
    // The pane's format look-up; false when no format qualifies.
    bool (*LookupMosaicFormats)(CWizardPane& pane) = nullptr;
    bool (*ReadMosaic)(CWizardPane& pane, MosaicPaneChoice& choice) = nullptr;
    bool (*AttachExportMap)(CWizardPane& pane, CMapWrap* map) = nullptr;
};
