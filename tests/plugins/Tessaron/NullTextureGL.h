#pragma once
// Texture names without an OpenGL context, for the terrain texture maps of
// the headless tests: every texture call succeeds and draws nothing.
#include <cstdint>
#include <string>

#include "CtTextureMap.h"

class NullTextureGL : public CtTextureGL
{
  public:
    uint32_t CreateTexture() override { return ++m_Names; }
    bool IsTexture(uint32_t name) override { return name != 0 && name <= m_Names; }
    void DeleteTexture(uint32_t) override {}
    void Upload(int, uint32_t, uint32_t, int, int, const void*, bool) override {}
    void UploadArea(uint32_t, int, int, int, int, uint32_t, uint32_t, const void*) override {}
    void SetParameters(int, int, float, float) override {}
    bool Check(const std::string&) override { return true; }

  private:
    uint32_t m_Names = 0;
};
