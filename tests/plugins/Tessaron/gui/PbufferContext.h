#pragma once
// An off-screen OpenGL compatibility context on the test display, current
// on the creating thread for the object's lifetime. X11's headers stay in
// the .cpp: their macros clash with the test framework's names.

class PbufferContext
{
  public:
    PbufferContext();
    ~PbufferContext();
    PbufferContext(const PbufferContext&) = delete;
    PbufferContext& operator=(const PbufferContext&) = delete;
    bool IsCurrent() const { return m_Current; }

  private:
    void* m_Display = nullptr;
    unsigned long m_Pbuffer = 0;
    void* m_Context = nullptr;
    bool m_Current = false;
};
