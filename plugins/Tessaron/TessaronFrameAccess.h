#pragma once
// The toolkit window of the renderer as its other source files reach it; the
// frame class itself lives with the window code.
class CTessaronFrame;
class wxFrame;
class wxGLCanvas;

wxFrame* TessaronFrameOf(CTessaronFrame* frame);
wxGLCanvas* TessaronCanvasOf(CTessaronFrame* frame);
bool TessaronMakeCurrent(CTessaronFrame* frame);

// Command ids on the toolkit's menu and toolbar, and back.
int TessaronToolkitId(int command);
int TessaronCommandOf(int toolkitId);
