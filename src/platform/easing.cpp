// Easing curves.
#include "platform/easing.h"

#include <cmath>

namespace platform::easing {

namespace {
// Stateless curves with one shared signature, so that each fits an Easing pointer. They run from 0
// at t = 0 to 1 at t = 1, but the back and elastic ones pass outside that range on the way. Most
// do not clamp t, so the caller keeps it within 0..1.
constexpr double kBack = 1.70158;
constexpr double kBackInOut = kBack * 1.525;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

double linear(double t) {
    return t;
}
double inQuad(double t) {
    return t * t;
}
double outQuad(double t) {
    return t * (2 - t);
}
double inOutQuad(double t) {
    return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
}
double inCubic(double t) {
    return t * t * t;
}
double outCubic(double t) {
    double u = t - 1;
    return u * u * u + 1;
}
double inOutCubic(double t) {
    return t < 0.5 ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
}
double inExpo(double t) {
    // Without the test, t = 0 would give 2^-10, about 0.001, instead of 0.
    return t <= 0 ? 0 : std::pow(2, 10 * (t - 1));
}
double outExpo(double t) {
    return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
}
double inOutExpo(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
}
double inBack(double t) {
    return t * t * ((kBack + 1) * t - kBack);
}
double outBack(double t) {
    double u = t - 1;
    return u * u * ((kBack + 1) * u + kBack) + 1;
}
double inOutBack(double t) {
    double u = t * 2;
    if (u < 1) return 0.5 * (u * u * ((kBackInOut + 1) * u - kBackInOut));
    u -= 2;
    return 0.5 * (u * u * ((kBackInOut + 1) * u + kBackInOut) + 2);
}
double outElastic(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * kPi / 3)) + 1;
}
double outBounce(double t) {
    // Four arcs of one parabola; each shift of t centres an arc on its low point. Neighbours meet
    // at 1: at t = 2 / d, 7.5625 * (0.5 / 2.75)^2 + 0.75 = 1.
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

}  // namespace platform::easing
