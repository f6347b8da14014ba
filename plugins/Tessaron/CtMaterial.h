#pragma once
// A material of a scene object: colours, lighting and blending switches and
// an optional texture. Materials are owned by their CtObject and looked up by
// name; face groups of meshes point to them.
//
// Texture work needs the renderer window's OpenGL context: while the window
// is hidden a load only proves that the file can be read and uploads it at
// the first RenderBegin. The window tells materials whether it is shown, its
// multitexturing entry point and the lighting switch through one host
// interface installed with SetHost. Used on the user-interface thread only.
#include <string>

class IMaterialHost
{
  public:
    virtual ~IMaterialHost() = default;
    virtual bool IsShown() const = 0;
    virtual bool HasMultiTexture() const = 0;
    // glActiveTextureARB of the window's context, or null.
    virtual void* ActiveTextureProc() const = 0;
    // The setting "Lighting.EnableFlag".
    virtual bool LightingEnabled() const = 0;
};

class CtMaterial
{
  public:
    CtMaterial() = default;
    explicit CtMaterial(std::string name) : Name(std::move(name)) {}
    virtual ~CtMaterial();
    CtMaterial(const CtMaterial&) = delete;
    CtMaterial& operator=(const CtMaterial&) = delete;

    // The window that materials draw into (null: none, which counts as hidden).
    static void SetHost(IMaterialHost* host);
    static IMaterialHost* Host();

    void SetName(const char* name) { Name = name ? name : ""; }
    void FreeTexture();
    bool LoadTexture(const char* fileName, int minFilter, int magFilter, float wrapS, float wrapT, bool mipmap);
    // Pushes the texture, enable, depth-buffer and lighting attributes; the
    // caller calls RenderEnd afterwards whatever the result.
    bool RenderBegin();
    bool RenderEnd();
    bool HasTexture() const { return Texture != 0; }
    bool IsLoadDeferred() const { return DeferredLoad; }

    float Colour[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    float Ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float Diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float Specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float Shininess = 50.0f;
    int LightingMode = 0;     // -1 off, 1 on with smooth shading, 0 unchanged
    int BlendMode = 0;        // -1 off with depth writes, 1 on without, 0 unchanged
    int BlendSrc = 0x0302;    // GL_SRC_ALPHA
    int BlendDst = 0x0303;    // GL_ONE_MINUS_SRC_ALPHA
    float WrapS = 10497.0f;   // GL_REPEAT
    float WrapT = 10497.0f;
    int MinFilter = 0x2601;   // GL_LINEAR
    int MagFilter = 0x2601;
    bool Mipmap = false;
    std::string Name;
    std::string TexFileName;
    bool DeferredLoad = false;
    unsigned Texture = 0;
};

// The current colour and blending of a material or an object: blend mode -1
// blends off with depth writes, 1 blends (src, dst) without them, 0 leaves
// both as they are.
void ApplyColourAndBlend(const float colour[4], int blendMode, int blendSrc, int blendDst);

