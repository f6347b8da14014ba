#pragma once
// Reports every pending OpenGL error, labelled with class, operation and
// stage ("CtHUD::InitHUD (OpenGL)"); true when there were none. Needs the
// window's context current.
#include <string>

bool glCheckError(const std::string& context);
