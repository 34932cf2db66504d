#include "Painting.h"

#include "ink/Rng.h"

#include <cairo.h>

#include <array>
#include <cstdint>
#include <vector>
#include <cmath>

namespace nolby::service {

namespace {

struct Rgb {
    double r, g, b;
};

// Soft pigments of the washes.
constexpr std::array<Rgb, 7> kPigments = {{{0.47, 0.63, 0.82},
                                           {0.86, 0.67, 0.35},
                                           {0.55, 0.71, 0.51},
                                           {0.84, 0.51, 0.55},
                                           {0.63, 0.55, 0.78},
                                           {0.39, 0.67, 0.67},
                                           {0.93, 0.78, 0.45}}};

using Palette = std::vector<Rgb>;

// Colours a palette phrase may name, as soft watercolour pigments.
struct Named {
    const char* word;
    Rgb pigment;
};
constexpr std::array<Named, 26> kNamed = {{
    {"red", {0.80, 0.27, 0.24}},    {"crimson", {0.72, 0.16, 0.25}}, {"scarlet", {0.86, 0.25, 0.18}},
    {"orange", {0.93, 0.55, 0.24}}, {"amber", {0.91, 0.66, 0.25}},   {"gold", {0.85, 0.67, 0.25}},
    {"golden", {0.85, 0.67, 0.25}}, {"yellow", {0.95, 0.83, 0.36}},  {"ochre", {0.80, 0.60, 0.27}},
    {"green", {0.42, 0.66, 0.40}},  {"olive", {0.55, 0.58, 0.30}},   {"teal", {0.24, 0.58, 0.58}},
    {"turquoise", {0.30, 0.72, 0.70}}, {"blue", {0.33, 0.52, 0.80}}, {"navy", {0.18, 0.25, 0.50}},
    {"indigo", {0.30, 0.27, 0.60}}, {"violet", {0.56, 0.43, 0.75}},  {"purple", {0.53, 0.33, 0.62}},
    {"pink", {0.92, 0.58, 0.66}},   {"rose", {0.86, 0.46, 0.54}},    {"brown", {0.55, 0.38, 0.25}},
    {"umber", {0.45, 0.32, 0.22}},  {"grey", {0.55, 0.55, 0.57}},    {"gray", {0.55, 0.55, 0.57}},
    {"black", {0.22, 0.22, 0.25}},  {"silver", {0.68, 0.70, 0.74}},
}};

// The colours the phrase names, in its order (a plural, "reds", names "red"); none: the
// usual pigments.
Palette paletteOf(const std::optional<std::string>& inks) {
    Palette named;
    if (inks) {
        std::string word;
        auto take = [&] {
            if (word.size() > 1 && word.back() == 's') {
                const std::string singular = word.substr(0, word.size() - 1);
                for (const Named& n : kNamed)
                    if (singular == n.word) word = singular;
            }
            for (const Named& n : kNamed)
                if (word == n.word) named.push_back(n.pigment);
            word.clear();
        };
        for (const char c : *inks) {
            if (c >= 'A' && c <= 'Z') word += static_cast<char>(c - 'A' + 'a');
            else if (c >= 'a' && c <= 'z') word += c;
            else take();
        }
        take();
    }
    if (named.empty()) return Palette(kPigments.begin(), kPigments.end());
    return named;
}

// A blob with a wobbly edge, filled with a wash that fades outwards, its centre within the
// rectangle (fractions of the picture) given.
void wash(cairo_t* cr, Rng& rng, int w, int h, const Palette& palette, double top) {
    const double shortSide = std::min(w, h);
    const double cx = rng.range(0.05, 0.95) * w, cy = rng.range(std::max(0.1, top), 0.95) * h;
    const double radius = rng.range(0.15, 0.42) * shortSide;
    const Rgb c = palette[rng.next() % palette.size()];
    const double alpha = rng.range(0.18, 0.34);
    constexpr int kPoints = 14;
    const double phase = rng.range(0, 2 * M_PI);
    std::array<std::pair<double, double>, kPoints> pts;
    for (int i = 0; i < kPoints; ++i) {
        const double a = phase + i * 2 * M_PI / kPoints;
        const double r = radius * rng.range(0.82, 1.12);
        pts[i] = {cx + r * std::cos(a), cy + r * 0.8 * std::sin(a)};
    }
    // A closed smooth curve through the points (Catmull-Rom as cubic Béziers).
    auto at = [&](int i) { return pts[static_cast<size_t>((i + kPoints) % kPoints)]; };
    cairo_new_path(cr);
    cairo_move_to(cr, pts[0].first, pts[0].second);
    for (int i = 0; i < kPoints; ++i) {
        const auto [x0, y0] = at(i - 1);
        const auto [x1, y1] = at(i);
        const auto [x2, y2] = at(i + 1);
        const auto [x3, y3] = at(i + 2);
        cairo_curve_to(cr, x1 + (x2 - x0) / 6, y1 + (y2 - y0) / 6, x2 - (x3 - x1) / 6, y2 - (y3 - y1) / 6, x2, y2);
    }
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, radius * 0.1, cx, cy, radius * 1.1);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 0.75, c.r, c.g, c.b, alpha * 0.7);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A loose line of darker paint across part of the picture.
void stroke(cairo_t* cr, Rng& rng, int w, int h, const Palette& palette) {
    const Rgb c = palette[rng.next() % palette.size()];
    double x = rng.range(0.05, 0.4) * w, y = rng.range(0.3, 0.9) * h;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    for (int i = 0; i < 3; ++i) {
        const double x3 = x + rng.range(0.08, 0.25) * w, y3 = y + rng.range(-0.12, 0.12) * h;
        cairo_curve_to(cr, x + (x3 - x) * 0.3, y + rng.range(-0.1, 0.1) * h, x + (x3 - x) * 0.7,
                       y3 + rng.range(-0.1, 0.1) * h, x3, y3);
        x = x3;
        y = y3;
    }
    cairo_set_source_rgba(cr, c.r * 0.6, c.g * 0.6, c.b * 0.6, 0.55);
    cairo_set_line_width(cr, rng.range(1.5, 4));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

}  // namespace

std::pair<int, int> paintingSize(const std::string& aspect) {
    if (aspect == "4:3") return {768, 576};
    if (aspect == "3:4") return {576, 768};
    if (aspect == "16:9") return {768, 432};
    if (aspect == "3:2") return {768, 512};
    if (aspect == "2:3") return {512, 768};
    return {768, 768};
}

std::shared_ptr<const Image> painting(const std::string& kind, const std::string& subject, const std::string& aspect,
                                      const std::optional<std::string>& inks) {
    const bool cover = kind == "cover";
    const auto [w, h] = paintingSize(cover ? "3:4" : aspect);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Paper: near-white, warm, so the app's whitening turns it white.
    cairo_set_source_rgb(cr, 0.984, 0.973, 0.945);
    cairo_paint(cr);
    // A plain painting is seeded by its subject alone, as it always was; a cover or a palette
    // makes a picture of its own.
    uint64_t seed = stableHash(subject);
    if (cover) seed = stableHash("cover\n" + subject);
    if (inks) seed ^= stableHash("inks\n" + *inks) * 0x9E3779B97F4A7C15ull;
    Rng rng(seed);
    const Palette palette = paletteOf(inks);
    // A cover's washes are centred below its top third: the nameplate's ground stays quieter.
    const double top = cover ? 0.35 : 0.1;
    const int washes = 6 + static_cast<int>(rng.next() % 5);
    for (int i = 0; i < washes; ++i) wash(cr, rng, w, h, palette, top);
    const int strokes = 2 + static_cast<int>(rng.next() % 3);
    for (int i = 0; i < strokes; ++i) stroke(cr, rng, w, h, palette);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return Image::adopt(surface);
}

}  // namespace nolby::service
