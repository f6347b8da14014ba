#pragma once
// The interactive TER exports: the checks and the height fit before the
// export dialog, the dialog, the version's writer and the mission file.
// Each returns false only after a report through the error channel.
namespace M4TRio_ZevoveDAV
{
bool ExportTer3UI();
bool ExportTer5UI();
// The height field in linked 256 x 256 TER version 5 tiles with one
// mission file.
bool ExportMegaTer5UI();
bool ExportTer7UI();
} // namespace M4TRio_ZevoveDAV
