#pragma once
// What the light-map and texture panes write into block "main" of the
// wizard's program ("Settings.LM", "Settings.TX", the hand-over list
// "AutoCalc" and the calls that start the calculations), and what they take
// from "AutoCalc". Kept apart from the pane windows so that a program can be
// built and checked without a wizard on screen.
#include <cstdint>

class COrvelBlock;
class CVarList;

struct LightMapValues
{
    uint8_t Sun[3] = {255, 240, 210};
    uint8_t Amb[3] = {230, 245, 255};
    uint8_t Spec[3] = {255, 255, 255};
    float Azim = 0.0f;
    float Elev = 30.0f;
    float Brightness = 1.0f;
    float SunAmbRatio = 0.75f;
};

struct LightMap2Values
{
    bool UseWM = true;
    bool ShadowFlag = true;
    bool SpecularFlag = true;
    bool RecalcShadowFlag = false;
    bool BumpMapping = false;
    bool MosaicFlag = true;
    int MosaicSize = 512;
    int Ratio = 1; // "LM_in_HF"
};

struct LMWaterValues
{
    float AbsRGB[3] = {20.0f, 50.0f, 100.0f};
    bool DoFresnel = true;
    float DefaultTx = 1.0f;
};

struct TextureValues
{
    bool UseLM = true;
    bool UseTX = true;
    bool UseStrata = true;
    bool MosaicFlag = true;
    int MosaicSize = 512;
    int Ratio = 1; // "TX_in_HF"
    int MaxRadAA = 4;
};

// Light-map calculation code of the project's calculation thread.
constexpr int kCalcLightMap = 6;
constexpr int kCalcTexture = 7;

// "Settings.LM" of the first pane; without a calculation queue pane in the
// wizard also the registration of the settings and the start of the
// light-map calculation. Failures are reported; false ends the commit.
bool LightMapCommit(COrvelBlock& main, const LightMapValues& v, bool hasQueue);
bool LightMap2Commit(COrvelBlock& main, const LightMap2Values& v);
// "LM.LM_in_HF", "LM.MosaicFlag", "LM.MosaicSize" for the texture pane.
bool LightMap2WriteAutoCalc(COrvelBlock& main, const LightMap2Values& v);
bool LMWaterCommit(COrvelBlock& main, const LMWaterValues& v);
// The three block variables the water pane leaves on hiding.
bool LMWaterWriteBlockVars(COrvelBlock& main, const LMWaterValues& v);
bool TextureCommit(COrvelBlock& main, const TextureValues& v, bool hasQueue);

// What earlier panes handed on, as the second light-map pane takes it: the
// heightfield size, the tiling of the normals, else the attributes map,
// else the heightfield, and the normals' ratio.
struct HandOver
{
    bool SizeKnown = false;
    int nx = 0;
    int ny = 0;
};
HandOver LightMap2ReadAutoCalc(const CVarList& autoCalc, LightMap2Values& v);
// The texture pane: the tiling of the light map, else the normals, else the
// attributes map, else the heightfield, and the light map's ratio.
HandOver TextureReadAutoCalc(const CVarList& autoCalc, TextureValues& v);
