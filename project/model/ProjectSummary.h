#pragma once
// The project summary that runs after a project is saved.
class CMapGroup;

// Exports the project's summary through "project.ExportSummaryHTML". False,
// with one report, when there is no project, it is not initialised, it has no
// path or the export fails; false with a warning line when no plug-in
// provides the export.
bool M4TRio_SaveProjectSummary(CMapGroup* group);
