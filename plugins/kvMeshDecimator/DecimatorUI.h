#pragma once
// The decimator's windows, seen from its registered functions: the choice of
// the maximum error (the decimation dialog) and the mesh export command.
// Builds without windows answer that the dialogs are not available.
#include <cstdint>

#include "MeshDialogRules.h"
#include "host/qel_api.h"

class CDeciHF;
class wxWindow;

enum class DeciChoice
{
    Ok,
    Cancelled,
    Unavailable, // reported already
};

// Runs the decimation dialog on the initialised decimator; on OK the chosen
// maximum error and the state of "Brute-force edges". With limits the
// dialog shows them and takes OK only for a mesh within them.
DeciChoice ChooseMaxError(qelVar hHF, CDeciHF& deci, uint32_t flags, float& maxError, bool& bruteForce,
                          const meshdlg::MeshLimits& limits = {});

// "UI.MeshDecimator.ExportMeshUI".
bool RunExportMeshUI();

// The toolkit's spin buttons are wider than the resource gives them: the
// control right of a spin on its row moves right (shrink: only its left edge
// moves) so that the two do not overlap.
void KeepBesideSpin(wxWindow* dlg, int spinId, int neighbourId, bool shrink);
