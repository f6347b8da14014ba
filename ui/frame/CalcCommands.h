#pragma once
// The main frame's direct calculation commands: they change the height
// field, the design map, the water map or the masks without a wizard. Each
// checks the project and its maps, asks what it needs, makes an undo record
// when automatic backup is on and then starts a calculation of the project,
// queues a map operation or changes maps and settings at once. Every check
// and question comes before anything is freed, so a refusal keeps the maps.
// Their update rules are in UpdateRules.h.
//
// User-interface thread only.
#include <string>
#include <vector>

class CMainFrame;
class CMapWrap;
class CVarList;

void CalcCmd_GenDM(CMainFrame& frame);           // 32776 Design map: Generate map
void CalcCmd_GenHF(CMainFrame& frame);           // 32775 Heightfield: Generate map
void CalcCmd_HfInflate(CMainFrame& frame);       // 263 Heightfield: Fractal inflation
void CalcCmd_HfPreviewArea(CMainFrame& frame);   // 316 Heightfield: Preview area from DM
void CalcCmd_HfResize(CMainFrame& frame);        // 331 Heightfield: Resize heightfield
void CalcCmd_HfHorizScale(CMainFrame& frame);    // 32883 Heightfield: Change horizontal scale
void CalcCmd_HfVertRange(CMainFrame& frame);     // 32885 Heightfield: Change vertical range
void CalcCmd_ClipHF(CMainFrame& frame);          // 32970 Heightfield: Clip heightfield
void CalcCmd_SmoothGradient(CMainFrame& frame);  // 255 Heightfield: Smooth (gradient)
void CalcCmd_SmoothCurvature(CMainFrame& frame); // 314 Heightfield: Smooth (curvature)
void CalcCmd_DMResize(CMainFrame& frame);        // 261 Design map: Resize design map
void CalcCmd_FloodSea(CMainFrame& frame);        // 32792 Water map: Auto-flood sea
void CalcCmd_FloodLakes(CMainFrame& frame);      // 32793 Water map: Auto-flood lakes
void CalcCmd_ClearWT(CMainFrame& frame);         // 32930 Water map: Clear water table
void CalcCmd_ClearWS(CMainFrame& frame);         // 32931 Water map: Clear water salinity
void CalcCmd_Maskgen(CMainFrame& frame);         // 33168 Mask maps: Generate masks

// The scale as the horizontal-scale prompt shows it: fewer decimals the
// larger it is; a scale of 0 or less (no logarithm) with all of them.
std::string CalcCmd_FormatScale(float scale);
// The number a typed scale stands for: thousands separators and blanks are
// dropped, a leading plus too; a minus only leads. False when the text is
// not a number.
bool CalcCmd_ParseScale(const std::string& text, double& value);

// The questions of these commands that no shared dialog covers, asked
// through the window layer's seam (ProgramWindows). Each returns false when
// the user cancelled.
class ICalcCommandAsks
{
  public:
    virtual ~ICalcCommandAsks() = default;
    // A line of text in the text prompt; width is its window width in pixels.
    virtual bool AskText(const std::string& caption, const std::string& info, int width, std::string& text) = 0;
    // The new altitude range of the height field, metres.
    virtual bool AskVertRange(CMapWrap& hf, float& minAlt, float& maxAlt) = 0;
    // The list edited in the variable-list dialog (sizes in dialog pixels).
    virtual bool EditList(CVarList& list, const std::string& title, int cx, int cy) = 0;
    // Several of the entries picked; cx and cy are the window size, kept
    // where the user left it.
    virtual bool PickEntries(const std::string& caption, const std::vector<std::string>& entries,
                             std::vector<bool>& selected, int& cx, int& cy) = 0;
};
