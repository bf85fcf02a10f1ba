// The demo's scene: a city skyline under a night sky, with twinkling stars, a moon with
// a satellite on its orbit, shooting stars, fireworks, a shimmering river and a lantern
// that follows the mouse pointer. Everything is drawn through the script functions.
#pragma once

#include <vector>

#include "drelm_script.h"

struct Point {
    float x;
    float y;
};

class NightCity {
public:
    NightCity(int width, int height);

    // Space: the next sky. F: a firework somewhere over the city.
    void key_pressed(int key);
    void pointer_moved(Point pointer);
    // A click launches a firework at the pointer.
    void pointer_clicked(Point pointer);
    // One frame further in time.
    void advance();
    void draw(const DrelmScript& drelm) const;

private:
    struct Star {
        int x;
        int y;
        float phase;
        float speed;
        bool bright;
    };
    struct Building {
        int x;
        int top;
        int width;
        bool antenna;
    };
    struct Firework {
        Point centre;
        int launched;
        Rgb colour;
    };

    void launch_firework(Point centre);
    void draw_sky(const DrelmScript& drelm) const;
    void draw_aurora(const DrelmScript& drelm) const;
    void draw_stars(const DrelmScript& drelm) const;
    void draw_shooting_star(const DrelmScript& drelm) const;
    void draw_orbit_half(const DrelmScript& drelm, bool front) const;
    void draw_moon(const DrelmScript& drelm) const;
    void draw_far_skyline(const DrelmScript& drelm) const;
    void draw_fireworks(const DrelmScript& drelm) const;
    void draw_near_skyline(const DrelmScript& drelm) const;
    void draw_windows(const DrelmScript& drelm, const Building& building, int index) const;
    void draw_river(const DrelmScript& drelm) const;
    void draw_lantern(const DrelmScript& drelm) const;
    Rgb sky_at(int y) const;

    int width_;
    int height_;
    int horizon_;
    Point moon_;
    int frame_ = 0;
    int palette_ = 0;
    std::vector<Star> stars_;
    std::vector<Building> far_buildings_;
    std::vector<Building> near_buildings_;
    std::vector<Firework> fireworks_;
    unsigned fireworks_launched_ = 0;
    bool pointer_seen_ = false;
    Point pointer_{};
    Point lantern_{};
};
