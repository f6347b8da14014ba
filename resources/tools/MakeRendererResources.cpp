// Writes the renderer's default images kept in the source tree under
// "Resources (default)/Tessaron": the six sky faces (Skybox/Default), the
// detail and water textures and the elevation colour table. Run it again
// after changing it:
//
//     m4tr_make_renderer_resources "<path of resources/>/Resources (default)/Tessaron"
//
// The buffers hold rows as the maps the images load into do, row 0 at the
// bottom, and the files are written top row first. Row 0 of each sky face
// lies at the face's bottom edge, as the renderer maps the images onto the box.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <png.h>

static float H(int x, int y, int s) {
    uint32_t h = x * 374761393u + y * 668265263u + s * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u; h ^= h >> 16;
    return (h & 0xFFFFFF) / float(0xFFFFFF);
}
static float N(float x, float y, int p, int s) {
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - x0, fy = y - y0;
    auto at = [&](int ix, int iy) { return H(((ix % p) + p) % p, ((iy % p) + p) % p, s); };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float t = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return t + (b - t) * sy;
}
static void jpg(const std::string& f, int w, int h, const std::vector<uint8_t>& rgb) {
    FILE* o = fopen(f.c_str(), "wb");
    jpeg_compress_struct c; jpeg_error_mgr e; c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c); jpeg_stdio_dest(&c, o);
    c.image_width = w; c.image_height = h; c.input_components = 3; c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c); jpeg_set_quality(&c, 90, TRUE); jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) { JSAMPROW r = (JSAMPROW)&rgb[(h - 1 - c.next_scanline) * w * 3]; jpeg_write_scanlines(&c, &r, 1); }
    jpeg_finish_compress(&c); jpeg_destroy_compress(&c); fclose(o);
}
static void png(const std::string& f, int w, int h, const std::vector<uint8_t>& rgb) {
    FILE* o = fopen(f.c_str(), "wb");
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);
    png_infop i = png_create_info_struct(p); png_init_io(p, o);
    png_set_IHDR(p, i, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, i);
    for (int y = h - 1; y >= 0; --y) png_write_row(p, (png_bytep)&rgb[y * w * 3]);
    png_write_end(p, i); png_destroy_write_struct(&p, &i); fclose(o);
}
static uint8_t c8(float v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }
int main(int argc, char** argv) {
    if (argc != 2) { std::fprintf(stderr, "usage: m4tr_make_renderer_resources <folder>\n"); return 2; }
    std::string T = argv[1];
    const int S = 64;
    // Sky: zenith blue, horizon haze; side faces run from the bottom (row 0) to the top.
    auto sky = [&](float up, float n) { // up: -1 below horizon .. 1 zenith
        float r, g, b;
        if (up < 0) { r = 120; g = 130; b = 140; }
        else { r = 200 - 120 * up; g = 215 - 90 * up; b = 235 - 20 * up; }
        float cl = std::max(0.0f, n - 0.55f) * 2.0f * (up > 0 ? 1 - up : 0);
        return std::vector<float>{r + (255 - r) * cl, g + (255 - g) * cl, b + (255 - b) * cl};
    };
    const char* sides[] = {"front_ypos", "back_yneg", "right_xpos", "left_xneg"};
    for (int f = 0; f < 4; ++f) {
        std::vector<uint8_t> img(S * S * 3);
        for (int y = 0; y < S; ++y) for (int x = 0; x < S; ++x) {
            float up = y / float(S - 1) * 2 - 1; // row 0 lies at the bottom edge of the face
            auto c = sky(up, N(x / 8.0f + f * 8, y / 6.0f, 32, 7));
            for (int k = 0; k < 3; ++k) img[(y * S + x) * 3 + k] = c8(c[k]);
        }
        jpg(T + "/Skybox/Default/" + sides[f] + ".jpg", S, S, img);
    }
    std::vector<uint8_t> top(S * S * 3), bottom(S * S * 3), detail(S * S * 3), water(S * S * 3);
    for (int y = 0; y < S; ++y) for (int x = 0; x < S; ++x) {
        auto c = sky(1.0f - std::hypot(x - 31.5f, y - 31.5f) / 45.0f, N(x / 8.0f, y / 8.0f, 8, 3));
        for (int k = 0; k < 3; ++k) top[(y * S + x) * 3 + k] = c8(c[k]);
        float g = 110 + 20 * N(x / 4.0f, y / 4.0f, 16, 5);
        bottom[(y * S + x) * 3 + 0] = c8(g); bottom[(y * S + x) * 3 + 1] = c8(g + 8); bottom[(y * S + x) * 3 + 2] = c8(g + 4);
        float d = 128 + 60 * (N(x / 4.0f, y / 4.0f, 16, 11) - 0.5f) + 30 * (H(x, y, 2) - 0.5f);
        for (int k = 0; k < 3; ++k) detail[(y * S + x) * 3 + k] = c8(d);
        float wv = N(x / 8.0f, y / 8.0f, 8, 13);
        water[(y * S + x) * 3 + 0] = c8(30 + 30 * wv); water[(y * S + x) * 3 + 1] = c8(80 + 40 * wv); water[(y * S + x) * 3 + 2] = c8(140 + 60 * wv);
    }
    jpg(T + "/Skybox/Default/top_zpos.jpg", S, S, top);
    jpg(T + "/Skybox/Default/bottom_zneg.jpg", S, S, bottom);
    jpg(T + "/detail.jpg", S, S, detail);
    jpg(T + "/water.jpg", S, S, water);
    // Elevation colours as one column, low at the bottom (row 0): sand,
    // grass, rock, snow. The renderer reads the column's rows.
    const int W = 256;
    std::vector<uint8_t> elev(W * 3);
    const float stops[][4] = {{0, 194, 178, 128}, {0.1f, 96, 160, 64}, {0.55f, 60, 110, 40}, {0.8f, 130, 120, 110}, {1, 250, 250, 250}};
    for (int x = 0; x < W; ++x) {
        float t = x / float(W - 1); int s = 0;
        while (s < 3 && t > stops[s + 1][0]) ++s;
        float u = (t - stops[s][0]) / (stops[s + 1][0] - stops[s][0]);
        for (int k = 0; k < 3; ++k) elev[x * 3 + k] = c8(stops[s][k + 1] + (stops[s + 1][k + 1] - stops[s][k + 1]) * u);
    }
    png(T + "/elev.png", 1, W, elev);
}
