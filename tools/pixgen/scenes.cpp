// The procedural pictures.  Gradients are mixed from two palette colours
// with an ordered 8x8 dither, so every picture stays within the 16 colours.
#include "pixgen.h"

#include <cmath>
#include <cstdint>

namespace pixgen {

namespace {

enum : int {
    black = 0,
    maroon,
    green,
    olive,
    navy,
    purple,
    teal,
    silver,
    grey,
    red,
    lime,
    yellow,
    blue,
    fuchsia,
    aqua,
    white
};

const int bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// a where t is 0, b where t is 1, dithered between.
int mix(int a, int b, double t, int x, int y) {
    double threshold = (bayer8[y & 7][x & 7] + 0.5) / 64.0;
    return t > threshold ? b : a;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A gradient through several colours at given positions (0..1).
struct Stop {
    double at;
    int colour;
};
int ramp(const Stop* s, int n, double v, int x, int y) {
    if (v <= s[0].at) return s[0].colour;
    for (int i = 1; i < n; ++i)
        if (v <= s[i].at)
            return mix(s[i - 1].colour, s[i].colour, (v - s[i - 1].at) / (s[i].at - s[i - 1].at), x, y);
    return s[n - 1].colour;
}

// A small deterministic noise for textures.
uint32_t hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

void blank(Pixmap* m, int w, int h, int colour) {
    m->w = w;
    m->h = h;
    m->px.assign(size_t(w) * h, colour);
}

void set(Pixmap* m, int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < m->w && y < m->h) m->px[size_t(y) * m->w + x] = c;
}

// Rolling hills under a hazy sky with the sun, for the whole desktop.
void hills(Pixmap* m) {
    const int w = 640, h = 480;
    blank(m, w, h, blue);
    const Stop sky[] = {{0.0, navy}, {0.35, blue}, {0.75, aqua}, {1.0, white}};
    const double sun_x = 470, sun_y = 130, sun_r = 34;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c = ramp(sky, 4, y / 300.0, x, y);
            double d = std::hypot(x - sun_x, y - sun_y);
            if (d < sun_r)
                c = d < sun_r - 6 ? white : mix(yellow, white, (sun_r - d) / 6.0, x, y);
            else if (d < sun_r + 26)
                c = mix(c, yellow, clamp01((sun_r + 26 - d) / 40.0), x, y);
            set(m, x, y, c);
        }
    for (int x = 0; x < w; ++x) {
        double far = 262 + 18 * std::sin(x / 71.0) + 9 * std::sin(x / 23.0 + 1.3);
        double mid = 318 + 30 * std::sin(x / 113.0 + 2.1) + 7 * std::sin(x / 37.0);
        double near = 392 + 38 * std::sin(x / 157.0 + 0.4) + 6 * std::sin(x / 41.0 + 2.0);
        for (int y = int(far); y < h; ++y)
            set(m, x, y, mix(teal, silver, clamp01((y - far) / 60.0) * 0.35, x, y));
        for (int y = int(mid); y < h; ++y) {
            double t = clamp01((y - mid) / 70.0);
            set(m, x, y, mix(green, teal, 0.25 * (1 - t), x, y));
        }
        for (int y = int(near); y < h; ++y) {
            double t = clamp01((y - near) / 90.0);
            int c = mix(lime, green, 0.35 + 0.6 * t, x, y);
            if ((hash(x, y) & 63) == 0) c = yellow;
            set(m, x, y, c);
        }
    }
    // A row of small firs along the middle ridge.
    for (int i = 0; i < 14; ++i) {
        int tx = 30 + i * 43 + int(hash(i, 7) % 20);
        double ridge = 318 + 30 * std::sin(tx / 113.0 + 2.1) + 7 * std::sin(tx / 37.0);
        int base = int(ridge) + 6, height = 16 + int(hash(i, 3) % 10);
        for (int y = 0; y < height; ++y) {
            int half = (y * 5) / height + 1;
            for (int x = -half; x <= half; ++x) set(m, tx + x, base - height + y, x < 0 ? black : green);
        }
        set(m, tx, base, maroon);
        set(m, tx, base + 1, maroon);
    }
}

// The sun setting over the sea; small, for the stretched mode.
void dusk(Pixmap* m) {
    const int w = 320, h = 240, horizon = 150;
    blank(m, w, h, navy);
    const Stop sky[] = {{0.0, navy}, {0.3, purple}, {0.65, red}, {0.9, yellow}, {1.0, white}};
    const double sun_x = 190, sun_r = 28;
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < w; ++x) {
            int c = ramp(sky, 5, double(y) / horizon, x, y);
            double d = std::hypot(x - sun_x, y - horizon);
            if (d < sun_r) c = d < sun_r - 4 ? white : yellow;
            set(m, x, y, c);
        }
    for (int y = horizon; y < h; ++y) {
        double t = double(y - horizon) / (h - horizon);
        for (int x = 0; x < w; ++x) {
            int c = mix(navy, blue, 0.45 * (1 - t), x, y);
            // Broken stripes of reflected light under the sun.
            double spread = 10 + 60 * t;
            double off = std::fabs(x - sun_x);
            if (off < spread && ((y - horizon) % 4 == 0 || (y - horizon) % 7 == 1) && (hash(x / 6, y) & 3))
                c = off < spread * 0.4 ? yellow : red;
            else if ((y % 9) == 4 && ((x + y * 3) % 23) < 8)
                c = teal;
            set(m, x, y, c);
        }
    }
}

// A seamless basket weave, for the tiled mode: strands 16 pixels wide that
// pass over and under each other, lit from the top left.
void weave(Pixmap* m) {
    const int w = 64, h = 64, cell = 16;
    blank(m, w, h, teal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cx = x / cell, cy = y / cell, u = x % cell, v = y % cell;
            bool across = (cx + cy) % 2 == 0;  // the horizontal strand is on top here
            int side = across ? v : u;         // position across the strand on top
            int along = across ? u : v;        // position along it
            int c;
            if (side == 0)
                c = black;
            else if (side == cell - 1)
                c = navy;
            else if (side <= 4)
                c = mix(teal, aqua, 0.75 - 0.12 * side, x, y);
            else if (side >= 11)
                c = mix(navy, teal, 0.25 + 0.15 * (cell - 1 - side), x, y);
            else
                c = (side % 3 == 0) ? mix(teal, navy, 0.35, x, y) : teal;
            // The strands underneath disappear into shadow at both ends.
            if (along <= 1 || along >= cell - 2) c = side == 0 ? black : navy;
            set(m, x, y, c);
        }
}

// A crescent moon among stars on black, for the screen saver.
void stars(Pixmap* m) {
    const int w = 128, h = 96;
    blank(m, w, h, black);
    for (int i = 0; i < 70; ++i) {
        int x = int(hash(i, 11) % w), y = int(hash(i, 29) % h);
        int c = (i % 5 == 0) ? yellow : (i % 3 == 0) ? grey : silver;
        set(m, x, y, c);
    }
    const int bright[][2] = {{18, 20}, {100, 14}, {112, 70}, {30, 78}};
    for (const auto& s : bright) {
        set(m, s[0], s[1], white);
        for (int d = 1; d <= 2; ++d) {
            int c = d == 1 ? silver : grey;
            set(m, s[0] + d, s[1], c);
            set(m, s[0] - d, s[1], c);
            set(m, s[0], s[1] + d, c);
            set(m, s[0], s[1] - d, c);
        }
    }
    const double mx = 62, my = 46, r = 30;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double d = std::hypot(x - mx, y - my);
            double cut = std::hypot(x - (mx + 13), y - (my - 8));
            if (d < r && cut > r - 2) {
                double light = clamp01((cut - (r - 2)) / 14.0);
                int c = mix(olive, yellow, 0.3 + light, x, y);
                if (light > 0.75) c = mix(yellow, white, (light - 0.75) * 2, x, y);
                if ((hash(x / 3, y / 3) % 11) == 0 && d < r - 3) c = olive;
                set(m, x, y, c);
            }
        }
}

}  // namespace

bool make_scene(const std::string& name, Pixmap* out) {
    if (name == "hills")
        hills(out);
    else if (name == "dusk")
        dusk(out);
    else if (name == "weave")
        weave(out);
    else if (name == "stars")
        stars(out);
    else
        return false;
    return true;
}

}  // namespace pixgen
