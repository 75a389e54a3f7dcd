// Small value types shared by the display tree, input and rendering.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

struct Point {
    float x = 0;
    float y = 0;
};

// An axis-aligned box in content units; empty when max < min.
struct Bounds {
    float xMin = 0, yMin = 0, xMax = -1, yMax = -1;

    bool operator==(const Bounds&) const = default;
    bool empty() const { return xMax < xMin || yMax < yMin; }
    float width() const { return empty() ? 0 : xMax - xMin; }
    float height() const { return empty() ? 0 : yMax - yMin; }
    bool contains(Point p) const {
        return !empty() && p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax;
    }
    void add(Point p) {
        if (empty()) {
            xMin = xMax = p.x;
            yMin = yMax = p.y;
            return;
        }
        xMin = std::min(xMin, p.x);
        xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    void add(const Bounds& b) {
        if (b.empty()) return;
        add(Point{b.xMin, b.yMin});
        add(Point{b.xMax, b.yMax});
    }
    Bounds intersect(const Bounds& b) const {
        Bounds r{std::max(xMin, b.xMin), std::max(yMin, b.yMin), std::min(xMax, b.xMax),
                 std::min(yMax, b.yMax)};
        return r;
    }
};

// Colour channels from 0 to 1, as the game gives them.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    bool operator==(const Color&) const = default;
    static Color rgb(float r, float g, float b, float a = 1) { return Color{r, g, b, a}; }
    uint8_t r8() const { return to8(r); }
    uint8_t g8() const { return to8(g); }
    uint8_t b8() const { return to8(b); }
    uint8_t a8() const { return to8(a); }

  private:
    // Rounds half away from zero as lround does, without its library call: every draw converts four.
    static uint8_t to8(float v) {
        float x = std::clamp(v, 0.f, 1.f) * 255.f;
        if (!(x > 0)) return 0;  // NaN as well
        auto whole = static_cast<int>(x);
        return static_cast<uint8_t>(x - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
    }
};

// A 2D affine transform: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Transform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const Transform&) const = default;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Transform operator*(const Transform& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Transform inverse() const {
        float det = a * d - b * c;
        if (det == 0) return Transform{0, 0, 0, 0, 0, 0};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Translate, then rotate (degrees, clockwise on screen) and scale about the new origin.
    static Transform local(float x, float y, float rotationDeg, float sx, float sy) {
        // Most objects never turn: no sine or cosine for them on every frame.
        if (rotationDeg == 0) return {sx, 0, 0, sy, x, y};
        float rad = rotationDeg * 3.14159265358979f / 180.f;
        float cs = std::cos(rad), sn = std::sin(rad);
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
    bool axisAligned() const { return b == 0 && c == 0; }
    // Transforms equal in value turn alike: adding zero makes a negative zero positive, which would otherwise
    // turn a half turn of 180 degrees into one of -180, or a shrunk-to-nothing draw by 180.
    float rotationDeg() const { return std::atan2(b + 0.f, a + 0.f) * 180.f / 3.14159265358979f; }
    float scaleX() const { return b == 0 ? std::fabs(a) : std::sqrt(a * a + b * b); }
    float scaleY() const {
        if (b == 0 && c == 0) return a < 0 ? -d : a == 0 ? 0 : d;
        float det = a * d - b * c;
        float sx = scaleX();
        return sx == 0 ? 0 : det / sx;
    }
};

Bounds transformBounds(const Transform& t, const Bounds& local);

}  // namespace platform
