#pragma once
// A file given to the program from outside, handled by its extension (the
// text after the first dot of the file name, compared ignoring case): the
// file named on the command line once start-up is complete
// (CM4TRApp::ProcessDeferredCmdLine), and any file the framework opens as the
// document (OpenDocumentFile). Before start-up is complete a document file is
// only stored in the setting "CmdLineFile" and handled later.
//
// What the dispatch asks of the project and the windows goes through the
// application's shell; without a project both entry points do nothing. A
// plug-in file goes to the extension manager. A file that cannot be opened
// is reported in an error box that carries the reports of the attempt.
#include <string>

// The document's open step: asks about an open, modified project, frees it,
// and then either stores the path (start-up not complete) or opens the file.
// Always true, as the framework expects.
bool OpenDocumentFile(const std::string& path);
