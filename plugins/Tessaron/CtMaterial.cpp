/*
 * Loads image files into OpenGL textures and sets a material's drawing state around a draw. A load
 * takes one of two paths, chosen by whether the installed host reports its window as shown: an
 * upload at once, or a check of the file and a note for the first RenderBegin, which then runs the
 * same load again. RenderBegin pushes GL attributes before it sets colour, blending, lighting and
 * texture; RenderEnd pops them, so the two must be called in pairs. Materials share one host
 * pointer.
 */
#include "CtMaterial.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <string>

#include "sdk/CqFunc.h"
#include "sdk/CqMap.h"
#include "sdk/CqStr.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelSDK.h"

namespace
{
// Not owned: it must stay valid until SetHost replaces it, since the destructors of materials read
// it too.
IMaterialHost* g_MaterialHost = nullptr;

// Compares without regard to ASCII case, so "JPG" passes as "jpg"; a file whose extension cannot
// be read counts as no image.
bool MaterialImageExtension(const char* fileName)
{
    CqStr ext;
    if (!ext.GetHandle() || !qfile_GetExt(fileName, ext.GetHandle()) || !ext.GetText())
        return false;
    std::string e = ext.GetText();
    for (char& c : e)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return e == "bmp" || e == "jpg" || e == "jpeg" || e == "png" || e == "tga";
}

// The map type the image plug-in finds for the file, or RGB when it is
// missing or fails.
int32_t PeekTextureType(const char* fileName)
{
    int32_t type = qMapType_RGB;
    if (!MaterialImageExtension(fileName))
        return type;
    CqFunc peek;
    if (!peek.GetFunc("file.M4TRio_FI.PeekMapType") || !peek.SetArgText(0, fileName) || !peek.Execute())
        return type;
    int32_t found = 0;
    if (peek.rval.GetValueEx(qVarID_int, &found) || peek.rval.GetValueEx(qVarID_mapid, &found))
    {
        type = found;
        char line[700];
        std::snprintf(line, sizeof line, "CtMaterial::LoadTexture report:\r\n - FI detected texture type %d for file '%s'",
                      static_cast<int>(type), fileName);
        qelWriteToLog(line);
    }
    return type;
}

using ActiveTextureFn = void (*)(GLenum);
} // namespace

void CtMaterial::SetHost(IMaterialHost* host)
{
    g_MaterialHost = host;
}

IMaterialHost* CtMaterial::Host()
{
    return g_MaterialHost;
}

CtMaterial::~CtMaterial()
{
    FreeTexture();
}

void CtMaterial::FreeTexture()
{
    if (Texture)
    {
        // Without the window's context the name went with the context.
        const GLuint name = Texture;
        if (g_MaterialHost && g_MaterialHost->IsShown())
            glDeleteTextures(1, &name);
    }
    Texture = 0;
}

bool CtMaterial::LoadTexture(const char* fileName, int minFilter, int magFilter, float wrapS, float wrapT, bool mipmap)
{
    // The old texture goes first, so a load that fails leaves the material with none.
    FreeTexture();
    if (!fileName || !*fileName)
        return qelReportFailure("CtMaterial::LoadTexture", "cannot load texture file");
    // Kept only by a load that succeeds (or waits for the first draw).
    const auto keepSampling = [&]
    {
        MinFilter = minFilter;
        MagFilter = magFilter;
        WrapS = wrapS;
        WrapT = wrapT;
        Mipmap = mipmap;
        return true;
    };
    if (!g_MaterialHost || !g_MaterialHost->IsShown())
    {
        // Only prove that the file can be read; the upload waits for the
        // first draw, when the window's context exists.
        CqMap probe;
        // Read as RGB whatever the file holds, since the pixels are dropped here; the real type is
        // looked up when the upload runs.
        if (!probe.GetHandle() || !probe.LoadFile(fileName, qMapType_RGB, nullptr, false, false))
            return qelReportFailure("CtMaterial::LoadTexture", "cannot load texture file (deferred)");
        DeferredLoad = true;
        TexFileName = fileName;
        return keepSampling();
    }

    const int32_t wanted = PeekTextureType(fileName);
    CqMap map;
    if (!map.GetHandle() || !map.LoadFile(fileName, wanted, nullptr, false, false))
        return qelReportFailure("CtMaterial::LoadTexture", "cannot load texture file");
    const int32_t type = map.GetMapType();
    const int32_t w = map.GetWidth(), h = map.GetHeight();
    qelWriteToLog("CtMaterial::LoadTexture report:");
    qelWriteToLog(std::string(" > Tex name: '") + fileName + "'");
    qelWriteToLog(" > Tex type: " + std::to_string(type));
    qelWriteToLog(" > Tex size: " + std::to_string(w) + " x " + std::to_string(h));

    // The rows are tightly packed, while GL expects them padded to 4 bytes by default. An RGB row
    // 5 pixels wide is 15 bytes; with that default GL would step 16 and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!map.IsContiguous() && !qmap_MakeContiguous(map.GetHandle()))
    {
        FreeTexture();
        return qelReportFailure("CtMaterial::LoadTexture", "cannot make map contiguous");
    }
    const void* pixels = map.GetDataPtr();
    if (!pixels)
    {
        FreeTexture();
        return qelReportFailure("CtMaterial::LoadTexture", "cannot get texture data");
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    // glGenTextures only reserves a name; glIsTexture accepts it once it has been bound, so the
    // bind must come before the check.
    glBindTexture(GL_TEXTURE_2D, name);
    Texture = name;
    if (!name || !glIsTexture(name))
    {
        FreeTexture();
        return qelReportFailure("CtMaterial::LoadTexture", "texture object not created by OpenGL");
    }
    GLenum format = 0;
    GLint components = 0;
    switch (type)
    {
    case qMapType_Byte: format = GL_LUMINANCE; components = 1; break;
    case qMapType_RGB: format = GL_RGB; components = 3; break;
    case qMapType_RGBA:
    case qMapType_DWord: format = GL_RGBA; components = 4; break;
    default:
        FreeTexture();
        return qelReportFailure("CtMaterial::LoadTexture", "unsupported texture type");
    }
    // A mipmapping minFilter needs the whole chain of levels, so it must come with mipmap set;
    // with level 0 alone GL treats such a texture as incomplete. A 64 x 64 image gets 7 levels,
    // from 64 down to 1.
    if (mipmap)
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, w, h, format, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, components, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    return keepSampling();
}

void ApplyColourAndBlend(const float colour[4], int blendMode, int blendSrc, int blendDst)
{
    glColor4fv(colour);
    if (blendMode == -1)
    {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    else if (blendMode == 1)
    {
        glEnable(GL_BLEND);
        glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
        glDepthMask(GL_FALSE);
    }
}

bool CtMaterial::RenderBegin()
{
    // The blend switch and the depth mask fall under these bits and come back in RenderEnd; the
    // current colour and the blend function do not, so they stay as set here.
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    if (DeferredLoad)
    {
        // Cleared first: a file that fails now is reported once, not every frame.
        DeferredLoad = false;
        // A copy, because LoadTexture assigns TexFileName from its argument if the window is
        // hidden again, and then also sets DeferredLoad anew.
        const std::string file = TexFileName;
        if (!LoadTexture(file.c_str(), MinFilter, MagFilter, WrapS, WrapT, Mipmap))
            return qelReportFailure("CtMaterial::RenderBegin", "defferred load failed");
    }
    ApplyColourAndBlend(Colour, BlendMode, BlendSrc, BlendDst);
    if (g_MaterialHost && g_MaterialHost->LightingEnabled())
    {
        if (LightingMode == -1)
            glDisable(GL_LIGHTING);
        else if (LightingMode == 1)
        {
            glEnable(GL_LIGHTING);
            glShadeModel(GL_SMOOTH);
        }
    }
    glMaterialf(GL_FRONT, GL_SHININESS, Shininess);
    glMaterialfv(GL_FRONT, GL_AMBIENT, Ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, Diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, Specular);
    if (!Texture)
        return true;
    auto activeTexture =
        g_MaterialHost ? reinterpret_cast<ActiveTextureFn>(g_MaterialHost->ActiveTextureProc()) : nullptr;
    // GL_REPLACE takes the RGB from the texture instead of multiplying it by the lit colour;
    // without multitexturing the environment mode in force is kept.
    if (g_MaterialHost && g_MaterialHost->HasMultiTexture() && activeTexture)
    {
        activeTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    }
    else
        glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Texture);
    // These parameters belong to the bound texture object, so the bind comes first. A changed
    // filter or wrap field takes effect at the next RenderBegin without a reload.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapS);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter);
    return true;
}

bool CtMaterial::RenderEnd()
{
    glPopAttrib();
    return true;
}
