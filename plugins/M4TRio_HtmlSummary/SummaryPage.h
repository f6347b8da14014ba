#pragma once
// The one-page XHTML summary of the open project, "<name> summary.html"
// beside the project file: its files and size, its saved map layers with
// previews or mosaic tile tables, and a dump of its settings lists.
#include <string>

namespace summary
{
// Text for an XHTML element or a quoted attribute: & < > " ' and every
// character beyond ASCII become references. Names and settings come from
// files and the user.
std::string EscapeXml(const std::string& text);

// Writes the page of the open project; false (reported) on failure, and the
// old page, if any, stays as it was.
[[nodiscard]] bool ExportSummaryPage();
} // namespace summary
