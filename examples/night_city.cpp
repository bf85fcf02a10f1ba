/*
 * Animates a city at night and draws it with the library's script calls. The constructor lays out
 * stars and buildings once from seeded noise; input methods change the palette, the pointer and
 * the list of fireworks; advance moves time on by one frame; and draw paints the current state
 * from back to front without changing it. Almost all motion is computed from the frame counter, so
 * little state is kept between frames. In each frame, input comes first, then advance, then draw,
 * because advance removes the fireworks that are too old for the drawing formulas.
 */
#include "night_city.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

namespace {

constexpr int kSpaceKey = 0x20;
constexpr int kFireworkKey = 'f';
constexpr int kFireworkFrames = 72;
constexpr int kAutoFireworkPeriod = 170;
constexpr int kShootingStarPeriod = 230;
constexpr int kShootingStarFrames = 34;
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// The table below fills these fields by position, so a new or moved field means changing each row
// of it too.
struct Palette {
    Rgb sky_top;
    Rgb sky_horizon;
    Rgb moon;
    Rgb glow;
    Rgb crater;
    Rgb building;
    Rgb rim;
    Rgb window_lit;
    Rgb window_dark;
    Rgb river;
    Rgb accent;
    bool aurora;
};

constexpr Palette palettes[] = {
    // Midnight blue.
    {{4, 6, 24}, {52, 38, 104}, {246, 240, 214}, {126, 138, 220}, {214, 208, 186}, {10, 10, 26}, {46, 44, 92},
     {255, 206, 110}, {24, 24, 48}, {8, 12, 36}, {130, 210, 255}, false},
    // Dusk, the last light low over the roofs.
    {{22, 16, 62}, {236, 116, 84}, {255, 238, 204}, {255, 170, 150}, {232, 206, 170}, {34, 16, 40}, {132, 62, 84},
     {255, 228, 150}, {58, 30, 58}, {46, 22, 58}, {255, 184, 92}, false},
    // Northern lights.
    {{2, 8, 20}, {14, 74, 84}, {222, 255, 242}, {120, 230, 200}, {186, 226, 214}, {5, 16, 24}, {26, 84, 86},
     {196, 255, 222}, {12, 32, 42}, {3, 20, 32}, {140, 255, 180}, true},
};

constexpr Rgb firework_colours[] = {
    {255, 96, 120}, {120, 220, 255}, {255, 214, 96}, {180, 130, 255}, {120, 255, 160},
};

// Shifts and multiplications spread each input bit over the whole word, so that neighbouring seeds
// give unrelated results. The arithmetic is unsigned, so overflow wraps around. Zero maps to zero.
std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// A repeatable pseudo-random number in [0, 1) for a pair of seeds.
float noise(std::uint32_t a, std::uint32_t b = 0) {
    // The shift keeps the upper 24 bits, which a float holds exactly; the largest result is
    // 16777215 / 16777216, still below 1.
    return static_cast<float>(mix(mix(a) ^ (b * 0x9e3779b9U)) >> 8) / 16777216.0f;
}

// Fractions are cut off, not rounded, and high may lie below low: within(200, 100, 0.255) computes
// 174.5 and gives 174.
int within(float low, float high, float t) {
    return static_cast<int>(low + (high - low) * t);
}

// Clamping t keeps each channel between its two end values, whatever strength a caller's formula
// yields.
Rgb blend(Rgb from, Rgb to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {within(static_cast<float>(from.r), static_cast<float>(to.r), t),
            within(static_cast<float>(from.g), static_cast<float>(to.g), t),
            within(static_cast<float>(from.b), static_cast<float>(to.b), t)};
}

int round_to_int(float value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

// At 640 by 480 the horizon lies at row 400 and the moon's centre at about (499, 96). The second
// seed given to noise differs for each property, so a star's column says nothing about its height
// or phase.
NightCity::NightCity(int width, int height)
    : width_(width), height_(height), horizon_(height * 5 / 6), moon_{width * 0.78f, height * 0.2f} {
    for (std::uint32_t i = 0; i < 170; ++i) {
        // Squaring the height draws more stars high up, where the sky is darkest.
        const float up = noise(i, 2);
        // Stars stay in the upper 85 percent of the sky, and every ninth one is bright, which
        // gives it rays in draw_stars.
        stars_.push_back({within(0, static_cast<float>(width_), noise(i, 1)), within(0, horizon_ * 0.85f, up * up),
                          kTau * noise(i, 3), 0.03f + 0.09f * noise(i, 4), i % 9 == 0});
    }
    // Starts left of the window so that the first wall is cut by the edge. Each building begins 6
    // pixels before the last one ends, which leaves no gaps in the far row.
    for (int x = -10, i = 0; x < width_; ++i) {
        const int w = within(30, 62, noise(i, 10));
        far_buildings_.push_back({x, horizon_ - within(70, 190, noise(i, 11)), w, false});
        x += w - 6;
    }
    for (int x = -4, i = 0; x < width_; ++i) {
        const int w = within(38, 74, noise(i, 20));
        const int tall = within(40, 150, noise(i, 21));
        // Only buildings taller than 110 pixels carry an antenna.
        near_buildings_.push_back({x, horizon_ - tall, w, tall > 110});
        x += w + within(0, 8, noise(i, 22));
    }
    lantern_ = {width_ * 0.3f, height_ * 0.45f};
    // Starting both at the same point keeps the lantern from darting off in the first frame.
    pointer_ = lantern_;
}

void NightCity::key_pressed(int key) {
    if (key == kSpaceKey) {
        palette_ = (palette_ + 1) % static_cast<int>(std::size(palettes));
    } else if (key == kFireworkKey) {
        // The place depends on the frame alone, so two presses within one frame burst at the same
        // spot, though in different colours.
        const auto seed = static_cast<std::uint32_t>(frame_);
        launch_firework({width_ * (0.1f + 0.8f * noise(seed, 30)), horizon_ * (0.2f + 0.4f * noise(seed, 31))});
    }
}

void NightCity::pointer_moved(Point pointer) {
    pointer_ = pointer;
    // Never cleared again, so the first mouse event ends the lantern's own drifting for good.
    pointer_seen_ = true;
}

void NightCity::pointer_clicked(Point pointer) {
    pointer_moved(pointer);
    launch_firework(pointer);
}

void NightCity::launch_firework(Point centre) {
    // One counter serves key, click and automatic launches, so the five colours take turns across
    // all of them.
    const Rgb colour = firework_colours[fireworks_launched_++ % std::size(firework_colours)];
    fireworks_.push_back({centre, frame_, colour});
}

void NightCity::advance() {
    ++frame_;
    // Age 72 is still kept and 73 is dropped, so draw_fireworks never sees a progress above 1.
    std::erase_if(fireworks_, [this](const Firework& f) { return frame_ - f.launched > kFireworkFrames; });
    // Fires at frames 150, 320, 490 and so on; round is then 0, 1, 2 and gives each burst its own
    // place.
    if (frame_ % kAutoFireworkPeriod == 150 % kAutoFireworkPeriod) {
        const auto round = static_cast<std::uint32_t>(frame_ / kAutoFireworkPeriod);
        launch_firework({width_ * (0.12f + 0.5f * noise(round, 40)), horizon_ * (0.22f + 0.3f * noise(round, 41))});
    }
    // Until the mouse moves, the lantern drifts on a lazy figure of eight.
    if (!pointer_seen_) {
        // The vertical sine runs twice as fast as the horizontal one, which makes the eight. A
        // full loop takes about 524 frames.
        const float t = static_cast<float>(frame_) * 0.012f;
        pointer_ = {width_ * (0.34f + 0.16f * std::sin(t)), height_ * (0.5f + 0.08f * std::sin(2.0f * t))};
    }
    // Covers 18 percent of the remaining way each frame, so the lantern slows as it arrives: 100
    // pixels off becomes 82, then about 67.
    lantern_.x += (pointer_.x - lantern_.x) * 0.18f;
    lantern_.y += (pointer_.y - lantern_.y) * 0.18f;
}

Rgb NightCity::sky_at(int y) const {
    const Palette& p = palettes[palette_];
    // The clamp gives rows above the window the top colour and rows below the horizon the horizon
    // colour. It also keeps a negative base away from pow, which would yield NaN with this
    // exponent.
    const float t = std::clamp(static_cast<float>(y) / static_cast<float>(horizon_), 0.0f, 1.0f);
    // The exponent holds the dark colour longer: halfway down, only about 29 percent of the
    // horizon colour is mixed in.
    return blend(p.sky_top, p.sky_horizon, std::pow(t, 1.8f));
}

// Everything is painted opaque, so the order decides what hides what. Fireworks pass in front of
// both skylines, and the river comes after them to cover sparks that sink below the horizon.
void NightCity::draw(const DrelmScript& drelm) const {
    draw_sky(drelm);
    draw_aurora(drelm);
    draw_stars(drelm);
    draw_shooting_star(drelm);
    draw_orbit_half(drelm, false);
    draw_moon(drelm);
    draw_orbit_half(drelm, true);
    draw_far_skyline(drelm);
    draw_near_skyline(drelm);
    draw_fireworks(drelm);
    draw_river(drelm);
    draw_lantern(drelm);
}

void NightCity::draw_sky(const DrelmScript& drelm) const {
    drelm.clearRenderer(palettes[palette_].sky_top);
    constexpr int band = 4;
    for (int y = 0; y < horizon_; y += band) {
        // Each band takes the colour of its middle row. If the last one reaches past the horizon,
        // draw_river paints over the excess.
        drelm.drawRect(0, y, width_, band, sky_at(y + band / 2));
    }
}

void NightCity::draw_aurora(const DrelmScript& drelm) const {
    if (!palettes[palette_].aurora) {
        return;
    }
    const float t = static_cast<float>(frame_);
    for (int x = 0; x < width_; ++x) {
        const float fx = static_cast<float>(x);
        // Two waves of different length moving in opposite directions keep the curtain's upper
        // edge from looking like a plain sine. It stays between rows 24 and 116.
        const int top = round_to_int(70.0f + 34.0f * std::sin(fx * 0.013f + t * 0.02f) + 12.0f * std::sin(fx * 0.041f - t * 0.03f));
        const int length = round_to_int(70.0f + 40.0f * std::sin(fx * 0.027f - t * 0.017f));
        // The three terms keep the strength between 0.01 and 0.49, so the curtain never fully
        // replaces the sky's colour.
        const float glow = 0.25f + 0.18f * std::sin(fx * 0.05f + t * 0.04f) + 0.06f * std::sin(fx * 0.9f);
        drelm.drawLine(x, top, x, top + length, blend(sky_at(top), {90, 255, 170}, glow));
        drelm.drawLine(x, top - 14, x, top, blend(sky_at(top), {170, 110, 255}, glow * 0.6f));
    }
}

void NightCity::draw_stars(const DrelmScript& drelm) const {
    const float t = static_cast<float>(frame_);
    for (const Star& star : stars_) {
        const float twinkle = 0.5f + 0.5f * std::sin(star.phase + t * star.speed);
        const Rgb sky = sky_at(star.y);
        // Even at its dimmest a star keeps 35 percent of its light, so it flickers without
        // vanishing.
        const Rgb light = blend(sky, {255, 250, 235}, 0.35f + 0.65f * twinkle);
        drelm.setPixel(star.x, star.y, light);
        if (star.bright) {
            const Rgb ray = blend(sky, light, 0.55f);
            // Rays grow and shrink with the twinkle, from 1 to 3 pixels each way.
            const int reach = 1 + round_to_int(2.0f * twinkle);
            drelm.drawLine(star.x - reach, star.y, star.x + reach, star.y, ray);
            drelm.drawLine(star.x, star.y - reach, star.x, star.y + reach, ray);
            // Both rays have just crossed the centre, so it is painted again in white.
            drelm.setPixel(star.x, star.y, {255, 255, 255});
        }
    }
}

void NightCity::draw_shooting_star(const DrelmScript& drelm) const {
    // The first one comes after about three seconds.
    const int since = frame_ + kShootingStarPeriod - 160;
    // At frame 0 since is 70, past the 34 visible frames, so nothing shows. At frame 160 it
    // reaches 230 and age becomes 0; the star then flies until frame 193 and the next comes at
    // 390.
    const int age = since % kShootingStarPeriod;
    if (age >= kShootingStarFrames) {
        return;
    }
    const auto round = static_cast<std::uint32_t>(since / kShootingStarPeriod);
    const Point start{width_ * (0.05f + 0.35f * noise(round, 50)), horizon_ * (0.3f + 0.15f * noise(round, 51))};
    const Point step{7.0f, 2.6f};
    const Point head{start.x + step.x * static_cast<float>(age), start.y + step.y * static_cast<float>(age)};
    const float progress = static_cast<float>(age) / kShootingStarFrames;
    // Falls slowly at first: halfway through the flight the star still has 75 percent of its
    // brightness.
    const float fading = 1.0f - progress * progress;
    constexpr int segments = 8;
    for (int s = 0; s < segments; ++s) {
        // Distances along the trail are counted in frames of flight. Each of the eight pieces
        // begins where the last one ended, and their strength drops from full at the head to one
        // eighth at the far end.
        const float near = static_cast<float>(s) * 1.6f;
        const float far = near + 1.6f;
        const Rgb colour = blend(sky_at(round_to_int(head.y)), {255, 255, 240}, fading * (1.0f - static_cast<float>(s) / segments));
        drelm.drawLine(round_to_int(head.x - step.x * near), round_to_int(head.y - step.y * near),
                       round_to_int(head.x - step.x * far), round_to_int(head.y - step.y * far), colour);
    }
    drelm.drawCircle(round_to_int(head.x), round_to_int(head.y), 1, blend(sky_at(round_to_int(head.y)), {255, 255, 255}, fading));
}

// The satellite's orbit is a tilted ellipse around the moon: the half behind the moon is
// drawn before it, so the moon hides it.
void NightCity::draw_orbit_half(const DrelmScript& drelm, bool front) const {
    const Palette& p = palettes[palette_];
    const auto orbit_point = [this](float angle) {
        // The cosine term in y tilts the ellipse, raising its right end by 16 pixels and lowering
        // its left end by as much.
        return Point{moon_.x + 88.0f * std::cos(angle), moon_.y + 20.0f * std::sin(angle) - 16.0f * std::cos(angle)};
    };
    for (int step = 0; step < 72; ++step) {
        const float angle = kTau * static_cast<float>(step) / 72.0f;
        // Points with a sine of exactly zero count as behind, so the two calls together draw each
        // dot once.
        if ((std::sin(angle) > 0.0f) == front) {
            const Point dot = orbit_point(angle);
            drelm.setPixel(round_to_int(dot.x), round_to_int(dot.y), blend(sky_at(round_to_int(dot.y)), p.accent, 0.6f));
        }
    }
    // Starts behind the moon, as the sine of 4 is negative, and goes round in about 299 frames.
    const float angle = std::fmod(4.0f + static_cast<float>(frame_) * 0.021f, kTau);
    if ((std::sin(angle) > 0.0f) == front) {
        const Point satellite = orbit_point(angle);
        const int x = round_to_int(satellite.x);
        const int y = round_to_int(satellite.y);
        drelm.drawLine(x - 6, y, x + 6, y, blend(p.accent, {255, 255, 255}, 0.3f));
        drelm.drawCircle(x, y, 3, p.accent);
        drelm.setPixel(x - 1, y - 1, {255, 255, 255});
    }
}

void NightCity::draw_moon(const DrelmScript& drelm) const {
    const Palette& p = palettes[palette_];
    const int x = round_to_int(moon_.x);
    const int y = round_to_int(moon_.y);
    const Rgb sky = sky_at(y);
    // Opaque colours only, so the glow is a few rings, each a little nearer the moon's colour.
    const int halo_radii[] = {76, 63, 52, 43};
    const float halo_strength[] = {0.08f, 0.16f, 0.27f, 0.42f};
    // Largest first, because each disc covers the middle of the one before and leaves just its rim
    // showing. Radii and strengths are paired by index.
    for (std::size_t i = 0; i < std::size(halo_radii); ++i) {
        drelm.drawCircle(x, y, halo_radii[i], blend(sky, p.glow, halo_strength[i]));
    }
    drelm.drawCircle(x, y, 36, p.moon);
    drelm.drawCircle(x - 12, y - 9, 8, p.crater);
    drelm.drawCircle(x + 10, y + 12, 6, p.crater);
    drelm.drawCircle(x + 8, y - 14, 4, p.crater);
    drelm.drawCircle(x - 6, y + 16, 3, p.crater);
}

void NightCity::draw_far_skyline(const DrelmScript& drelm) const {
    const Palette& p = palettes[palette_];
    // Mixing the walls with the horizon colour makes this row look farther away than the near one.
    const Rgb haze = blend(p.building, p.sky_horizon, 0.42f);
    const Rgb dim_light = blend(haze, p.window_lit, 0.5f);
    for (std::size_t i = 0; i < far_buildings_.size(); ++i) {
        const Building& b = far_buildings_[i];
        drelm.drawRect(b.x, b.top, b.width, horizon_ - b.top, haze);
        // A few distant lights, single pixels.
        for (std::uint32_t n = 0; n < 9; ++n) {
            // Sixteen seeds are set aside for each building and nine are used, so no two buildings
            // share a pattern. Without the frame in the seed, the lights stay where they are.
            const auto seed = static_cast<std::uint32_t>(i * 16 + n);
            drelm.setPixel(b.x + 4 + within(0, static_cast<float>(b.width - 8), noise(seed, 60)),
                           b.top + 6 + within(0, static_cast<float>(horizon_ - b.top - 12), noise(seed, 61)), dim_light);
        }
    }
}

void NightCity::draw_fireworks(const DrelmScript& drelm) const {
    constexpr int rays = 26;
    for (const Firework& f : fireworks_) {
        const float p = static_cast<float>(frame_ - f.launched) / kFireworkFrames;
        // The burst shoots out fast and then slows, while the droop gathers speed: at half its
        // life it has 64.75 of 74 pixels of reach but only 9.5 of 38 pixels of droop.
        const float reach = 74.0f * (1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p));
        const float droop = 38.0f * p * p;
        for (int r = 0; r < rays; ++r) {
            // The launch frame is part of the seed, so a burst keeps its shape while it lives. The
            // factor 64 exceeds the 26 rays, so bursts from different frames use separate seeds.
            const auto seed = static_cast<std::uint32_t>(f.launched * 64 + r);
            // The jitter is below 0.4 of a ray's share of the circle, so rays never swap places.
            const float angle = kTau * (static_cast<float>(r) + 0.4f * noise(seed, 70)) / rays;
            const float length = reach * (0.75f + 0.3f * noise(seed, 71));
            const Point tip{f.centre.x + length * std::cos(angle), f.centre.y + length * std::sin(angle) + droop};
            const Point tail{f.centre.x + 0.55f * length * std::cos(angle), f.centre.y + 0.55f * length * std::sin(angle) + 0.6f * droop};
            const int tip_y = round_to_int(tip.y);
            // Squaring p keeps the colour strong early on; at p = 1 it has become the sky's colour
            // at the tip.
            const Rgb colour = blend(f.colour, sky_at(tip_y), p * p);
            drelm.drawLine(round_to_int(tail.x), round_to_int(tail.y), round_to_int(tip.x), tip_y, colour);
            drelm.setPixel(round_to_int(tip.x), tip_y, blend({255, 255, 255}, colour, p));
        }
        // The flash lasts through age 14, shrinking from radius 10 as it takes on the burst's
        // colour.
        if (p < 0.2f) {
            drelm.drawCircle(round_to_int(f.centre.x), round_to_int(f.centre.y), round_to_int(9.0f * (1.0f - p * 5.0f)) + 1,
                             blend({255, 255, 230}, f.colour, p * 5.0f));
        }
    }
}

void NightCity::draw_near_skyline(const DrelmScript& drelm) const {
    const Palette& p = palettes[palette_];
    for (std::size_t i = 0; i < near_buildings_.size(); ++i) {
        const Building& b = near_buildings_[i];
        drelm.drawRect(b.x, b.top, b.width, horizon_ - b.top, p.building);
        // The extra row puts the outline's bottom edge on the horizon, where the river covers it,
        // so no line shows at the foot.
        drelm.drawRectOutline(b.x, b.top, b.width, horizon_ - b.top + 1, p.rim);
        draw_windows(drelm, b, static_cast<int>(i));
        if (b.antenna) {
            const int mast = b.x + b.width / 2;
            drelm.drawLine(mast, b.top, mast, b.top - 22, p.rim);
            drelm.drawRectOutline(mast - 3, b.top - 4, 7, 4, p.rim);
            // Lamps switch every 36 frames, and adding the index puts odd and even buildings in
            // opposite phase.
            const bool blink = (frame_ / 36 + static_cast<int>(i)) % 2 == 0;
            drelm.drawCircle(mast, b.top - 23, 2, blink ? Rgb{255, 60, 50} : Rgb{90, 20, 24});
        }
    }
}

// Each window keeps its light on or off for a while of its own, so the city changes
// slowly, one window at a time.
void NightCity::draw_windows(const DrelmScript& drelm, const Building& b, int index) const {
    const Palette& p = palettes[palette_];
    constexpr int pitch_x = 9;
    constexpr int pitch_y = 12;
    const int columns = (b.width - 8) / pitch_x;
    const int rows = (horizon_ - b.top - 14) / pitch_y;
    // Centres the panes without the gap after the last one: at width 38 there are 3 columns
    // spanning 23 pixels, which leaves 7 on the left.
    const int left = b.x + (b.width - columns * pitch_x + pitch_x - 5) / 2;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Unique as long as a building has at most 32 columns and 32 rows; the sizes set in
            // the constructor give at most 7 and 11.
            const auto id = static_cast<std::uint32_t>(index * 1024 + row * 32 + column);
            const int period = 180 + within(0, 420, noise(id, 80));
            // The offset staggers the changes. With a period of 300 and an offset of 100, epoch
            // turns from 0 to 1 at frame 200, and the new seed decides afresh whether the window
            // is lit.
            const int epoch = (frame_ + within(0, static_cast<float>(period), noise(id, 81))) / period;
            const bool lit = noise(id, static_cast<std::uint32_t>(epoch) + 82) < 0.42f;
            drelm.drawRect(left + column * pitch_x, b.top + 8 + row * pitch_y, 5, 7, lit ? p.window_lit : p.window_dark);
        }
    }
}

void NightCity::draw_river(const DrelmScript& drelm) const {
    const Palette& p = palettes[palette_];
    const float t = static_cast<float>(frame_);
    drelm.drawRect(0, horizon_, width_, height_ - horizon_, p.river);
    drelm.drawLine(0, horizon_, width_ - 1, horizon_, blend(p.river, p.sky_horizon, 0.5f));
    const int moon_x = round_to_int(moon_.x);
    for (int y = horizon_ + 3; y < height_; y += 3) {
        // Runs from near 0 at the horizon to almost 1 at the bottom, which widens the moon's
        // reflection and weakens it from about 0.55 to 0.2.
        const float depth = static_cast<float>(y - horizon_) / static_cast<float>(height_ - horizon_);
        const float wave = std::sin(t * 0.07f + static_cast<float>(y) * 0.45f);
        const int half = round_to_int(5.0f + 22.0f * depth + 7.0f * wave);
        const int shift = round_to_int(4.0f * std::sin(t * 0.05f + static_cast<float>(y) * 0.2f));
        drelm.drawLine(moon_x - half + shift, y, moon_x + half + shift, y, blend(p.river, p.moon, 0.55f - 0.35f * depth));
    }
    // Warm streaks under the city's lights, drifting with the current.
    for (std::uint32_t n = 0; n < 26; ++n) {
        // Each streak moves right at its own speed, between 0.2 and 0.5 pixels a frame, and fmod
        // brings it back to the left edge.
        const float drift = std::fmod(noise(n, 90) * static_cast<float>(width_) + t * (0.2f + 0.3f * noise(n, 91)), static_cast<float>(width_));
        const int x = round_to_int(drift);
        const int y = horizon_ + 4 + within(0, static_cast<float>(height_ - horizon_ - 8), noise(n, 92));
        const int length = 6 + within(0, 18, noise(n, 93));
        drelm.drawLine(x, y, x + length, y, blend(p.river, p.window_lit, 0.45f));
    }
}

void NightCity::draw_lantern(const DrelmScript& drelm) const {
    const Palette& p = palettes[palette_];
    const int x = round_to_int(lantern_.x);
    const int y = round_to_int(lantern_.y);
    // The glow is opaque, so it is mixed with the colour expected behind it, sky above the horizon
    // and river below.
    const Rgb around = y < horizon_ ? sky_at(y) : p.river;
    const float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(frame_) * 0.09f);
    // The outer disc swells from 20 to 23 pixels and must be drawn first, or it would hide the
    // smaller, brighter ones.
    drelm.drawCircle(x, y, 20 + round_to_int(3.0f * pulse), blend(around, p.accent, 0.16f));
    drelm.drawCircle(x, y, 13, blend(around, p.accent, 0.36f));
    drelm.drawCircle(x, y, 8, blend(around, p.accent, 0.7f));
    drelm.drawCircle(x, y, 4, blend(p.accent, {255, 255, 255}, 0.75f));
}
