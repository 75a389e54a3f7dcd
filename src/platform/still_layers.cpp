// Keeping the draws that do not change from frame to frame drawn in one texture.
#include "platform/still_layers.h"

#include <algorithm>

namespace platform {

namespace {

// Still draws worth keeping cover at least this many screens: fewer would save little more than the copy.
constexpr long kLeastStillScreens = 5;  // in quarters of a screen
// Regions drawn again past this share of the screen cost more than the texture saves.
constexpr long kMostRegionQuarters = 2;
// How far ahead in the frame before a draw is looked for.
constexpr size_t kSearchAhead = 64;

long areaOf(const SDL_Rect& r) {
    return static_cast<long>(r.w) * r.h;
}

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect common;
    return intersect(a, b, common);
}

bool sameRect(const SDL_FRect& a, const SDL_FRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

StillLayers::Key StillLayers::keyOf(const DrawList& list, const Draw& d) {
    Key k{d, SDL_Rect{0, 0, 0, 0}};
    if (d.clip >= 0) k.clip = list.clipsView()[static_cast<size_t>(d.clip)];
    return k;
}

bool StillLayers::same(const Key& a, const Key& b) {
    const Draw &x = a.draw, &y = b.draw;
    // A turned or scaled picture is filtered, and a part of it drawn alone under a clip may land a little
    // differently: only draws that cut cleanly are kept. Geometry and lines always count as moving.
    const bool keepable = (x.kind == Draw::Kind::Texture && x.cuttable) || x.kind == Draw::Kind::Fill;
    if (!keepable || x.kind != y.kind || x.tex != y.tex || x.blend != y.blend || x.scale != y.scale ||
        x.flip != y.flip || x.cuttable != y.cuttable || x.wholeScreen != y.wholeScreen || x.angle != y.angle)
        return false;
    if (x.color.r != y.color.r || x.color.g != y.color.g || x.color.b != y.color.b || x.color.a != y.color.a)
        return false;
    if (!(x.src == y.src) || !sameRect(x.dst, y.dst) || !(x.box == y.box) || !(a.clip == b.clip) ||
        x.hidesCount != y.hidesCount)
        return false;
    for (uint8_t i = 0; i < x.hidesCount; ++i)
        if (!(x.hides[i] == y.hides[i])) return false;
    return true;
}

bool StillLayers::match(const DrawList& frame, const std::vector<Key>& against, bool searchAhead) {
    const std::vector<Draw>& draws = frame.drawsView();
    still_.assign(draws.size(), 0);
    size_t next = 0;
    for (size_t i = 0; i < draws.size() && next < against.size(); ++i) {
        const Key k = keyOf(frame, draws[i]);
        const size_t end = searchAhead ? std::min(against.size(), next + kSearchAhead) : next + 1;
        for (size_t j = next; j < end; ++j)
            if (same(k, against[j])) {
                still_[i] = 1;
                next = j + 1;
                break;
            }
    }
    return next == against.size();
}

bool StillLayers::findRegions(const DrawList& frame) {
    const std::vector<Draw>& draws = frame.drawsView();
    regions_.clear();
    underStill_.assign(draws.size(), 0);
    std::vector<SDL_Rect> laterStills;
    for (size_t i = draws.size(); i-- > 0;) {
        const SDL_Rect& box = draws[i].box;
        if (still_[i]) {
            laterStills.push_back(box);
            continue;
        }
        // A moving draw with nothing still over it, nor anything drawn again, can go over the texture.
        const bool under =
            std::any_of(laterStills.begin(), laterStills.end(), [&](auto& r) { return overlaps(r, box); }) ||
            std::any_of(regions_.begin(), regions_.end(), [&](auto& r) { return overlaps(r, box); });
        if (!under) continue;
        underStill_[i] = 1;
        regions_.push_back(box);
    }
    // Disjoint, so that no pixel is drawn again twice.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < regions_.size() && !merged; ++a)
            for (size_t b = a + 1; b < regions_.size(); ++b)
                if (overlaps(regions_[a], regions_[b])) {
                    SDL_UnionRect(&regions_[a], &regions_[b], &regions_[a]);
                    regions_.erase(regions_.begin() + static_cast<long>(b));
                    merged = true;
                    break;
                }
    }
    long area = 0;
    for (const SDL_Rect& r : regions_) area += areaOf(r);
    return area * 4 <= areaOf(screen_) * kMostRegionQuarters;
}

StillLayers::Step StillLayers::look(const DrawList& frame, SDL_Rect screen) {
    const std::vector<Draw>& draws = frame.drawsView();
    if (!(screen == screen_)) {
        screen_ = screen;
        forget();
    }
    Step step = Step::DrawAsIs;
    if (!recipe_.empty() && match(frame, recipe_, false)) {
        step = findRegions(frame) ? Step::Use : Step::DrawAsIs;
    } else {
        recipe_.clear();
        // What this frame has in common with the one before, kept once the next frame has it too.
        match(frame, last_, true);
        scratch_.clear();
        long stillArea = 0;
        bool dims = false;
        for (size_t i = 0; i < draws.size(); ++i)
            if (still_[i]) {
                scratch_.push_back(keyOf(frame, draws[i]));
                stillArea += areaOf(draws[i].box);
                // A dimming layer is folded into the colours beneath it, which a region drawn again could
                // not do alike.
                dims = dims || draws[i].wholeScreen;
            }
        const bool steady = !scratch_.empty() && scratch_.size() == candidate_.size() &&
                            std::equal(scratch_.begin(), scratch_.end(), candidate_.begin(), same);
        candidate_.swap(scratch_);
        if (steady && !dims && stillArea * 4 >= areaOf(screen_) * kLeastStillScreens && findRegions(frame)) {
            recipe_ = candidate_;
            step = Step::Build;
        }
    }
    last_.clear();
    for (const Draw& d : draws) last_.push_back(keyOf(frame, d));
    return step;
}

void StillLayers::stillsInto(const DrawList& frame, DrawList& out) const {
    out.clear();
    const std::vector<Draw>& draws = frame.drawsView();
    for (size_t i = 0; i < draws.size(); ++i) {
        if (!still_[i]) continue;
        Draw d = draws[i];
        if (d.clip >= 0) {
            d.clip = static_cast<int>(out.clips().size());
            out.clips().push_back(frame.clipsView()[static_cast<size_t>(draws[i].clip)]);
        }
        out.add(d);
    }
}

void StillLayers::rewrite(DrawList& frame, SDL_Texture* texture, float deviceScaleX, float deviceScaleY,
                          SDL_Color clear) const {
    const std::vector<Draw> draws = frame.drawsView();
    const double unitArea = static_cast<double>(deviceScaleX) * deviceScaleY;
    auto opaqueOver = [&](Draw& d, const SDL_Rect& r) {
        d.blend = SDL_BLENDMODE_NONE;
        d.scale = SDL_ScaleModeNearest;
        d.cuttable = true;
        d.box = r;
        d.dst = SDL_FRect{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                          static_cast<float>(r.h)};
        d.hides[0] = r;
        d.hidesCount = 1;
        d.area = static_cast<double>(areaOf(r)) / unitArea;
    };
    std::vector<Draw> out;
    out.reserve(draws.size() + 1);
    Draw copy;
    copy.kind = Draw::Kind::Texture;
    copy.tex = texture;
    copy.src = screen_;
    opaqueOver(copy, screen_);
    out.push_back(copy);
    for (const SDL_Rect& r : regions_) {
        Draw ground;
        ground.kind = Draw::Kind::Fill;
        ground.color = clear;
        opaqueOver(ground, r);
        out.push_back(ground);
        for (size_t i = 0; i < draws.size(); ++i) {
            SDL_Rect part;
            if ((!still_[i] && !underStill_[i]) || !intersect(draws[i].box, r, part)) continue;
            Draw d = draws[i];
            d.box = part;
            d.area = static_cast<double>(areaOf(part)) / unitArea;
            d.wholeScreen = false;
            SDL_Rect clip = r;
            if (d.clip >= 0) intersect(frame.clipsView()[static_cast<size_t>(d.clip)], r, clip);
            d.clip = static_cast<int>(frame.clips().size());
            frame.clips().push_back(clip);
            uint8_t kept = 0;
            for (uint8_t h = 0; h < draws[i].hidesCount; ++h)
                if (intersect(draws[i].hides[h], r, d.hides[kept])) ++kept;
            d.hidesCount = kept;
            out.push_back(d);
        }
    }
    for (size_t i = 0; i < draws.size(); ++i)
        if (!still_[i] && !underStill_[i]) out.push_back(draws[i]);
    frame.replaceDraws(out);
}

void StillLayers::forget() {
    recipe_.clear();
    candidate_.clear();
}

}  // namespace platform
