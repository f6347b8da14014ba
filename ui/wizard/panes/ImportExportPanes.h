#pragma once
// Registers the import (202, 203, 204), export (216) and mosaic (217) panes.
[[nodiscard]] bool UI_RegisterImportExportWizardPanes();
