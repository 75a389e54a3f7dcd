// The renderer's pictures: the part of a file it keeps and where that lands, the pixels it counts, and
// when the cache lets a picture go.
#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/scenes.h"
#include "support/harness.h"

using namespace platform;
using testing_support::Harness;
using testing_support::TempDir;

namespace {

// A w x h picture, transparent but for an opaque red box at (x, y), bw x bh.
std::string writeBox(const TempDir& dir, const std::string& name, int w, int h, SDL_Rect box) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    SDL_FillRect(s, &box, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    std::string path = (dir.path() / name).string();
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
}

TEST(Pictures, OnlyTheVisiblePartIsKeptAndDrawnWhereItStandsInTheFile) {
    TempDir dir;
    std::string path = writeBox(dir, "framed.png", 40, 40, {10, 20, 20, 10});
    Harness h;
    auto img = make<Image>(&h.rt().stage(), path, 80.f, 80.f);  // twice the file's size
    img->x = img->y = 200;
    // The box covers file pixels 10..30 x 20..30: content 180..220 x 200..220.
    EXPECT_EQ(h.pixel(181, 201), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(218, 218), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(178, 210), 0xFF000000u);
    EXPECT_EQ(h.pixel(200, 198), 0xFF000000u);
    EXPECT_EQ(h.pixel(200, 222), 0xFF000000u);
    Renderer& r = *h.rt().backend().renderer();
    const Renderer::Picture* p = r.picture(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 40);
    EXPECT_EQ(p->kept.x, 10);
    EXPECT_EQ(p->kept.w, 20);
    EXPECT_EQ(p->kept.h, 10);
    EXPECT_TRUE(p->opaque);
    EXPECT_EQ(p->bytes, 20u * 10u * 4u);
    EXPECT_DOUBLE_EQ(r.pixelsDrawn(), 40.0 * 20.0);  // the transparent border costs nothing

    // A region across the cut shows the kept part only, in its place within the region.
    img->setRegion(20, 0, 20, 40);  // file x 20..40: the box's right half at region x 0..10
    EXPECT_EQ(h.pixel(165, 201), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(198, 201), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(202, 201), 0xFF000000u);
    EXPECT_DOUBLE_EQ(r.pixelsDrawn(), 40.0 * 20.0);
}

TEST(Pictures, PicturesDecodedAheadDrawAsThoseDecodedOnFirstUse) {
    TempDir dir;
    std::string framed = writeBox(dir, "framed.png", 40, 40, {10, 20, 20, 10});
    std::string missing = (dir.path() / "missing.png").string();
    Harness h;
    h.pixel(0, 0);
    Renderer& r = *h.rt().backend().renderer();
    r.preload({framed, missing, framed});
    auto img = make<Image>(&h.rt().stage(), framed, 80.f, 80.f);
    img->x = img->y = 200;
    EXPECT_EQ(h.pixel(181, 201), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(178, 210), 0xFF000000u);
    EXPECT_EQ(r.picture(framed)->kept.w, 20);
    EXPECT_EQ(r.picture(missing), nullptr);
}

// A scene whose view is filled by the test.
struct PictureScene : Scene {
    std::function<void(Group&)> fill;
    void create(SceneEvent&) override {
        if (fill) fill(*view());
    }
};

TEST(Pictures, APictureGoesOnceItsLastObjectIsRemovedAndTheSceneChangeEndsAndComesBackWhenShown) {
    TempDir dir;
    // Larger than the spare budget of recent pictures, so that it cannot stay once unused.
    std::string big = writeBox(dir, "big.png", 1600, 1600, {0, 0, 1600, 1600});
    std::string small = writeBox(dir, "small.png", 16, 16, {0, 0, 16, 16});
    Harness h;
    Runtime& rt = h.rt();
    std::shared_ptr<Image> bigImage, smallImage;
    rt.scenes().registerScene("A", [&] {
        auto s = std::make_unique<PictureScene>();
        s->fill = [&](Group& g) {
            bigImage = make<Image>(&g, big, 100.f, 100.f);
            smallImage = make<Image>(&g, small, 16.f, 16.f);
        };
        return s;
    });
    rt.scenes().registerScene("B", [] { return std::make_unique<PictureScene>(); });
    rt.scenes().open("A");
    h.frames(1);
    h.pixel(0, 0);
    Renderer& r = *rt.backend().renderer();
    ASSERT_TRUE(r.hasPicture(big));
    size_t withBoth = r.textureMemory();

    SceneOptions fade;
    fade.effect = "fade";
    fade.time = 300;
    rt.scenes().open("B", fade);
    h.frames(2);
    bigImage->remove();
    smallImage->remove();
    h.advance(150);
    h.pixel(0, 0);
    EXPECT_TRUE(r.hasPicture(big)) << "freed while the change was running";
    h.advance(250);
    EXPECT_FALSE(r.hasPicture(big));
    EXPECT_TRUE(r.hasPicture(small)) << "a small recent picture stays within the budget";
    EXPECT_EQ(r.textureMemory(), withBoth - 1600u * 1600u * 4u);

    auto again = make<Image>(rt.scenes().current()->view().get(), big, 100.f, 100.f);
    again->x = again->y = 50;
    EXPECT_EQ(h.pixel(50, 50), 0xFFFF0000u);
    EXPECT_TRUE(r.hasPicture(big));
}

}  // namespace
