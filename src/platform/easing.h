// Easing curves: progress 0..1 in, eased progress out.
#pragma once

namespace platform {

using Easing = double (*)(double);

namespace easing {
double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
double inBack(double t);
double outBack(double t);
double inOutBack(double t);
double outElastic(double t);
double outBounce(double t);
}  // namespace easing

}  // namespace platform
