#pragma once
// The graph editor's toolkit window, made by the editor on its first show.
// Null when the program has no window loop (a run without a display).
#include <memory>

#include "QgEditorView.h"

class CQelGraphWnd;

std::unique_ptr<IQgEditorView> QgCreateEditorView(CQelGraphWnd& editor);
