// The OpenGL half of the scene objects: the traversal, the camera's view
// matrix, the sky and the HUD. Everything here runs on the user-interface
// thread with the renderer window's context current.
#include <GL/gl.h>
#include <GL/glu.h>

#include "CtCamera.h"
#include "CtHUD.h"
#include "CtSkybox.h"
#include "GlCheck.h"
#include "TessaronRules.h"
#include "sdk/qelSDK.h"

namespace
{
// Matrices are not part of the attribute stack and are pushed separately. The current colour and
// the blend function are outside the saved groups, so they stay as the drawing code leaves them.
void PushState()
{
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void PopState()
{
    // The drawing in between may have selected another matrix stack, and glPopMatrix works on the
    // selected one.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
} // namespace

// Draws the object and then its children inside the same saved state, so children inherit its
// transform and lighting. A vertex v ends at Position + Rotation × Scale × (v - Pivot). A hidden
// object hides its children too and counts as success. Any exit after PushState has to call
// PopState, or the stacks drift with each frame.
bool CtObject::RenderObject()
{
    if (!Visible)
        return true;
    PushState();
    glTranslated(Position.x, Position.y, Position.z);
    GLfloat m[16] = {};
    // OpenGL stores matrices by column, so row r and column c go to index c * 4 + r; m[0][1] lands
    // at index 4.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[c * 4 + r] = static_cast<GLfloat>(Rotation.m[r][c]);
    m[15] = 1.0f;
    glMultMatrixf(m);
    glScalef(Scale[0], Scale[1], Scale[2]);
    // Drawn before the pivot shift, so the axes start at Position, where the pivot comes to lie,
    // and follow the object's rotation and scale.
    if (ShowAxes)
    {
        glBegin(GL_LINES);
        glColor3f(1, 0, 0);
        glVertex3f(0, 0, 0);
        glVertex3f(1, 0, 0);
        glColor3f(0, 1, 0);
        glVertex3f(0, 0, 0);
        glVertex3f(0, 1, 0);
        glColor3f(0, 0, 1);
        glVertex3f(0, 0, 0);
        glVertex3f(0, 0, 1);
        glEnd();
    }
    glTranslated(-Pivot.x, -Pivot.y, -Pivot.z);
    ApplyColourAndBlend(Colour, BlendMode, BlendSrc, BlendDst);
    // Values other than -1 and 1 keep the lighting inherited from the parent; PopState restores
    // it.
    if (LightingMode == -1)
        glDisable(GL_LIGHTING);
    else if (LightingMode == 1)
        glEnable(GL_LIGHTING);

    if (!DoRenderMethod())
    {
        qelReportError("CtObject::RenderObject error:\r\n - call to DoRenderMethod failed");
        PopState();
        return false;
    }
    // Checked before the children are drawn, so that an error here points to the object's own
    // drawing.
    if (!glCheckError("CtObject::RenderObject (OpenGL - follows DoRenderMethod)"))
    {
        PopState();
        return false;
    }
    for (int i = 0; i < nChildren(); ++i)
    {
        CtObject* child = nullptr;
        if (!GetChild(i, &child))
            continue;
        // A failing child ends the traversal: its later siblings are not drawn, and the failure
        // passes up through each parent.
        if (!child->RenderObject())
        {
            qelReportError("CtObject::RenderObject error:\r\n - call to child RenderObject method failed");
            PopState();
            return false;
        }
    }
    PopState();
    return glCheckError("CtObject::RenderObject (OpenGL - end of function)");
}

// Draws another object's geometry at the proxy's own place. It calls DoRenderMethod rather than
// RenderObject, so the target's position, rotation, visibility and children play no part; its
// scale alone is applied, on top of the proxy's. Having no target is not an error.
bool CtProxy::DoRenderMethod()
{
    CtObject* object = GetRenderObject();
    if (!object)
        return true;
    glPushMatrix();
    glScalef(object->Scale[0], object->Scale[1], object->Scale[2]);
    const bool ok = object->DoRenderMethod();
    glPopMatrix();
    return ok;
}

// Replaces the modelview matrix, so it has to run before the objects are drawn. Rows 1 and 2 of
// the rotation serve as view direction and up vector.
bool CtCamera::InitCamera()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double* f = Rotation.m[1];
    const double* u = Rotation.m[2];
    // With the eye at the origin this only rotates. The translation that follows in code acts
    // first on a vertex, so a point at the camera's Position ends at the origin.
    gluLookAt(0.0, 0.0, 0.0, f[0], f[1], f[2], u[0], u[1], u[2]);
    glTranslated(-Position.x, -Position.y, -Position.z);
    return glCheckError("Tessaron::glInitCamera (OpenGL)");
}

// --- sky -------------------------------------------------------------------------

CtSkybox::~CtSkybox()
{
    // Deleting texture names needs the context, so the sky must be destroyed while that still
    // exists.
    FreeTextures();
}

// Names and handles are cleared even when a map cannot be deleted, which is just logged, so a
// second call finds nothing to do.
bool CtSkybox::FreeTextures()
{
    for (int i = 0; i < FACES; ++i)
    {
        if (m_Textures[i] && glIsTexture(m_Textures[i]))
            glDeleteTextures(1, &m_Textures[i]);
        m_Textures[i] = 0;
        if (m_Maps[i] && !qvar_Delete(&m_Maps[i]))
            qelWriteToLog("CtSkybox::FreeTextures warning:\r\n - cannot delete face map");
        m_Maps[i] = nullptr;
    }
    return true;
}

bool CtSkybox::LoadTextures()
{
    m_Loaded = 0;
    FreeTextures();
    // RGB rows are tightly packed: a row 5 pixels wide has 15 bytes, and the default alignment of
    // 4 would read 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < FACES; ++i)
    {
        if (FaceFiles[i].empty())
            continue;
        m_Maps[i] = qvar_Create(qVarID_map);
        CqMap map;
        const char* failure = nullptr;
        // The steps run in order and the first failure names the message; the later ones are then
        // skipped.
        if (!m_Maps[i] || !map.Attach(m_Maps[i]) ||
            !map.LoadFile(FaceFiles[i].c_str(), qMapType_RGB, nullptr, false, false))
            failure = "cannot load texture";
        else if (!qmap_IsContiguous(m_Maps[i]) && !qmap_MakeContiguous(m_Maps[i]))
            failure = "cannot make texture contiguous";
        const void* pixels = failure ? nullptr : qmap_GetDataPtr(m_Maps[i]);
        if (!failure && !pixels)
            failure = "cannot get map data";
        if (!failure)
        {
            glGenTextures(1, &m_Textures[i]);
            glBindTexture(GL_TEXTURE_2D, m_Textures[i]);
            // A generated name becomes a texture object at its first bind, so this test has to
            // follow glBindTexture.
            if (!glIsTexture(m_Textures[i]))
                failure = "texture object not creted";
        }
        // A failed face is cleaned up and skipped while the others still load. Its map handle must
        // end up null, because DoRenderMethod takes a set handle as the sign of a usable face.
        if (failure)
        {
            qelReportFailure("CtSkybox::LoadTextures", failure);
            if (m_Textures[i])
                glDeleteTextures(1, &m_Textures[i]);
            m_Textures[i] = 0;
            if (m_Maps[i] && !qvar_Delete(&m_Maps[i]))
                qelWriteToLog("CtSkybox::LoadTextures warning:\r\n - cannot delete face map");
            m_Maps[i] = nullptr;
            continue;
        }
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, qmap_GetWidth(m_Maps[i]), qmap_GetHeight(m_Maps[i]), GL_RGB,
                          GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping to the edge keeps the filter from blending in the opposite border, which would
        // show as seams between faces.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        ++m_Loaded;
    }
    if (m_Loaded == 0)
        Visible = false;
    return true;
}

bool CtSkybox::DoRenderMethod()
{
    if (!Visible || m_Loaded == 0)
        return true;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_FOG_BIT);
    // The faces lie FarDistance away, where fog would cover them.
    glDisable(GL_FOG);
    glEnable(GL_TEXTURE_2D);
    glRotatef(RotationDeg, 0.0f, 0.0f, 1.0f);
    const double D = FarDistance;
    // The cube is built around the camera, or around the origin without one. With cx = 100 and D =
    // 1000 the x corners are -900 and 1100.
    const double cx = m_pCamera ? m_pCamera->Position.x : 0.0;
    const double cy = m_pCamera ? m_pCamera->Position.y : 0.0;
    const double cz = m_pCamera ? m_pCamera->Position.z : 0.0;
    // Corners (0,0), (1,0), (1,1), (0,1) of each face as signs of D.
    static const int corners[FACES][4][3] = {
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},
        {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
    };
    static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // With lighting off, white leaves the texels unchanged under the default modulate mode, in
    // place of the colour set by RenderObject.
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < FACES; ++i)
    {
        if (!m_Maps[i] || !glIsTexture(m_Textures[i]))
            continue;
        glBindTexture(GL_TEXTURE_2D, m_Textures[i]);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k)
        {
            glTexCoord2f(tex[k][0], tex[k][1]);
            glVertex3f(static_cast<float>(cx + corners[i][k][0] * D), static_cast<float>(cy + corners[i][k][1] * D),
                       static_cast<float>(cz + corners[i][k][2] * D));
        }
        glEnd();
    }
    glPopAttrib();
    glPopMatrix();
    return glCheckError("CtSkybox::DoRenderMethod (OpenGL)");
}

// --- HUD ---------------------------------------------------------------------------

bool CtHUD::InitHUD(CtCamera* camera)
{
    m_pCamera = camera;
    if (!InitLines())
        return qelReportFailure("CtHUD::InitHUD", "cannot create line list");
    if (!m_ListBase)
        m_ListBase = glGenLists(96);
    if (m_ListBase && m_pHost && !m_pHost->BuildGlyphLists(m_ListBase))
        qelReportError("CtHUD::InitHUD error:\r\n - cannot build font display lists");
    return glCheckError("CtHUD::InitHUD (OpenGL)");
}

bool CtHUD::FreeHUD()
{
    if (m_ListBase)
        glDeleteLists(m_ListBase, 96);
    m_ListBase = 0;
    if (m_hLines && !qvar_Delete(&m_hLines))
        qelWriteToLog("CtHUD::FreeHUD warning:\r\n - cannot delete line list");
    m_hLines = nullptr;
    return true;
}

bool CtHUD::glTextOut(const std::string& text)
{
    glPushAttrib(GL_LIST_BIT);
    // The 96 lists stand for character codes 32 to 127, so 'A' (65) calls m_ListBase + 33. Codes
    // outside that range would call lists outside the block.
    glListBase(m_ListBase - 32);
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
    glPopAttrib();
    return glCheckError("CtHUD::glTextOut (OpenGL)");
}

// Turns window pixels, counted from the top left, into the -1 to 1 range, which relies on the
// identity matrices set by RenderObject. In an 800 by 600 window, (200, 150) becomes (-0.5, 0.5).
void CtHUD::TextOutAt(int x, int y, const std::string& text)
{
    const int w = m_pHost ? m_pHost->ViewportWidth() : 0;
    const int h = m_pHost ? m_pHost->ViewportHeight() : 0;
    if (w <= 0 || h <= 0)
        return;
    glRasterPos2f(static_cast<float>(x) / (0.5f * w) - 1.0f, 1.0f - static_cast<float>(y) / (0.5f * h));
    glTextOut(text);
}

// Draws the text in window space first and runs the base traversal afterwards. Without lines it
// returns before both. A missing camera or host, or an empty viewport, is a failure.
bool CtHUD::RenderObject()
{
    if (!Visible)
        return true;
    if (!m_pCamera || !m_pHost)
        return false;
    const int w = m_pHost->ViewportWidth(), h = m_pHost->ViewportHeight();
    if (w <= 0 || h <= 0)
        return false;
    const int n = nLines();
    if (!m_hLines || n == 0)
        return true;

    // Covers the blend function, matrix mode and viewport changed below; the two matrices need
    // their own pushes.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);

    // Lines are H high with a gap of H / 2 between them. Three lines with H = 16, margin 10 and
    // padding 4 put the box's lower edge at 10 + 8 + 24 × 2 + 16 = 82 and the first baseline at 12
    // + 10 + 4 = 26.
    const int H = MaxHeight, H2 = H / 2, W = MaxWidth, m = Margin, p = Padding;
    if (m_pHost->RenderMode() != tessaron::RENDER_WIREFRAME)
    {
        const double x0 = m, y0 = m;
        const double x1 = x0 + 2 * p + W;
        const double y1 = y0 + 2 * p + (H + H2) * (n - 1) + H;
        auto nx = [w](double x) { return static_cast<float>((x - 0.5 * w) * 2.0 / w); };
        auto ny = [h](double y) { return static_cast<float>((0.5 * h - y) * 2.0 / h); };
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.0f, 0.0f, 0.0f, 0.3f);
        glBegin(GL_QUADS);
        glVertex2f(nx(x0), ny(y0));
        glVertex2f(nx(x1), ny(y0));
        glVertex2f(nx(x1), ny(y1));
        glVertex2f(nx(x0), ny(y1));
        glEnd();
    }
    // Set before the text because glRasterPos2f takes over the current colour; a later change
    // would not reach the glyphs.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        TextOutAt(m + p, (4 * H) / 5 + m + i * (H2 + H) + p, GetLine(i));
    // Both matrices are restored before glPopAttrib, which brings back the caller's matrix mode
    // last.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();

    // Runs after the restore, so the base traversal works under the caller's matrices and not in
    // window space.
    if (!CtObject::RenderObject())
    {
        qelReportError("CtHUD::RenderObject error:\r\n - call to CtObject::RenderObject failed");
        return false;
    }
    if (!glCheckError("CtHUD::RenderObject (OpenGL)"))
    {
        qelReportError("CtHUD::RenderObject error:\r\n - OpenGL errors encountered");
        return false;
    }
    return true;
}
