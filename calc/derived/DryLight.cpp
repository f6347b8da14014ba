#include "calc/derived/DryLight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "calc/derived/NormalRule.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define M4TR_DRYLIGHT_AVX512 1
#define M4TR_DRYLIGHT_AVX2 1
#include <immintrin.h>
// GCC 12 takes the deliberately undefined vectors inside its own 512-bit
// intrinsics for uninitialised ones.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// This file is compiled without contracting a product and a sum into one
// fused step (see calc/CMakeLists.txt): every path rounds each operation on
// its own, as the pixel rules do, so every processor gives the same bytes.

namespace
{
constexpr int kRun = 64;

// --- Portable paths, in passes over short runs that the vectoriser takes whole -----------

// Normals: slopes, then components, then the interleaved bytes.
void InnerNormals(const float* up, const float* row, const float* down, int x0, int n, double denX,
                  double denY, int8_t* out)
{
    float dx[kRun];
    float dy[kRun];
    int8_t c[3][kRun];
    for (int start = 0; start < n; start += kRun)
    {
        const int m = std::min(kRun, n - start);
        const float* r = row + x0 + start;
        const float* u = up + x0 + start;
        const float* d = down + x0 + start;
        for (int i = 0; i < m; ++i)
        {
            dx[i] = tn_rule::Slope(r[i], r[i - 1], r[i + 1], denX);
            dy[i] = tn_rule::Slope(r[i], u[i], d[i], denY);
        }
        for (int i = 0; i < m; ++i)
        {
            const float len = tn_rule::Length(dx[i], dy[i]);
            c[0][i] = tn_rule::Byte(-dx[i] / len);
            c[1][i] = tn_rule::Byte(-dy[i] / len);
            c[2][i] = tn_rule::Byte(1.0f / len);
        }
        int8_t* o = out + 3 * start;
        for (int i = 0; i < m; ++i)
        {
            o[3 * i] = c[0][i];
            o[3 * i + 1] = c[1][i];
            o[3 * i + 2] = c[2][i];
        }
    }
}

// Light: the normals' components, the two terms of each channel, the
// interleaved bytes.
void DryRun(const DryLightTerms& t, const uint8_t* tn, uint8_t* lm, int count)
{
    int nx[kRun];
    int ny[kRun];
    int nz[kRun];
    uint8_t c[3][kRun];
    const float amb0 = t.Amb[0], amb1 = t.Amb[1], amb2 = t.Amb[2];
    const float sun0 = t.Sun[0], sun1 = t.Sun[1], sun2 = t.Sun[2];
    const float vlx = t.Vl[0], vly = t.Vl[1], vlz = t.Vl[2];
    const float lenVl = t.LenVl;
    const float skyBase = t.SkyShare;
    const float h = t.H;
    // A light vector's length is 0 or at least 1 (the root of a sum of
    // squares of bytes), and so is a normal's: a product of two is above 0
    // exactly when both sums are.
    const int vlLit = lenVl > 0.0f ? 1 : 0;
    const auto trunc = [](float v) { return static_cast<int>(std::min(1.0e9f, std::max(-1.0e9f, v))); };
    const auto byte = [](int v) {
        v = v < 0 ? 0 : v;
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    };
    for (int start = 0; start < count; start += kRun)
    {
        const int m = std::min(kRun, count - start);
        const auto* n = reinterpret_cast<const int8_t*>(tn + 3 * start);
        for (int i = 0; i < m; ++i)
        {
            nx[i] = n[3 * i];
            ny[i] = n[3 * i + 1];
            nz[i] = n[3 * i + 2];
        }
        for (int i = 0; i < m; ++i)
        {
            // Squares and products of bytes are exact in float, as in int.
            const int sn = nx[i] * nx[i] + ny[i] * ny[i] + nz[i] * nz[i];
            const float fx = static_cast<float>(nx[i]);
            const float fy = static_cast<float>(ny[i]);
            const float fz = static_cast<float>(nz[i]);
            const float dot = fx * vlx + fy * vly + fz * vlz;
            const float len = std::sqrt(static_cast<float>(sn)) * lenVl;
            // Without a length the quotient is taken by 1 and then dropped,
            // by arithmetic rather than a choice, which the vectoriser would
            // leave as a branch.
            const int lit = (sn > 0 ? 1 : 0) & vlLit;
            const float quotient = dot / (len + static_cast<float>(1 - lit));
            const float q = std::max(0.0f, quotient * static_cast<float>(lit));
            const float sky = 0.5f + 0.5f * fz / 127.0f;
            const float skyShare = skyBase * sky;
            const float qh = q * h;
            c[0][i] = byte(trunc(amb0 * skyShare) + trunc(sun0 * qh));
            c[1][i] = byte(trunc(amb1 * skyShare) + trunc(sun1 * qh));
            c[2][i] = byte(trunc(amb2 * skyShare) + trunc(sun2 * qh));
        }
        uint8_t* o = lm + 3 * start;
        for (int i = 0; i < m; ++i)
        {
            o[3 * i] = c[0][i];
            o[3 * i + 1] = c[1][i];
            o[3 * i + 2] = c[2][i];
        }
    }
}

// A row's normals by the plain loops, lit when light is given.
void InnerPortable(const float* up, const float* row, const float* down, int x0, int n, double denX, double denY,
                   int8_t* out, const DryLightTerms* light, uint8_t* lm)
{
    InnerNormals(up, row, down, x0, n, denX, denY, out);
    if (light)
        DryRun(*light, reinterpret_cast<const uint8_t*>(out), lm, n);
}

#ifdef M4TR_DRYLIGHT_AVX512
// --- The 512-bit path: sixteen pixels a step, the same operations in the same order ------

#define M4TR_DRYLIGHT_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")))

bool HasAvx512Vbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

// The constants of a run, splatted once.
struct WideLight
{
    __m512 Amb[3];
    __m512 Sun[3];
    __m512 Vl[3];
    __m512 LenVl;
    __m512 SkyBase;
    __m512 H;
    bool VlLit;
};

M4TR_DRYLIGHT_AVX512_TARGET WideLight Widen(const DryLightTerms& t)
{
    WideLight w{};
    for (int c = 0; c < 3; ++c)
    {
        w.Amb[c] = _mm512_set1_ps(t.Amb[c]);
        w.Sun[c] = _mm512_set1_ps(t.Sun[c]);
        w.Vl[c] = _mm512_set1_ps(t.Vl[c]);
    }
    w.LenVl = _mm512_set1_ps(t.LenVl);
    w.SkyBase = _mm512_set1_ps(t.SkyShare);
    w.H = _mm512_set1_ps(t.H);
    w.VlLit = t.LenVl > 0.0f;
    return w;
}

// The low bytes of the 32-bit lanes of a, b and c interleaved, a0 b0 c0 a1
// ..., into the first 3 x m bytes at out.
M4TR_DRYLIGHT_AVX512_TARGET inline void StoreTriples(uint8_t* out, __m512i a, __m512i b, __m512i c, int m)
{
    // Byte j of the 48: of pixel j / 3, from a | b << 8 (bytes 4p and 4p + 1)
    // or from c (byte 64 + 4p).
    alignas(64) static const uint8_t kIndex[64] = {
        0,  1,  64, 4,  5,  68, 8,  9,  72, 12, 13, 76, 16, 17, 80, 20, 21, 84, 24, 25, 88, 28,
        29, 92, 32, 33, 96, 36, 37, 100, 40, 41, 104, 44, 45, 108, 48, 49, 112, 52, 53, 116, 56, 57,
        120, 60, 61, 124, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // (a & 0xff) | (b << 8)
    const __m512i ab = _mm512_ternarylogic_epi32(a, _mm512_set1_epi32(0xff), _mm512_slli_epi32(b, 8), 0xEA);
    const __m512i v = _mm512_permutex2var_epi8(ab, _mm512_load_si512(kIndex), c);
    if (m >= 16)
    {
        // Two plain stores: a masked one costs far more on some processors.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm512_extracti32x4_epi32(v, 2));
    }
    else
        _mm512_mask_storeu_epi8(out, (__mmask64{1} << (3 * m)) - 1, v);
}

// A value truncated toward zero as the pixel rule does: held within 1e9
// either way, NaN at the low end.
M4TR_DRYLIGHT_AVX512_TARGET inline __m512i Trunc(__m512 v)
{
    const __m512 held = _mm512_min_ps(_mm512_max_ps(v, _mm512_set1_ps(-1.0e9f)), _mm512_set1_ps(1.0e9f));
    return _mm512_cvttps_epi32(held);
}

// The light of sixteen normals given as their bytes in 32-bit lanes.
M4TR_DRYLIGHT_AVX512_TARGET inline void LightSixteen(const WideLight& w, __m512i nx, __m512i ny, __m512i nz,
                                                      uint8_t* lm, int m)
{
    const __m512 fx = _mm512_cvtepi32_ps(nx);
    const __m512 fy = _mm512_cvtepi32_ps(ny);
    const __m512 fz = _mm512_cvtepi32_ps(nz);
    // Squares, products and their sums of bytes are exact in float.
    const __m512 sn = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(fx, fx), _mm512_mul_ps(fy, fy)), _mm512_mul_ps(fz, fz));
    const __m512 dot =
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(fx, w.Vl[0]), _mm512_mul_ps(fy, w.Vl[1])), _mm512_mul_ps(fz, w.Vl[2]));
    const __m512 zero = _mm512_setzero_ps();
    __mmask16 lit = _mm512_cmp_ps_mask(sn, zero, _CMP_GT_OQ);
    if (!w.VlLit)
        lit = 0;
    const __m512 len = _mm512_mul_ps(_mm512_sqrt_ps(sn), w.LenVl);
    // Where unlit the quotient is dropped: q is 0.
    const __m512 quotient = _mm512_maskz_div_ps(lit, dot, len);
    const __m512 q = _mm512_max_ps(quotient, zero);
    const __m512 sky = _mm512_add_ps(_mm512_set1_ps(0.5f),
                                     _mm512_div_ps(_mm512_mul_ps(_mm512_set1_ps(0.5f), fz), _mm512_set1_ps(127.0f)));
    const __m512 skyShare = _mm512_mul_ps(w.SkyBase, sky);
    const __m512 qh = _mm512_mul_ps(q, w.H);
    __m512i c[3];
    for (int k = 0; k < 3; ++k)
    {
        const __m512i sum =
            _mm512_add_epi32(Trunc(_mm512_mul_ps(w.Amb[k], skyShare)), Trunc(_mm512_mul_ps(w.Sun[k], qh)));
        c[k] = _mm512_min_epi32(_mm512_max_epi32(sum, _mm512_setzero_si512()), _mm512_set1_epi32(255));
    }
    StoreTriples(lm, c[0], c[1], c[2], m);
}

// The slopes of sixteen pixels, (a + b) / den in double, rounded to float.
M4TR_DRYLIGHT_AVX512_TARGET inline __m512 Slope16(__m512 a, __m512 b, __m512d den)
{
    const __m512d lo = _mm512_div_pd(_mm512_add_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(a)),
                                                   _mm512_cvtps_pd(_mm512_castps512_ps256(b))),
                                     den);
    const __m512d hi = _mm512_div_pd(_mm512_add_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(a, 1)),
                                                   _mm512_cvtps_pd(_mm512_extractf32x8_ps(b, 1))),
                                     den);
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
}

// A component as stored: 128 x c truncated, held to -128 .. 127, NaN at the
// low end; in 32-bit lanes.
M4TR_DRYLIGHT_AVX512_TARGET inline __m512i Component16(__m512 c)
{
    const __m512 v = _mm512_max_ps(_mm512_mul_ps(_mm512_set1_ps(128.0f), c), _mm512_set1_ps(-128.0f));
    return _mm512_cvttps_epi32(_mm512_min_ps(v, _mm512_set1_ps(127.0f)));
}

// In passes over short runs, whose short chains of operations the processor
// overlaps: the slopes, the normals (stored, and kept as 32-bit lanes), the
// light.
M4TR_DRYLIGHT_AVX512_TARGET void InnerWide(const float* up, const float* row, const float* down, int x0, int n,
                                           double denX, double denY, int8_t* out, const DryLightTerms* light,
                                           uint8_t* lm)
{
    const __m512d dX = _mm512_set1_pd(denX);
    const __m512d dY = _mm512_set1_pd(denY);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 signBit = _mm512_set1_ps(-0.0f);
    WideLight w{};
    if (light)
        w = Widen(*light);
    alignas(64) float dx[kRun];
    alignas(64) float dy[kRun];
    alignas(64) int32_t nx[kRun];
    alignas(64) int32_t ny[kRun];
    alignas(64) int32_t nz[kRun];
    for (int start = 0; start < n; start += kRun)
    {
        const int count = std::min(kRun, n - start);
        const float* r0 = row + x0 + start;
        const float* u0 = up + x0 + start;
        const float* d0 = down + x0 + start;
        for (int i = 0; i < count; i += 16)
        {
            const float* r = r0 + i;
            __m512 h, left, right, u, d;
            if (count - i >= 16)
            {
                h = _mm512_loadu_ps(r);
                left = _mm512_loadu_ps(r - 1);
                right = _mm512_loadu_ps(r + 1);
                u = _mm512_loadu_ps(u0 + i);
                d = _mm512_loadu_ps(d0 + i);
            }
            else
            {
                const auto k = static_cast<__mmask16>((1u << (count - i)) - 1);
                h = _mm512_maskz_loadu_ps(k, r);
                left = _mm512_maskz_loadu_ps(k, r - 1);
                right = _mm512_maskz_loadu_ps(k, r + 1);
                u = _mm512_maskz_loadu_ps(k, u0 + i);
                d = _mm512_maskz_loadu_ps(k, d0 + i);
            }
            _mm512_store_ps(dx + i, Slope16(_mm512_sub_ps(h, left), _mm512_sub_ps(right, h), dX));
            _mm512_store_ps(dy + i, Slope16(_mm512_sub_ps(h, u), _mm512_sub_ps(d, h), dY));
        }
        for (int i = 0; i < count; i += 16)
        {
            const __m512 sx = _mm512_load_ps(dx + i);
            const __m512 sy = _mm512_load_ps(dy + i);
            const __m512 len =
                _mm512_sqrt_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(sx, sx), _mm512_mul_ps(sy, sy)), one));
            const __m512i cx = Component16(_mm512_div_ps(_mm512_xor_ps(sx, signBit), len));
            const __m512i cy = Component16(_mm512_div_ps(_mm512_xor_ps(sy, signBit), len));
            const __m512i cz = Component16(_mm512_div_ps(one, len));
            StoreTriples(reinterpret_cast<uint8_t*>(out + 3 * (start + i)), cx, cy, cz, std::min(16, count - i));
            _mm512_store_si512(nx + i, cx);
            _mm512_store_si512(ny + i, cy);
            _mm512_store_si512(nz + i, cz);
        }
        if (light)
            for (int i = 0; i < count; i += 16)
                LightSixteen(w, _mm512_load_si512(nx + i), _mm512_load_si512(ny + i), _mm512_load_si512(nz + i),
                             lm + 3 * (start + i), std::min(16, count - i));
    }
}

// The light of sixteen stored normals a step.
M4TR_DRYLIGHT_AVX512_TARGET void DryWide(const DryLightTerms& t, const uint8_t* tn, uint8_t* lm, int count)
{
    // Byte j of each 128-bit lane of the result: x, y and z of the
    // lane's pixels; the lanes take pixels 0-15 in 48 bytes.
    alignas(64) static const uint8_t kGather[64] = {
        0,  3,  6,  9,  12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 1,  4,  7,  10, 13, 16,
        19, 22, 25, 28, 31, 34, 37, 40, 43, 46, 2,  5,  8,  11, 14, 17, 20, 23, 26, 29, 32, 35,
        38, 41, 44, 47, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    const WideLight w = Widen(t);
    const __m512i index = _mm512_load_si512(kGather);
    for (int i = 0; i < count; i += 16)
    {
        const int m = std::min(16, count - i);
        const __mmask64 mask = m >= 16 ? __mmask64{0xFFFFFFFFFFFFull} : (__mmask64{1} << (3 * m)) - 1;
        const __m512i raw =
            m >= 16 ? _mm512_inserti32x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tn + 3 * i))),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(tn + 3 * i + 32)), 2)
                    : _mm512_maskz_loadu_epi8(mask, tn + 3 * i);
        const __m512i bytes = _mm512_permutexvar_epi8(index, raw);
        const __m512i nx = _mm512_cvtepi8_epi32(_mm512_castsi512_si128(bytes));
        const __m512i ny = _mm512_cvtepi8_epi32(_mm512_extracti32x4_epi32(bytes, 1));
        const __m512i nz = _mm512_cvtepi8_epi32(_mm512_extracti32x4_epi32(bytes, 2));
        LightSixteen(w, nx, ny, nz, lm + 3 * i, m);
    }
}
#endif

#ifdef M4TR_DRYLIGHT_AVX2
// --- The 256-bit path: eight pixels a step, each rounding as the rules round ------------
//
// In 256-bit steps the number of instructions and how many of them the
// processor holds in flight, more than the divider, set the pace, so this
// path leaves out what cannot change a byte: a clamp that a saturating pack
// does anyway, a clamp of values that the run's constants keep within
// range, a mask where a maximum drops the value already.

#define M4TR_DRYLIGHT_AVX2_TARGET __attribute__((target("avx2")))

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The constants of a run, splatted once; VlLit all ones where the light
// vector has a length.
struct Light8
{
    __m256 Amb[3];
    __m256 Sun[3];
    __m256 Vl[3];
    __m256 LenVl;
    __m256 SkyBase;
    __m256 H;
    __m256 VlLit;
};

M4TR_DRYLIGHT_AVX2_TARGET Light8 Widen8(const DryLightTerms& t)
{
    Light8 w{};
    for (int c = 0; c < 3; ++c)
    {
        w.Amb[c] = _mm256_set1_ps(t.Amb[c]);
        w.Sun[c] = _mm256_set1_ps(t.Sun[c]);
        w.Vl[c] = _mm256_set1_ps(t.Vl[c]);
    }
    w.LenVl = _mm256_set1_ps(t.LenVl);
    w.SkyBase = _mm256_set1_ps(t.SkyShare);
    w.H = _mm256_set1_ps(t.H);
    w.VlLit = _mm256_castsi256_ps(_mm256_set1_epi32(t.LenVl > 0.0f ? -1 : 0));
    return w;
}

// Whether every product the light of a run truncates is within 1e9 either
// way, so that holding it there changes nothing: colours within a byte, the
// sky's and the sun's shares finite and within 2^21, and the light vector's
// length its own (or 0), so that the cosine is at most 1 and a little
// rounding; the sky's tilt is at most 1.
bool HeldByTerms(const DryLightTerms& t)
{
    // Each test also fails for NaN; one branch for all of them.
    bool held = (std::fabs(t.SkyShare) <= 0x1p21f) & (std::fabs(t.H) <= 0x1p21f);
    for (int c = 0; c < 3; ++c)
        held &= (std::fabs(t.Amb[c]) <= 256.0f) & (std::fabs(t.Sun[c]) <= 256.0f) &
                (std::fabs(t.Vl[c]) <= 128.0f);
    const float vl2 = t.Vl[0] * t.Vl[0] + t.Vl[1] * t.Vl[1] + t.Vl[2] * t.Vl[2];
    return held & ((t.LenVl == 0.0f) | (t.LenVl * t.LenVl >= 0.999f * vl2));
}

// The 24 bytes of eight pixels into out, a b c of each in turn, from the
// packed bytes of three vectors: in each 128-bit lane four of a, four of
// b, four of c (and four spare).
M4TR_DRYLIGHT_AVX2_TARGET inline void StoreTriples8(uint8_t* out, __m256i packed)
{
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1, 0, 4, 8, 1,
                                           5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m256i triples = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(packed, order),
                                                        _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(triples));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(triples, 1));
}

// A product truncated toward zero as the pixel rule does, held within 1e9
// either way (NaN at the low end) unless the run's terms hold it already.
template <bool Held> M4TR_DRYLIGHT_AVX2_TARGET inline __m256i Trunc8(__m256 v)
{
    if (!Held)
        v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f));
    return _mm256_cvttps_epi32(v);
}

// The sky's and the sun's shares of eight normals given as their bytes in
// 32-bit lanes.
M4TR_DRYLIGHT_AVX2_TARGET inline void Shares8(const Light8& w, __m256i nx, __m256i ny, __m256i nz,
                                              __m256& skyShare, __m256& qh)
{
    const __m256 fx = _mm256_cvtepi32_ps(nx);
    const __m256 fy = _mm256_cvtepi32_ps(ny);
    const __m256 fz = _mm256_cvtepi32_ps(nz);
    // Squares, products and their sums of bytes are exact in float.
    const __m256 sn =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(fx, fx), _mm256_mul_ps(fy, fy)), _mm256_mul_ps(fz, fz));
    const __m256 dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(fx, w.Vl[0]), _mm256_mul_ps(fy, w.Vl[1])),
                                     _mm256_mul_ps(fz, w.Vl[2]));
    const __m256 len = _mm256_mul_ps(_mm256_sqrt_ps(sn), w.LenVl);
    // A normal without a length gives 0 / 0, not a number, which the maximum
    // with 0 turns into the rule's 0; a light without one makes every q 0.
    const __m256 q = _mm256_and_ps(_mm256_max_ps(_mm256_div_ps(dot, len), _mm256_setzero_ps()), w.VlLit);
    const __m256 sky = _mm256_add_ps(
        _mm256_set1_ps(0.5f), _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), fz), _mm256_set1_ps(127.0f)));
    skyShare = _mm256_mul_ps(w.SkyBase, sky);
    qh = _mm256_mul_ps(q, w.H);
}

// The light of eight pixels from their shares.
template <bool Held>
M4TR_DRYLIGHT_AVX2_TARGET inline void LightFromShares8(const Light8& w, __m256 skyShare, __m256 qh,
                                                       uint8_t* lm)
{
    __m256i c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = _mm256_add_epi32(Trunc8<Held>(_mm256_mul_ps(w.Amb[k], skyShare)),
                                Trunc8<Held>(_mm256_mul_ps(w.Sun[k], qh)));
    // The sums held to 0 .. 255 by the packs' saturation (to 16 bits, then
    // to unsigned bytes), as the rule clamps them.
    StoreTriples8(lm, _mm256_packus_epi16(_mm256_packs_epi32(c[0], c[1]), _mm256_packs_epi32(c[2], c[2])));
}

// The slopes of eight pixels, (a + b) / den in double, rounded to float.
M4TR_DRYLIGHT_AVX2_TARGET inline __m256 Slope8(__m256 a, __m256 b, __m256d den)
{
    const __m256d lo = _mm256_div_pd(
        _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(a)), _mm256_cvtps_pd(_mm256_castps256_ps128(b))),
        den);
    const __m256d hi = _mm256_div_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(a, 1)),
                                                   _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1))),
                                     den);
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// In passes over short runs, each a short chain of operations that the
// processor overlaps with the next steps' (one pass from the heights to the
// light would hold more steps in flight than it has room for): the slopes,
// the normals (stored, and kept by component for the light), the sky's and
// the sun's shares, the light's bytes.
//
// A component as stored is 128 c truncated and held to -128 .. 127, NaN at
// the low end. c is within a little rounding of -1 .. 1, so the truncation
// is within -128 .. 128 or, for NaN, the lowest int, which the packs'
// saturation takes to 127 and -128 as the clamp would. And 128 (-s / len)
// is -128 (s / len): a negation changes no rounding.
template <bool Light, bool Held>
M4TR_DRYLIGHT_AVX2_TARGET void InnerSteps(const float* up, const float* row, const float* down, int x0, int n,
                                          double denX, double denY, int8_t* out, const Light8& w, uint8_t* lm)
{
    const __m256d dX = _mm256_set1_pd(denX);
    const __m256d dY = _mm256_set1_pd(denY);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minus128 = _mm256_set1_ps(-128.0f);
    const __m256 plus128 = _mm256_set1_ps(128.0f);
    const __m256i toPlanes = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    alignas(32) float dx[kRun];
    alignas(32) float dy[kRun];
    // Per step of eight: x, y, z bytes, eight of each, and eight spare.
    alignas(32) int8_t planes[4 * kRun];
    // Runs of whole steps, n at least 8; a short end is made as the last
    // eight pixels, over some already made, which get the same bytes again.
    for (int start = 0, count = 0; start < n; start += count)
    {
        count = std::min(kRun, n - start);
        if (count % 8 != 0)
        {
            if (count > 8)
                count &= ~7;
            else
            {
                start = n - 8;
                count = 8;
            }
        }
        const float* r0 = row + x0 + start;
        const float* u0 = up + x0 + start;
        const float* d0 = down + x0 + start;
        for (int i = 0; i < count; i += 8)
        {
            const float* r = r0 + i;
            const __m256 h = _mm256_loadu_ps(r);
            _mm256_store_ps(dx + i, Slope8(_mm256_sub_ps(h, _mm256_loadu_ps(r - 1)),
                                           _mm256_sub_ps(_mm256_loadu_ps(r + 1), h), dX));
            _mm256_store_ps(dy + i, Slope8(_mm256_sub_ps(h, _mm256_loadu_ps(u0 + i)),
                                           _mm256_sub_ps(_mm256_loadu_ps(d0 + i), h), dY));
        }
        for (int i = 0; i < count; i += 8)
        {
            const __m256 sx = _mm256_load_ps(dx + i);
            const __m256 sy = _mm256_load_ps(dy + i);
            const __m256 len = _mm256_sqrt_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sx, sx), _mm256_mul_ps(sy, sy)), one));
            const __m256i cx = _mm256_cvttps_epi32(_mm256_mul_ps(minus128, _mm256_div_ps(sx, len)));
            const __m256i cy = _mm256_cvttps_epi32(_mm256_mul_ps(minus128, _mm256_div_ps(sy, len)));
            const __m256i cz = _mm256_cvttps_epi32(_mm256_mul_ps(plus128, _mm256_div_ps(one, len)));
            const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(cx, cy), _mm256_packs_epi32(cz, cz));
            StoreTriples8(reinterpret_cast<uint8_t*>(out + 3 * (start + i)), packed);
            if (Light)
                _mm256_store_si256(reinterpret_cast<__m256i*>(planes + 4 * i),
                                   _mm256_permutevar8x32_epi32(packed, toPlanes));
        }
        if (Light)
        {
            // The shares into the slopes' room, then the bytes.
            for (int i = 0; i < count; i += 8)
            {
                const int8_t* p = planes + 4 * i;
                __m256 skyShare, qh;
                Shares8(w, _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                        _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8))),
                        _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16))),
                        skyShare, qh);
                _mm256_store_ps(dx + i, skyShare);
                _mm256_store_ps(dy + i, qh);
            }
            for (int i = 0; i < count; i += 8)
                LightFromShares8<Held>(w, _mm256_load_ps(dx + i), _mm256_load_ps(dy + i),
                                       lm + 3 * (start + i));
        }
    }
}

// At least eight pixels; the portable path takes fewer.
M4TR_DRYLIGHT_AVX2_TARGET void InnerAvx2(const float* up, const float* row, const float* down, int x0, int n,
                                         double denX, double denY, int8_t* out, const DryLightTerms* light,
                                         uint8_t* lm)
{
    if (n < 8)
        InnerPortable(up, row, down, x0, n, denX, denY, out, light, lm);
    else if (!light)
        InnerSteps<false, true>(up, row, down, x0, n, denX, denY, out, Light8{}, lm);
    else if (HeldByTerms(*light))
        InnerSteps<true, true>(up, row, down, x0, n, denX, denY, out, Widen8(*light), lm);
    else
        InnerSteps<true, false>(up, row, down, x0, n, denX, denY, out, Widen8(*light), lm);
}

template <bool Held>
M4TR_DRYLIGHT_AVX2_TARGET void DrySteps(const Light8& w, const uint8_t* tn, uint8_t* lm, int count)
{
    // The x, y and z bytes of pixels 0-5 from the first 16 bytes and of 6-7
    // (5-7 for y and z) from the next 8, each into bytes 0-7.
    const __m128i xLo = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i xHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i yLo = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i yHi = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i zLo = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i zHi = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    // Steps of eight, count at least 8; a short end as the last eight, over
    // some already lit, which get the same bytes again.
    for (int i = 0;; i += 8)
    {
        i = std::min(i, count - 8);
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tn + 3 * i));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tn + 3 * i + 16));
        const __m128i x = _mm_or_si128(_mm_shuffle_epi8(lo, xLo), _mm_shuffle_epi8(hi, xHi));
        const __m128i y = _mm_or_si128(_mm_shuffle_epi8(lo, yLo), _mm_shuffle_epi8(hi, yHi));
        const __m128i z = _mm_or_si128(_mm_shuffle_epi8(lo, zLo), _mm_shuffle_epi8(hi, zHi));
        __m256 skyShare, qh;
        Shares8(w, _mm256_cvtepi8_epi32(x), _mm256_cvtepi8_epi32(y), _mm256_cvtepi8_epi32(z), skyShare, qh);
        LightFromShares8<Held>(w, skyShare, qh, lm + 3 * i);
        if (i + 8 >= count)
            break;
    }
}

// The light of stored normals in steps of eight, when there are eight; the
// portable path takes fewer.
M4TR_DRYLIGHT_AVX2_TARGET void DryAvx2(const DryLightTerms& t, const uint8_t* tn, uint8_t* lm, int count)
{
    if (count < 8)
        DryRun(t, tn, lm, count);
    else if (HeldByTerms(t))
        DrySteps<true>(Widen8(t), tn, lm, count);
    else
        DrySteps<false>(Widen8(t), tn, lm, count);
}
#endif

// --- The choice of kernel --------------------------------------------------------------------

// The widest kernel of this processor.
DryLightKernel Available()
{
#ifdef M4TR_DRYLIGHT_AVX512
    if (HasAvx512Vbmi())
        return DryLightKernel::Avx512;
#endif
#ifdef M4TR_DRYLIGHT_AVX2
    if (HasAvx2())
        return DryLightKernel::Avx2;
#endif
    return DryLightKernel::Portable;
}
} // namespace

DryLightKernel calc_DryLightKernel(DryLightKernel widest)
{
    return std::min(Available(), widest);
}

void calc_DryLightRun(const DryLightTerms& t, const uint8_t* tn, uint8_t* lm, int count)
{
    switch (calc_DryLightKernel(t.Widest))
    {
#ifdef M4TR_DRYLIGHT_AVX512
    case DryLightKernel::Avx512:
        return DryWide(t, tn, lm, count);
#endif
#ifdef M4TR_DRYLIGHT_AVX2
    case DryLightKernel::Avx2:
        return DryAvx2(t, tn, lm, count);
#endif
    default:
        return DryRun(t, tn, lm, count);
    }
}

void calc_TN_InnerRun(const float* up, const float* row, const float* down, int x0, int n, double denX, double denY,
                      int8_t* out, const DryLightTerms* light, uint8_t* lm, DryLightKernel widest)
{
    switch (calc_DryLightKernel(light ? light->Widest : widest))
    {
#ifdef M4TR_DRYLIGHT_AVX512
    case DryLightKernel::Avx512:
        return InnerWide(up, row, down, x0, n, denX, denY, out, light, lm);
#endif
#ifdef M4TR_DRYLIGHT_AVX2
    case DryLightKernel::Avx2:
        return InnerAvx2(up, row, down, x0, n, denX, denY, out, light, lm);
#endif
    default:
        return InnerPortable(up, row, down, x0, n, denX, denY, out, light, lm);
    }
}
