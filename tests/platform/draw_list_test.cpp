// What the renderer leaves out of a frame: a black layer over the whole screen folded into the colours
// beneath it gives the same pixels as the layer drawn, and opaque paint hides only what it truly covers.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/headless_backend.h"
#include "platform/render.h"
#include "support/harness.h"

namespace {

using namespace platform;
using testing_support::Harness;
using testing_support::TempDir;

constexpr int W = 1280, H = 720;

// A w x h picture whose pixel (x, y) is colour(x, y) as 0xAARRGGBB.
std::string writePicture(const TempDir& dir, const std::string& name, int w, int h,
                         const std::function<uint32_t(int, int)>& colour) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(s->pixels)[static_cast<size_t>(y) * s->pitch / 4 + x] = colour(x, y);
    std::string path = (dir.path() / name).string();
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
}

uint32_t argb(int a, int r, int g, int b) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// A picture drawn with a blend mode of the caller's choice, as particles and effects draw theirs.
struct Blended : DisplayObject {
    std::string path;
    SDL_BlendMode mode;
    float w, h;
    Blended(std::string p, SDL_BlendMode m, float width, float height)
        : path(std::move(p)), mode(m), w(width), h(height) {}
    Bounds localBounds() const override { return Bounds{-w / 2, -h / 2, w / 2, h / 2}; }

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override {
        if (const Renderer::Picture* p = r.picture(path))
            r.drawPicture(*p, nullptr, t, localBounds(), {1, 1, 1, 1}, alpha, mode);
    }
};

struct Frame {
    std::vector<uint32_t> pixels;
    double drawn = 0;
};

Frame render(Harness& h) {
    HeadlessBackend& backend = headlessBackend(h.rt());
    backend.renderFrame(h.rt());
    SDL_Surface* s = backend.surface();
    Frame f;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            f.pixels.push_back(
                static_cast<const uint32_t*>(s->pixels)[static_cast<size_t>(y) * s->pitch / 4 + x]);
    f.drawn = backend.offscreenRenderer().pixelsDrawn();
    return f;
}

// The largest difference of one colour channel between two frames, over the rows above `rows`.
int largestDifference(const Frame& a, const Frame& b, int rows) {
    int most = 0;
    for (size_t i = 0; i < static_cast<size_t>(W) * rows; ++i)
        for (int shift : {0, 8, 16}) {
            int ca = static_cast<int>(a.pixels[i] >> shift & 0xff),
                cb = static_cast<int>(b.pixels[i] >> shift & 0xff);
            most = std::max(most, std::abs(ca - cb));
        }
    return most;
}

struct FoldCase {
    const char* name;
    SDL_BlendMode beneath;    // the blend of one draw under the dimming layers
    std::vector<float> dims;  // their opacities, bottom first
    bool folds;
};

class Folding : public testing::TestWithParam<FoldCase> {};

// The same stage twice: dimming layers over the whole screen, which the renderer folds, and layers one row
// short of it, which it draws. Above that row both frames must agree.
TEST_P(Folding, ADimmedFrameLooksTheSameAsTheLayerDrawn) {
    const FoldCase& c = GetParam();
    TempDir dir;
    std::string sky = writePicture(dir, "sky.png", W, H, [](int x, int y) {
        return argb(255, 40 + x * 200 / W, 60 + y * 180 / H, 200 - x * 100 / W);
    });
    std::string haze = writePicture(dir, "haze.png", 400, 300, [](int x, int y) {
        return argb(30 + (x + y) % 200, 90, 120 - y / 3, 60 + x / 4);
    });
    Harness h;
    Group& stage = h.rt().stage();
    auto bg = make<Image>(&stage, sky, float(W), float(H));
    bg->x = W / 2.f, bg->y = H / 2.f;
    auto glow = make<Circle>(&stage, 120.f);
    glow->x = 900, glow->y = 300;
    glow->setFillColor({0.9f, 0.3f, 0.2f, 0.5f});
    auto band = make<Rect>(&stage, 600.f, 80.f);
    band->x = 500, band->y = 600;
    band->setFillColor({0.1f, 0.2f, 0.3f, 0.7f});
    // Dim colours, so that an additive draw stays below white.
    auto layer = std::make_shared<Blended>(haze, c.beneath, 400.f, 300.f);
    layer->x = 420.5f, layer->y = 260;
    layer->alpha = 0.5f;
    stage.insert(layer);
    std::vector<std::shared_ptr<Rect>> dims;
    for (float a : c.dims) {
        auto d = make<Rect>(&stage, float(W), float(H));
        d->anchorY = 0;
        d->x = W / 2.f;
        d->setFillColor({0, 0, 0, 1});
        d->alpha = a;
        dims.push_back(d);
    }
    auto dialog = make<Rect>(&stage, 300.f, 200.f);
    dialog->x = 640, dialog->y = 360;
    dialog->setFillColor({0.8f, 0.8f, 0.9f, 0.9f});

    const Frame whole = render(h);
    for (auto& d : dims) d->rectHeight = H - 1;
    const Frame drawn = render(h);

    EXPECT_LE(largestDifference(whole, drawn, H - 1), c.folds ? 3 : 0);
    // A folded layer costs nothing; one drawn costs its screen (less the row of the reference).
    const double layers = static_cast<double>(c.dims.size());
    const double expected = c.folds ? drawn.drawn - layers * W * (H - 1) : drawn.drawn + layers * W;
    EXPECT_NEAR(whole.drawn, expected, 1);
}

INSTANTIATE_TEST_SUITE_P(
    BlendsBeneath, Folding,
    testing::Values(FoldCase{"normal", SDL_BLENDMODE_BLEND, {0.6f}, true},
                    FoldCase{"additive", SDL_BLENDMODE_ADD, {0.6f}, true},
                    FoldCase{"two_layers_stacked", SDL_BLENDMODE_BLEND, {0.5f, 0.3f}, true},
                    FoldCase{"modulating_keeps_the_layer", SDL_BLENDMODE_MOD, {0.6f}, false}),
    [](const testing::TestParamInfo<FoldCase>& i) { return std::string(i.param.name); });

struct HideCase {
    const char* name;
    std::function<void(Group&, Image& square, const TempDir&)> over;  // drawn over the square
    double drawn;                                                     // the pixels the frame costs
    std::vector<std::pair<Point, uint32_t>> seen;
};

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// A 240 x 240 picture at (x, y): opaque blue within a 20-pixel border of `border`, which the picture keeps
// only when it is not fully transparent.
void framedPicture(Group& g, const TempDir& dir, float x, float y, uint32_t border) {
    std::string path = writePicture(dir, "framed.png", 240, 240, [border](int px, int py) {
        return px >= 20 && px < 220 && py >= 20 && py < 220 ? kBlue : border;
    });
    auto p = make<Image>(&g, path, 240.f, 240.f);
    p->anchorX = p->anchorY = 0;
    p->x = x, p->y = y;
}

std::shared_ptr<Rect> blueRect(Group& g, float x, float y, float w, float h) {
    auto r = make<Rect>(&g, w, h);
    r->anchorX = r->anchorY = 0;
    r->x = x, r->y = y;
    r->setFillColor({0, 0, 1, 1});
    return r;
}

class Hiding : public testing::TestWithParam<HideCase> {};

// A red 200 x 200 square at (100, 100), drawn one to one, under various covers.
TEST_P(Hiding, OpaquePaintHidesWhatItCoversAndNothingElse) {
    const HideCase& c = GetParam();
    TempDir dir;
    std::string red = writePicture(dir, "red.png", 200, 200, [](int, int) { return kRed; });
    Harness h;
    Group& stage = h.rt().stage();
    auto square = make<Image>(&stage, red, 200.f, 200.f);
    square->anchorX = square->anchorY = 0;
    square->x = square->y = 100;
    c.over(stage, *square, dir);
    const Frame f = render(h);
    EXPECT_NEAR(f.drawn, c.drawn, 1);
    for (auto& [p, colour] : c.seen)
        EXPECT_EQ(f.pixels[static_cast<size_t>(p.y) * W + static_cast<size_t>(p.x)], colour)
            << "at " << p.x << ", " << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Covers, Hiding,
    testing::Values(
        HideCase{"covered_whole_is_skipped",
                 [](Group& g, Image&, const TempDir&) { blueRect(g, 50, 50, 300, 300); },
                 300.0 * 300,
                 {{{150, 150}, kBlue}}},
        HideCase{"half_covered_shows_the_rest",
                 [](Group& g, Image&, const TempDir&) { blueRect(g, 0, 0, 200, 400); },
                 200.0 * 400 + 100 * 200,
                 {{{150, 150}, kBlue}, {{201, 150}, kRed}, {{299, 299}, kRed}, {{300, 150}, 0xFF000000u}}},
        HideCase{"covered_in_the_middle_shows_the_ring",
                 [](Group& g, Image&, const TempDir&) { blueRect(g, 150, 150, 100, 100); },
                 200.0 * 200,
                 {{{200, 200}, kBlue}, {{149, 200}, kRed}, {{250, 200}, kRed}, {{200, 101}, kRed}}},
        HideCase{
            "a_picture_hides_with_its_opaque_part_only",
            // Opaque over 100..300: the whole square.
            [](Group& g, Image&, const TempDir& dir) { framedPicture(g, dir, 80, 80, argb(0, 0, 0, 0)); },
            200.0 * 200,
            {{{200, 200}, kBlue}, {{100, 100}, kBlue}}},
        HideCase{
            "a_border_only_cover_leaves_the_square_drawn",
            // Only its transparent border overlaps the square.
            [](Group& g, Image&, const TempDir& dir) { framedPicture(g, dir, 300, 300, argb(0, 0, 0, 0)); },
            200.0 * 200 * 2,
            {{{299, 299}, kRed}, {{320, 320}, kBlue}}},
        HideCase{
            "a_translucent_border_blends_and_its_middle_hides",
            // Half-transparent green over the square's left and top edges, opaque blue over the rest.
            [](Group& g, Image&, const TempDir& dir) { framedPicture(g, dir, 90, 90, argb(128, 0, 255, 0)); },
            240.0 * 240 + (200 * 200 - 190 * 190),
            {{{100, 200}, 0xFE7F7F00u}, {{95, 200}, 0xFE007F00u}, {{110, 200}, kBlue}, {{299, 299}, kBlue}}},
        HideCase{"a_turned_cover_hides_nothing",
                 [](Group& g, Image&, const TempDir&) {
                     auto r = make<Rect>(&g, 500.f, 500.f);
                     r->x = r->y = 200;
                     r->rotation = 30;
                     r->setFillColor({0, 0, 1, 1});
                 },
                 200.0 * 200 + 500 * 500,
                 {{{200, 200}, kBlue}}},
        HideCase{"a_translucent_cover_hides_nothing",
                 [](Group& g, Image&, const TempDir&) { blueRect(g, 50, 50, 300, 300)->alpha = 0.5f; },
                 200.0 * 200 + 300 * 300,
                 {{{200, 200}, 0xFF7F0080u}}},
        HideCase{"a_scaled_draw_half_covered_is_drawn_whole",
                 [](Group& g, Image& square, const TempDir&) {
                     square.scaleX = 1.5f;  // 300 wide: texels no longer one to one
                     blueRect(g, 0, 0, 200, 400);
                 },
                 300.0 * 200 + 200 * 400,
                 {{{150, 150}, kBlue}, {{350, 150}, kRed}}},
        HideCase{"a_scaled_draw_covered_whole_is_skipped",
                 [](Group& g, Image& square, const TempDir&) {
                     square.scaleX = 1.5f;
                     blueRect(g, 50, 50, 400, 300);
                 },
                 400.0 * 300,
                 {{{350, 150}, kBlue}}}),
    [](const testing::TestParamInfo<HideCase>& i) { return std::string(i.param.name); });

// A draw kept for one transform is queued again for any transform equal to it, so what the renderer works out
// from a transform follows its value alone: a mirrored parent's matrix can differ from another only in the
// sign of a zero.
TEST(DrawMemo, TransformsEqualInValueTurnAlike) {
    const std::pair<Transform, Transform> pairs[] = {
        {{-1, 0, 0, 1, 5, 5}, {-1, -0.f, -0.f, 1, 5, 5}},  // a half turn
        {{1, 0, 0, 1, 5, 5}, {1, -0.f, 0, 1, 5, 5}},
        {{0, 0, 0, 0, 5, 5}, {-0.f, 0, 0, -0.f, 5, 5}},  // shrunk to nothing
    };
    for (const auto& [a, b] : pairs) {
        EXPECT_TRUE(a == b);
        EXPECT_EQ(a.rotationDeg(), b.rotationDeg()) << a.a << " " << a.b << " and " << b.a << " " << b.b;
    }

    // A picture mirrored by its parent, then by itself and its parent turned over: the same matrix but for a
    // zero's sign, drawn from the kept draw, and the same stage drawn afresh.
    TempDir dir;
    std::string path = writePicture(dir, "halves.png", 40, 20, [](int x, int) {
        return x < 20 ? argb(255, 255, 0, 0) : argb(255, 0, 0, 255);
    });
    auto mirrored = [&](Harness& h) {
        auto parent = make<Group>(&h.rt().stage());
        parent->x = parent->y = 200;
        auto img = make<Image>(parent.get(), path, 40.f, 20.f);
        return std::pair{parent, img};
    };
    auto turnOver = [](auto& stage) {
        stage.first->scaleX = 1;
        stage.first->scaleY = -1;
        stage.second->scaleX = stage.second->scaleY = -1;
    };
    Frame fromKept;
    {
        Harness kept;
        auto keptStage = mirrored(kept);
        keptStage.first->scaleX = -1;
        render(kept);
        turnOver(keptStage);
        fromKept = render(kept);
    }
    Harness fresh;
    auto freshStage = mirrored(fresh);
    turnOver(freshStage);
    const Frame drawnAfresh = render(fresh);
    EXPECT_EQ(fromKept.pixels, drawnAfresh.pixels);
    EXPECT_EQ(drawnAfresh.pixels[200u * W + 190], 0xFF0000FFu) << "not mirrored";
}

// The planner's own intersection stands in for SDL's: it must give the same answer and the same rectangle,
// empty and negative sizes included, or a cover would hide the wrong pixels.
TEST(Intersect, AgreesWithSdl) {
    const SDL_Rect cases[][2] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}},     // overlapping corners
        {{0, 0, 10, 10}, {2, 3, 4, 5}},       // one inside the other
        {{0, 0, 10, 10}, {10, 0, 5, 5}},      // touching edges share nothing
        {{0, 0, 10, 10}, {20, 30, 5, 5}},     // apart
        {{-5, -5, 10, 10}, {-20, 0, 40, 2}},  // negative positions
        {{0, 0, 0, 10}, {0, 0, 10, 10}},      // an empty one
        {{0, 0, 10, 10}, {3, 3, -4, 6}},      // a negative size
    };
    for (const auto& c : cases)
        for (int swap = 0; swap < 2; ++swap) {
            const SDL_Rect &a = c[swap], &b = c[1 - swap];
            SDL_Rect ours{7, 7, 7, 7}, theirs{7, 7, 7, 7};
            EXPECT_EQ(intersect(a, b, ours), SDL_IntersectRect(&a, &b, &theirs) == SDL_TRUE);
            EXPECT_EQ(ours.x, theirs.x);
            EXPECT_EQ(ours.y, theirs.y);
            EXPECT_EQ(ours.w, theirs.w);
            EXPECT_EQ(ours.h, theirs.h);
        }
}

}  // namespace
