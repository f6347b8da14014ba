#pragma once
// The light of dry ground, in the open and without a highlight, from the
// stored byte normals: the sky's share by the normal's height and the sun's
// by the cosine to the light, each truncated, per channel. Also the normals
// of the inner pixels of a height-field row lit as they are made, for the
// pass that writes the normals and the light map together: one pass over the
// row, the bytes the normals and the light passes would leave apart.
#include <cstdint>

// The kernels behind both, narrowest first; every one gives the same bytes.
// A run takes the widest the processor has, up to the widest it is given
// (to measure or check a narrower kernel on a processor with a wider one).
enum class DryLightKernel
{
    Portable, // plain loops, for any processor
    Avx2,     // 256-bit steps
    Avx512,   // 512-bit steps
};

// The kernel a run takes when it may take kernels up to widest.
DryLightKernel calc_DryLightKernel(DryLightKernel widest = DryLightKernel::Avx512);

struct DryLightTerms
{
    float Amb[3];   // the sky's colour
    float Sun[3];   // the sun's colour
    float Vl[3];    // the light vector's bytes
    float LenVl;    // its length
    float SkyShare; // the sky's share before the normal's tilt
    float H;        // the sun's share (shadow, intensity and ratio)
    DryLightKernel Widest = DryLightKernel::Avx512; // the widest kernel the run may take
};

// count pixels of byte normals tn (three a pixel) into light-map pixels lm.
void calc_DryLightRun(const DryLightTerms& t, const uint8_t* tn, uint8_t* lm, int count);

// The normals of the n pixels from x0 of row, each with both neighbours in
// the row and a pixel of rows up and down (so neither on the map's left nor
// right edge), the slopes over denX and denY, into out (three bytes a
// pixel); lit into lm when light is given. The kernel is the light's, or
// at most widest without light.
void calc_TN_InnerRun(const float* up, const float* row, const float* down, int x0, int n, double denX, double denY,
                      int8_t* out, const DryLightTerms* light, uint8_t* lm,
                      DryLightKernel widest = DryLightKernel::Avx512);

