// Planning a frame's draws: what later opaque paint hides is left out, and dimming layers become colours.
#include "platform/draw_list.h"

#include <algorithm>

namespace platform {

namespace {

// Pieces one draw may be cut into: a cover that would cut it into more is passed over.
constexpr size_t kMaxParts = 48;
// Opaque rectangles remembered while walking back through the frame; the largest are kept.
constexpr size_t kMaxHiders = 32;

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

long areaOf(const SDL_Rect& r) {
    return static_cast<long>(r.w) * r.h;
}

// Normal, additive and replacing blends scale with the colours drawn: a picture dimmed afterwards equals the
// picture drawn with dimmed colours. Modulating blends multiply by what is beneath, so they do not.
bool linear(SDL_BlendMode m) {
    return m == SDL_BLENDMODE_BLEND || m == SDL_BLENDMODE_ADD || m == SDL_BLENDMODE_NONE;
}

// A black layer over the whole screen at opacity a leaves every pixel beneath times (1 - a).
bool foldable(const Draw& d) {
    return d.kind == Draw::Kind::Fill && d.wholeScreen && d.blend == SDL_BLENDMODE_BLEND && d.color.r == 0 &&
           d.color.g == 0 && d.color.b == 0 && d.color.a > 0 && d.color.a < 255;
}

}  // namespace

void DrawList::clear() {
    draws_.clear();
    vertices_.clear();
    clips_.clear();
    parts_.clear();
    firstNonLinear_ = SIZE_MAX;
}

void DrawList::add(const Draw& d) {
    if (!linear(d.blend)) firstNonLinear_ = std::min(firstNonLinear_, draws_.size());
    draws_.push_back(d);
}

float DrawList::plan(bool cutting) {
    parts_.clear();
    hiders_.clear();
    float factor = 1;
    for (size_t n = draws_.size(); n-- > 0;) {
        Draw& d = draws_[n];
        d.skip = false;
        d.parts = 0;
        d.dim = factor;
        if (n < firstNonLinear_ && foldable(d)) {
            factor *= static_cast<float>(255 - d.color.a) / 255.f;
            d.skip = true;
            continue;
        }
        if (d.box.w <= 0 || d.box.h <= 0) {
            d.skip = true;
            continue;
        }
        // What of its box no later opaque paint covers, the largest covers first. A cover that would cut the
        // rest into too many pieces is passed over.
        order_.clear();
        for (size_t i = 0; i < hiders_.size(); ++i) {
            SDL_Rect common;
            if (SDL_IntersectRect(&hiders_[i], &d.box, &common)) order_.emplace_back(areaOf(common), i);
        }
        std::sort(order_.begin(), order_.end(), std::greater<>());
        scratch_.assign(1, d.box);
        bool covered = false;
        for (const auto& [area, i] : order_) {
            const SDL_Rect& o = hiders_[i];
            next_.clear();
            bool cut = false;
            for (const SDL_Rect& p : scratch_) {
                if (!overlaps(p, o)) {
                    next_.push_back(p);
                    continue;
                }
                cut = true;
                const int oy1 = o.y + o.h, py1 = p.y + p.h, ox1 = o.x + o.w, px1 = p.x + p.w;
                if (o.y > p.y) next_.push_back({p.x, p.y, p.w, o.y - p.y});
                if (oy1 < py1) next_.push_back({p.x, oy1, p.w, py1 - oy1});
                const int y0 = std::max(p.y, o.y), y1 = std::min(py1, oy1);
                if (o.x > p.x) next_.push_back({p.x, y0, o.x - p.x, y1 - y0});
                if (ox1 < px1) next_.push_back({ox1, y0, px1 - ox1, y1 - y0});
            }
            if (!cut || next_.size() > kMaxParts) continue;
            covered = true;
            scratch_.swap(next_);
            if (scratch_.empty()) break;
        }
        if (covered && scratch_.empty()) {
            d.skip = true;
        } else if (covered && cutting && d.cuttable) {
            d.firstPart = static_cast<uint32_t>(parts_.size());
            d.parts = static_cast<uint32_t>(scratch_.size());
            parts_.insert(parts_.end(), scratch_.begin(), scratch_.end());
        }
        for (uint8_t i = 0; i < d.hidesCount; ++i) {
            const SDL_Rect& r = d.hides[i];
            if (r.w <= 0 || r.h <= 0) continue;
            if (hiders_.size() < kMaxHiders) {
                hiders_.push_back(r);
                continue;
            }
            auto smallest = std::min_element(hiders_.begin(), hiders_.end(),
                                             [](auto& a, auto& b) { return areaOf(a) < areaOf(b); });
            if (areaOf(*smallest) < areaOf(r)) *smallest = r;
        }
    }
    return factor;
}

}  // namespace platform
