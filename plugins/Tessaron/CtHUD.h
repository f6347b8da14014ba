#pragma once
// The heads-up display: text lines in a translucent box at the window's top
// left corner, drawn by RenderObject outside the scene traversal. Glyphs are
// display lists, one per character code 32 to 127, built from the toolkit's
// GUI font by the window (IHudHost), which also measures the lines.
#include <string>

#include "CtObject.h"
#include "host/qel_api.h"

class CtCamera;

class IHudHost
{
  public:
    virtual ~IHudHost() = default;
    virtual int ViewportWidth() const = 0;
    virtual int ViewportHeight() const = 0;
    // Fills the 96 display lists from base on with the font's glyphs.
    virtual bool BuildGlyphLists(unsigned listBase) = 0;
    // The text's extent in pixels with the font.
    virtual void MeasureText(const std::string& text, int& width, int& height) = 0;
    // The landscape's render mode (the box is left out in wireframe).
    virtual int RenderMode() const = 0;
};

class CtHUD : public CtObject
{
  public:
    explicit CtHUD(IHudHost* host = nullptr) : m_pHost(host) {}
    ~CtHUD() override;

    // Stores the camera, creates the line list and builds the glyphs.
    bool InitHUD(CtCamera* camera);
    // The line list alone (no OpenGL); InitHUD calls it.
    bool InitLines();
    bool FreeHUD();
    // Replaces the lines and the widest and tallest line's size.
    void SetText(const std::string& text);
    bool glTextOut(const std::string& text);
    void TextOutAt(int x, int y, const std::string& text);
    bool RenderObject() override;

    int nLines() const;
    std::string GetLine(int index) const;
    int MaxWidth = 0;
    int MaxHeight = 0;
    int Margin = 3;
    int Padding = 5;

  private:
    IHudHost* m_pHost = nullptr;
    qelVar m_hLines = nullptr;
    CtCamera* m_pCamera = nullptr;
    unsigned m_ListBase = 0;
};
