// Planning a frame's draws: what later opaque paint hides is left out, and dimming layers become colours.
#include "platform/draw_list.h"

#include <algorithm>

namespace platform {

namespace {

// Pieces one draw may be cut into: a cover that would cut it into more is passed over.
constexpr size_t kMaxParts = 48;
// Opaque rectangles remembered while walking back through the frame; the largest are kept.
constexpr size_t kMaxHiders = 32;

long areaOf(const SDL_Rect& r) {
    return static_cast<long>(r.w) * r.h;
}

// Normal, additive and replacing blends scale with the colours drawn: a picture dimmed afterwards equals the
// picture drawn with dimmed colours. Additive light that would have gone past white shows a little brighter
// under the dimming than it would have, on a few pixels of a sparkle; modulating blends multiply by what is
// beneath, so they keep the layer.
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
    planNeeded_ = false;
}

void DrawList::add(const Draw& d) {
    if (d.box.w <= 0 || d.box.h <= 0) return;
    if (!linear(d.blend)) firstNonLinear_ = std::min(firstNonLinear_, draws_.size());
    if (d.hidesCount > 0 || foldable(d)) planNeeded_ = true;
    draws_.push_back(d);
}

void DrawList::replaceDraws(const std::vector<Draw>& draws) {
    draws_.clear();
    firstNonLinear_ = SIZE_MAX;
    planNeeded_ = false;
    for (const Draw& d : draws) add(d);
}

bool DrawList::cutAway(const SDL_Rect& o, std::vector<SDL_Rect>* inside) {
    next_.clear();
    const size_t before = inside ? inside->size() : 0;
    bool cut = false;
    for (const SDL_Rect& p : scratch_) {
        SDL_Rect common;
        if (!intersect(p, o, common)) {
            next_.push_back(p);
            continue;
        }
        cut = true;
        if (inside) inside->push_back(common);
        const int py1 = p.y + p.h, px1 = p.x + p.w, cy1 = common.y + common.h, cx1 = common.x + common.w;
        if (common.y > p.y) next_.push_back({p.x, p.y, p.w, common.y - p.y});
        if (cy1 < py1) next_.push_back({p.x, cy1, p.w, py1 - cy1});
        if (common.x > p.x) next_.push_back({p.x, common.y, common.x - p.x, common.h});
        if (cx1 < px1) next_.push_back({cx1, common.y, px1 - cx1, common.h});
    }
    if (!cut || next_.size() + (inside ? inside->size() : 0) > kMaxParts) {
        if (inside) inside->resize(before);
        return false;
    }
    scratch_.swap(next_);
    return true;
}

float DrawList::plan(bool cutting) {
    parts_.clear();
    hiders_.clear();
    hidersBound_ = SDL_Rect{0, 0, 0, 0};
    float factor = 1;
    // Draws are held as they came, neither skipped, dimmed nor cut: as they stay when nothing could change
    // them, but for a cut of a picture's opaque part, which only a draw that hides something has.
    if (!planNeeded_) return factor;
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
        // What of its box no later opaque paint covers, the largest covers first. A cover that would cut the
        // rest into too many pieces is passed over. Most draws meet no cover at all, and skip the search.
        order_.clear();
        SDL_Rect common;
        if (intersect(hidersBound_, d.box, common))
            for (size_t i = 0; i < hiders_.size(); ++i)
                if (intersect(hiders_[i], d.box, common)) order_.emplace_back(areaOf(common), i);
        const bool cuts = cutting && d.cuttable;
        if (!order_.empty() || cuts) scratch_.assign(1, d.box);
        if (order_.size() > 1) std::sort(order_.begin(), order_.end(), std::greater<>());
        bool covered = false;
        for (const auto& [area, i] : order_)
            if (cutAway(hiders_[i], nullptr)) {
                covered = true;
                if (scratch_.empty()) break;
            }
        if (covered && scratch_.empty()) {
            d.skip = true;
        } else if (cuts) {
            // A picture's opaque part drawn without blending costs a renderer without a GPU far less.
            inside_.clear();
            if (d.blend == SDL_BLENDMODE_BLEND && d.color.a == 255)
                for (uint8_t i = 0; i < d.hidesCount; ++i) cutAway(d.hides[i], &inside_);
            if (covered || !inside_.empty()) {
                d.firstPart = static_cast<uint32_t>(parts_.size());
                d.parts = static_cast<uint32_t>(scratch_.size() + inside_.size());
                for (const SDL_Rect& r : scratch_) parts_.push_back({r, false});
                for (const SDL_Rect& r : inside_) parts_.push_back({r, true});
            }
        }
        for (uint8_t i = 0; i < d.hidesCount; ++i) {
            const SDL_Rect& r = d.hides[i];
            if (r.w <= 0 || r.h <= 0) continue;
            SDL_UnionRect(&hidersBound_, &r, &hidersBound_);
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

bool DrawList::paintsAll(const SDL_Rect& screen) {
    std::sort(hiders_.begin(), hiders_.end(), [](auto& a, auto& b) { return areaOf(a) > areaOf(b); });
    scratch_.assign(1, screen);
    for (const SDL_Rect& o : hiders_)
        if (cutAway(o, nullptr) && scratch_.empty()) return true;
    return false;
}

}  // namespace platform
