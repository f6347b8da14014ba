#pragma once
// The OpenGL error check of the plug-ins with OpenGL windows. Header only:
// the SDK itself links no OpenGL; a plug-in that includes this links it.
//
// glCheckError reads the pending errors and reports each, labelled with the
// caller's name ("CMorvaneDlg::glDrawScene error:\r\n - GL_INVALID_ENUM");
// after the sixteenth it reports the limit and stops reading. True only
// when no error was pending. Needs the window's context current.
#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "sdk/qelBinding.h"

namespace qelgl
{
inline constexpr int kMaxGlErrorReports = 16;

inline std::string GlErrorName(uint32_t code)
{
    switch (code)
    {
    case 0x0500: return "GL_INVALID_ENUM";
    case 0x0501: return "GL_INVALID_VALUE";
    case 0x0502: return "GL_INVALID_OPERATION";
    case 0x0503: return "GL_STACK_OVERFLOW";
    case 0x0504: return "GL_STACK_UNDERFLOW";
    case 0x0505: return "GL_OUT_OF_MEMORY";
    default: return "unknown OpenGL error code";
    }
}

// nextError gives 0 when no error is left; report gets the reason of each.
inline bool DrainGlErrors(const std::function<uint32_t()>& nextError,
                          const std::function<void(const std::string&)>& report)
{
    int reported = 0;
    for (uint32_t code = nextError(); code != 0; code = nextError())
    {
        report(GlErrorName(code));
        if (++reported >= kMaxGlErrorReports)
        {
            report("OpenGL error count exceeds limit");
            break;
        }
    }
    return reported == 0;
}
} // namespace qelgl

inline bool glCheckError(const std::string& context)
{
    return qelgl::DrainGlErrors([] { return static_cast<uint32_t>(glGetError()); },
                                [&](const std::string& reason) { qelReportFailure(context, reason); });
}
