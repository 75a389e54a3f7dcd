// The renderer: pictures over the size cap are refused from their header before any decoding, damaged ones
// fail cleanly, and draws far off the screen or at NaN are dropped; the part of a file a picture keeps and
// where that lands, the pixels counted, and when the cache lets a picture go; objects that find a dropped
// picture anew, draws kept from the frame before that follow every change, and draws of one picture in a row
// each with their own colour and filter.
#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "platform/headless_backend.h"
#include "platform/picture_file.h"
#include "platform/scenes.h"
#include "platform/sprite.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testing_support::Harness;
using testing_support::TempDir;

void savePicture(const fs::path& path, int w, int h, bool jpeg) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 40, 40, 255));
    ASSERT_EQ(jpeg ? IMG_SaveJPG(s, path.c_str(), 90) : IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// A PNG header that claims w x h, followed by a few bytes of nothing: what a 1 MB picture of 16000 x 16000
// pixels looks like to a loader that trusts it.
void writeClaimedPng(const fs::path& path, uint32_t w, uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xff);
    png += std::string("\x08\x06\0\0\0", 5) + std::string(64, '\0');
    std::ofstream(path, std::ios::binary) << png;
}

TEST(PictureFile, SizesComeFromTheHeaderAndTheCapRefusesBeforeDecoding) {
    TempDir dir;
    const fs::path png = dir.path() / "a.png", jpg = dir.path() / "a.jpg", huge = dir.path() / "huge.png",
                   text = dir.path() / "a.txt", cut = dir.path() / "cut.png";
    savePicture(png, 37, 21, false);
    savePicture(jpg, 33, 17, true);
    writeClaimedPng(huge, 16000, 16000);
    std::ofstream(text) << "<html>not a picture</html>";
    const std::string whole = testing_support::fileContents(png);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);

    auto size = readPictureSize(png);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 37);
    EXPECT_EQ(size->height, 21);
    size = readPictureSize(jpg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 33);
    EXPECT_EQ(size->height, 17);
    EXPECT_FALSE(readPictureSize(text));

    EXPECT_TRUE(isAcceptablePicture(png));
    EXPECT_TRUE(isAcceptablePicture(jpg));
    EXPECT_FALSE(isAcceptablePicture(huge));
    writeClaimedPng(huge, kMaxPictureSide, kMaxPictureSide + 1);
    EXPECT_FALSE(isAcceptablePicture(huge));
    EXPECT_FALSE(isAcceptablePicture(text));

    EXPECT_EQ(loadPicture(huge), nullptr);
    EXPECT_EQ(loadPicture(text), nullptr);
    // A picture cut short has a good header: the decoder refuses it, or decodes what is there.
    if (SDL_Surface* s = loadPicture(cut)) SDL_FreeSurface(s);
    SDL_Surface* s = loadPicture(png);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 37);
    SDL_FreeSurface(s);

    testing_support::Harness h;
    Renderer& r = headlessBackend(h.rt()).offscreenRenderer();
    EXPECT_EQ(r.picture(huge.string()), nullptr);
    EXPECT_NE(r.picture(png.string()), nullptr);
}

// SDL's software renderer crashes on such rectangles (this test did, before they were dropped); a draw that
// could show nothing must not reach it.
TEST(Renderer, DrawsFarOffTheScreenOrAtNaNAreDropped) {
    TempDir dir;
    const fs::path png = dir.path() / "a.png";
    savePicture(png, 64, 64, false);
    testing_support::Harness h;
    Renderer& r = headlessBackend(h.rt()).offscreenRenderer();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Transform hostile[] = {
        {nan, 0, 0, 1, 100, 100},   {1, 0, 0, 1, nan, 100},
        {1, 0, 0, 1, 1e30f, 1e30f}, {-1e-7f, 0, 0, -1e-7f, 5, 5},  // mirrored and scaled down to nothing
        {-1, 0, 0, 1, -4e9f, 50},   {1e20f, 0, 0, 1e20f, 0, 0},
        {inf, 0, 0, 1, 0, 0},       {0.7f, 0.7f, -0.7f, 0.7f, 1e12f, 0},
    };
    r.beginFrame({0, 0, 0, 1});
    r.pushClip({10, 10, 200, 200});
    for (const Transform& t : hostile) {
        r.drawImage(png.string(), nullptr, t, {-32, -32, 32, 32}, {1, 1, 1, 1}, 1);
        r.fillQuad(t, {-32, -32, 32, 32}, {1, 0, 0, 1}, 1);
        r.strokeQuad(t, {-32, -32, 32, 32}, 3, {1, 0, 0, 1}, 1);
        r.fillCircle(t, {0, 0}, 20, {1, 0, 0, 1}, 1);
        r.strokeCircle(t, {0, 0}, 20, 3, {1, 0, 0, 1}, 1);
        r.drawLine(t, {0, 0}, {30, 30}, 4, {1, 0, 0, 1}, 1);
        r.drawLine(t, {0, 0}, {30, 30}, 1, {1, 0, 0, 1}, 1);
    }
    r.popClip();
    r.endFrame();
}

// A w x h PNG, transparent but for an opaque red box at (x, y), bw x bh, and what `touch` paints on it; with
// `alpha` false, of RGB pixels only, all red.
std::string writeBox(const TempDir& dir, const std::string& name, int w, int h, SDL_Rect box,
                     const std::function<void(SDL_Surface*)>& touch = {}, bool alpha = true) {
    SDL_Surface* s = alpha ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)
                           : SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, alpha ? 0 : 255, 0, 0, 0));
    SDL_FillRect(s, &box, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    if (touch) touch(s);
    std::string path = (dir.path() / name).string();
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
}

// Paints one pixel of a 32-bit surface.
std::function<void(SDL_Surface*)> dot(int x, int y, uint8_t alpha) {
    return [=](SDL_Surface* s) {
        SDL_Rect r{x, y, 1, 1};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, 255, 0, 0, alpha));
    };
}

TEST(Pictures, TheKeptBoxAndItsOpacityFollowEveryPixelsAlpha) {
    TempDir dir;
    const SDL_Rect box{10, 20, 20, 10};
    struct Case {
        const char* name;
        std::string path;
        SDL_Rect kept;
        bool opaque;
        SDL_Point red;  // a red opaque pixel of the file
    } cases[] = {
        {"opaque box", writeBox(dir, "box.png", 40, 40, box), box, true, {10, 20}},
        {"a hole inside the box",
         writeBox(dir, "hole.png", 40, 40, box, dot(15, 25, 0)),
         box,
         false,
         {10, 20}},
        {"a translucent corner",
         writeBox(dir, "soft.png", 40, 40, box, dot(29, 29, 128)),
         box,
         false,
         {10, 20}},
        {"a faint pixel outside",
         writeBox(dir, "far.png", 40, 40, box, dot(2, 35, 1)),
         {2, 20, 28, 16},
         false,
         {10, 20}},
        {"no alpha at all",
         writeBox(dir, "rgb.png", 12, 8, {0, 0, 0, 0}, {}, false),
         {0, 0, 12, 8},
         true,
         {5, 5}},
        {"nothing shows", writeBox(dir, "empty.png", 8, 8, {0, 0, 0, 0}), {0, 0, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        DecodedPicture d = decodePicture(c.path);
        EXPECT_TRUE(d.ok) << c.name;
        EXPECT_TRUE(SDL_RectEquals(&d.kept, &c.kept))
            << c.name << ": kept " << d.kept.x << "," << d.kept.y << " " << d.kept.w << "x" << d.kept.h;
        if (c.kept.w == 0) {
            EXPECT_EQ(d.surface, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(d.opaque, c.opaque) << c.name;
        ASSERT_NE(d.surface, nullptr) << c.name;
        EXPECT_EQ(d.surface->w, c.kept.w) << c.name;
        EXPECT_EQ(d.surface->h, c.kept.h) << c.name;
        // The kept pixels in RGBA order, in their place within the kept part.
        const auto* px = static_cast<const uint8_t*>(d.surface->pixels) +
                         (c.red.y - c.kept.y) * d.surface->pitch + (c.red.x - c.kept.x) * 4;
        EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}),
                  (std::array<uint8_t, 4>{255, 0, 0, 255}))
            << c.name;
        SDL_FreeSurface(d.surface);
    }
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

// Objects that stand still draw from the frame before: a picture shown by two of them at two sizes keeps a
// texture for each, and once one goes the texture of its size goes too, while the other stays drawn.
TEST(Pictures, ASizeNoLongerShownLetsItsTextureGoWhileTheOtherObjectStandsStill) {
    TempDir dir;
    const std::string box = writeBox(dir, "box.png", 200, 100, {0, 0, 200, 100});
    Harness h;
    h.pixel(0, 0);
    Renderer& r = *h.rt().backend().renderer();
    auto large = make<Image>(&h.rt().stage(), box, 100.f, 50.f);
    auto small = make<Image>(&h.rt().stage(), box, 50.f, 25.f);
    large->x = large->y = 200;
    small->x = small->y = 500;
    auto renderUntil = [&](size_t bytes) {
        for (int i = 0; i < 2000 && r.textureMemory() != bytes; ++i) {
            h.pixel(0, 0);
            SDL_Delay(1);
        }
        return r.textureMemory();
    };
    EXPECT_EQ(renderUntil((100u * 50u + 50u * 25u) * 4u), (100u * 50u + 50u * 25u) * 4u);
    small->remove();
    EXPECT_EQ(renderUntil(100u * 50u * 4u), 100u * 50u * 4u)
        << "the texture of a size no longer shown stayed";
    EXPECT_EQ(h.pixel(200, 200), 0xFFFF0000u);
}

// The decoder holds only a few large pictures that nobody has taken: past them it waits, but never for the
// one the main thread asks for, wherever that stands in its queue.
TEST(Pictures, TheDecoderHoldsFewPicturesUntakenAndNeverKeepsOneAskedForWaiting) {
    TempDir dir;
    std::vector<std::string> big;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        big.push_back(writeBox(dir, name, 2048, 1100, {0, 0, 2048, 1100}));  // 9 MB each, decoded
    PictureDecoder decoder;
    decoder.add(big);
    auto took = decoder.take(big[3]);  // last in the queue, behind pictures the worker holds
    ASSERT_TRUE(took);
    EXPECT_TRUE(took->ok);
    SDL_FreeSurface(took->surface);
    SDL_Delay(300);
    size_t held = 0;
    while (auto done = decoder.takeDecoded()) {
        ++held;
        SDL_FreeSurface(done->second.surface);
        if (held == 1) SDL_Delay(300);  // taking one lets the worker go on
    }
    EXPECT_GE(held, 1u);
    EXPECT_LE(held, 2u) << "decoded far ahead of what was taken";
    for (size_t i = 0; i < 3; ++i)
        if (auto d = decoder.take(big[i])) SDL_FreeSurface(d->surface);
}

// A scene whose view is filled by the test.
struct PictureScene : Scene {
    std::function<void(Group&)> fill;
    void create(SceneEvent&) override {
        if (fill) fill(*view());
    }
};

TEST(Pictures, PicturesDecodedAheadBecomeTexturesBeforeTheirFirstDrawAndStayUntilShown) {
    TempDir dir;
    // Larger than the spare budget of recent pictures, so that only being still to come keeps it; lower than
    // the window, so that it is kept whole.
    std::string big = writeBox(dir, "big.png", 3000, 700, {0, 0, 3000, 700});
    Harness h;
    Runtime& rt = h.rt();
    for (const char* name : {"A", "B"})
        rt.scenes().registerScene(name, [] { return std::make_unique<PictureScene>(); });
    h.pixel(0, 0);
    Renderer& r = *rt.backend().renderer();
    r.preload({big});
    // The worker decodes it; a frame's end makes the texture, with nothing drawing it.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.hasPicture(big) && std::chrono::steady_clock::now() < giveUp) {
        h.pixel(0, 0);
        SDL_Delay(2);
    }
    ASSERT_TRUE(r.hasPicture(big)) << "decoded ahead, never made a texture";
    EXPECT_EQ(r.textureMemory(), 3000u * 700u * 4u);

    rt.scenes().open("A");
    h.advance(100);
    h.pixel(0, 0);
    EXPECT_TRUE(r.hasPicture(big)) << "freed by a scene change before it was ever shown";
    auto img = make<Image>(rt.scenes().current()->view().get(), big, 100.f, 100.f);
    img->x = img->y = 50;
    EXPECT_EQ(h.pixel(50, 50), 0xFFFF0000u);

    // Shown once, it follows the cache's rules like any other picture.
    img->remove();
    rt.scenes().open("B");
    h.advance(100);
    h.pixel(0, 0);
    EXPECT_FALSE(r.hasPicture(big));
}

TEST(Pictures, APictureGoesOnceItsLastObjectIsRemovedAndTheSceneChangeEndsAndComesBackWhenShown) {
    TempDir dir;
    // Larger than the spare budget of recent pictures, so that it cannot stay once unused; lower than the
    // window, so that it is kept whole.
    std::string big = writeBox(dir, "big.png", 3000, 700, {0, 0, 3000, 700});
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
    EXPECT_EQ(r.textureMemory(), withBoth - 3000u * 700u * 4u);

    auto again = make<Image>(rt.scenes().current()->view().get(), big, 100.f, 100.f);
    again->x = again->y = 50;
    EXPECT_EQ(h.pixel(50, 50), 0xFFFF0000u);
    EXPECT_TRUE(r.hasPicture(big));
}

// A w x h picture of one colour all over.
std::string writeFilled(const TempDir& dir, const std::string& name, int w, int h, SDL_Color c) {
    return writeBox(dir, name, w, h, {0, 0, 0, 0}, [&](SDL_Surface* s) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    });
}

TEST(Pictures, ObjectsThatDrewAPictureBeforeDrawItAnewOnceItWasDroppedOrAppears) {
    TempDir dir;
    std::string path = writeFilled(dir, "p.png", 16, 16, {255, 0, 0, 255});
    std::string late = (dir.path() / "late.png").string();
    Harness h;
    auto img = make<Image>(&h.rt().stage(), path, 16.f, 16.f);
    img->x = img->y = 20;
    auto sheet = std::make_shared<FrameSheet>(FrameSheet{path, 16, 16, 1});
    auto sprite = make<Sprite>(&h.rt().stage(), sheet, std::vector<SpriteSequence>{});
    sprite->x = sprite->y = 60;
    auto lateImg = make<Image>(&h.rt().stage(), late, 16.f, 16.f);
    lateImg->x = lateImg->y = 100;
    EXPECT_EQ(h.pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(60, 60), 0xFFFF0000u);
    EXPECT_EQ(h.pixel(100, 100), 0xFF000000u);

    Renderer& r = *h.rt().backend().renderer();
    writeFilled(dir, "p.png", 16, 16, {0, 0, 255, 255});
    writeFilled(dir, "late.png", 16, 16, {0, 255, 0, 255});
    EXPECT_EQ(h.pixel(20, 20), 0xFFFF0000u) << "the file is read once";
    r.forget(path);
    r.forget(late);
    EXPECT_EQ(h.pixel(20, 20), 0xFF0000FFu);
    EXPECT_EQ(h.pixel(60, 60), 0xFF0000FFu);
    EXPECT_EQ(h.pixel(100, 100), 0xFF00FF00u);

    // Another picture for the same object, and the picture freed with the scene's leftovers.
    img->path = late;
    EXPECT_EQ(h.pixel(20, 20), 0xFF00FF00u);
    writeFilled(dir, "late.png", 16, 16, {255, 255, 0, 255});
    r.keepPictures({});  // both pictures fit in the spare budget: nothing read again
    EXPECT_EQ(h.pixel(20, 20), 0xFF00FF00u);
    r.forget(late);
    EXPECT_EQ(h.pixel(20, 20), 0xFFFFFF00u);
}

// Draws of one picture in a row, each with its own tint, opacity and filter, as sprites of one sheet are
// drawn: each shows its own, whatever the draw before it asked of the same texture.
TEST(Pictures, DrawsInARowOfOnePictureEachShowTheirOwnTintOpacityAndFilter) {
    TempDir dir;
    std::string path = writeFilled(dir, "white.png", 8, 8, {255, 255, 255, 255});
    struct Draw {
        float x, scale;
        Color tint;
        float alpha;
        uint32_t pixel;
    };
    const Draw draws[] = {
        {20, 1, {1, 1, 1, 1}, 1, 0xFFFFFFFFu},       // opaque, unblended, one to one
        {40, 1, {1, 0, 0, 1}, 1, 0xFFFF0000u},       // tinted
        {60, 1, {1, 0, 0, 1}, 0.5f, 0xFF800000u},    // the same tint, half seen: blended
        {80, 2, {1, 0, 0, 1}, 0.5f, 0xFF800000u},    // scaled: filtered
        {100, 1, {0, 1, 0, 1}, 1, 0xFF00FF00u},      // back to opaque
        {120, 1, {0, 1, 0, 0.25f}, 1, 0xFF004000u},  // the tint's own alpha
        {140, 1, {1, 1, 1, 1}, 1, 0xFFFFFFFFu},
    };
    Harness h;
    for (const Draw& d : draws) {
        auto img = make<Image>(&h.rt().stage(), path, 8.f, 8.f);
        img->x = d.x;
        img->y = 20;
        img->scaleX = img->scaleY = d.scale;
        img->tint = d.tint;
        img->alpha = d.alpha;
    }
    for (int frame = 0; frame < 2; ++frame)
        for (const Draw& d : draws)
            EXPECT_EQ(h.pixel(static_cast<int>(d.x), 20), d.pixel) << "at x " << d.x << ", frame " << frame;
}

// Objects that stand still are drawn from what their draw worked out the frame before. Anything that moves
// or changes one, its own or through a parent, shows at once, and so does a draw left as it was.
TEST(Pictures, ADrawKeptFromTheFrameBeforeFollowsEveryChangeOfTheObjectOrItsParents) {
    TempDir dir;
    std::string white = writeFilled(dir, "white.png", 8, 8, {255, 255, 255, 255});
    // Two frames of 8 x 8, white, then grey, each with a clear corner: a sheet that hides nothing beneath,
    // whose next frame is drawn from the draw of the one before.
    std::string sheetPath = writeBox(dir, "sheet.png", 16, 8, {0, 0, 0, 0}, [](SDL_Surface* s) {
        SDL_Rect first{0, 0, 8, 8}, second{8, 0, 8, 8}, corners[] = {{0, 0, 1, 1}, {8, 0, 1, 1}};
        SDL_FillRect(s, &first, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        SDL_FillRect(s, &second, SDL_MapRGBA(s->format, 128, 128, 128, 255));
        SDL_FillRects(s, corners, 2, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    });
    struct Stage {
        std::shared_ptr<Container> clip;
        std::shared_ptr<Group> parent;
        std::shared_ptr<Image> image;
        std::shared_ptr<Sprite> sprite;
    };
    struct Case {
        const char* change;
        std::function<void(Stage&)> apply;
        std::vector<std::pair<Point, uint32_t>> pixels;
    };
    constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
    const Case cases[] = {
        {"nothing", [](Stage&) {}, {{{70, 70}, kRed}, {{130, 70}, kGreen}}},
        {"the parent moves",
         [](Stage& s) { s.parent->x += 50; },
         {{{120, 70}, kRed}, {{180, 70}, kGreen}, {{70, 70}, kBlack}, {{130, 70}, kBlack}}},
        {"the parent grows",
         [](Stage& s) { s.parent->scaleX = s.parent->scaleY = 2; },
         {{{34, 34}, kRed}, {{166, 34}, kGreen}, {{70, 70}, kBlack}, {{130, 70}, kBlack}}},
        {"the parent turns",
         [](Stage& s) { s.parent->rotation = 90; },
         {{{130, 70}, kRed}, {{130, 130}, kGreen}, {{70, 70}, kBlack}}},
        {"the parent fades",
         [](Stage& s) { s.parent->alpha = 0.5f; },
         {{{70, 70}, 0xFF800000u}, {{130, 70}, 0xFF008000u}}},
        // The clip also cuts what an opaque picture hides: one clipped away hides nothing any more.
        {"the grandparent's clip shrinks",
         [](Stage& s) { s.clip->boxWidth = 40; },
         {{{70, 70}, kBlack}, {{130, 70}, kBlack}, {{40, 160}, 0xFF0000FFu}}},
        {"the objects' own tints",
         [](Stage& s) {
             s.image->tint = Color{0, 0, 1, 1};
             s.sprite->tint = Color{1, 0, 0, 1};
         },
         {{{70, 70}, 0xFF0000FFu}, {{130, 70}, kRed}}},
        {"the sprite's frame", [](Stage& s) { s.sprite->setFrame(2); }, {{{130, 70}, 0xFF008000u}}},
        {"the anchors",
         [](Stage& s) { s.image->anchorX = s.sprite->anchorX = 0; },
         {{{67, 70}, kBlack}, {{76, 70}, kRed}, {{127, 70}, kBlack}, {{136, 70}, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Harness h;
        Stage s;
        auto hidden = make<Image>(&h.rt().stage(), white, 16.f, 16.f);
        hidden->x = 40;
        hidden->y = 160;
        hidden->tint = Color{0, 0, 1, 1};
        s.clip = make<Container>(&h.rt().stage(), 200.f, 200.f);
        s.clip->x = s.clip->y = 100;
        auto cover = make<Image>(s.clip.get(), white, 16.f, 16.f);
        cover->x = -60;
        cover->y = 60;
        s.parent = make<Group>(s.clip.get());
        s.image = make<Image>(s.parent.get(), white, 8.f, 8.f);
        s.image->x = s.image->y = -30;
        s.image->tint = Color{1, 0, 0, 1};
        auto sheet = std::make_shared<FrameSheet>(FrameSheet{sheetPath, 8, 8, 2});
        s.sprite = make<Sprite>(s.parent.get(), sheet, std::vector<SpriteSequence>{});
        s.sprite->x = 30;
        s.sprite->y = -30;
        s.sprite->tint = Color{0, 1, 0, 1};
        ASSERT_EQ(h.pixel(70, 70), kRed);
        ASSERT_EQ(h.pixel(130, 70), kGreen);
        ASSERT_EQ(h.pixel(40, 160), 0xFFFFFFFFu);
        c.apply(s);
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(h.pixel(static_cast<int>(at.x), static_cast<int>(at.y)), colour)
                << "at " << at.x << ", " << at.y;
    }
}

uint8_t red8(float v) {
    return Color{v, 0, 0, 1}.r8();
}

// One picture drawn stretched, then one texel to one pixel in the same frame, on a renderer that queues its
// draws as a window's does: the stretched draw stays filtered, whatever filter the later one needs.
TEST(Pictures, AStretchedDrawKeepsItsFilterWhenTheSamePictureIsDrawnOneToOneAfterIt) {
    TempDir dir;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    static_cast<uint32_t*>(s->pixels)[0] = 0xFF000000u;
    static_cast<uint32_t*>(s->pixels)[1] = 0xFFFFFFFFu;
    std::string path = (dir.path() / "edge.png").string();
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Window* window = SDL_CreateWindow("filters", 0, 0, 200, 100, SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    int shades = 0;
    {
        Renderer r(sdl);
        r.beginFrame({0, 0, 0, 1});
        r.drawImage(path, nullptr, Transform{1, 0, 0, 1, 50, 25}, {-50, -25, 50, 25}, {1, 1, 1, 1}, 1);
        r.drawImage(path, nullptr, Transform{1, 0, 0, 1, 150, 60}, {-1, 0, 1, 1}, {1, 1, 1, 1}, 1);
        r.endFrame();
        uint32_t row[100];
        SDL_Rect line{0, 25, 100, 1};
        ASSERT_EQ(SDL_RenderReadPixels(sdl, &line, SDL_PIXELFORMAT_ARGB8888, row, sizeof row), 0);
        for (int i = 1; i < 100; ++i) shades += row[i] != row[i - 1];
    }
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_GT(shades, 10) << "the stretched draw came out unfiltered: a hard edge";
}

// A window half the content's size: pictures shown there at one steady size, whole or in parts, are made
// again at that size, and look as they did when each draw was filtered; a change of the window's scale makes
// them again, a picture shown at two sizes gets a texture for each, and one larger than the window on both
// sides starts at the size that covers it.
TEST(Pictures, TexturesFollowTheSizeTheWindowShowsThemAt) {
    TempDir dir;
    // Stripes one file pixel wide: any filtering other than the scaling's own would show.
    const std::string stripes = writeBox(dir, "stripes.png", 200, 100, {0, 0, 0, 0}, [](SDL_Surface* s) {
        for (int x = 0; x < s->w; x += 2) {
            SDL_Rect line{x, 0, 1, s->h};
            SDL_FillRect(s, &line, SDL_MapRGBA(s->format, 250, 250, 40, 255));
        }
        SDL_Rect half{0, 50, 200, 50};
        SDL_FillRect(s, &half, SDL_MapRGBA(s->format, 30, 90, 200, 255));
    });
    const std::string huge = writeBox(dir, "huge.png", 1600, 1000, {0, 0, 1600, 1000});
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 360, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = screen ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    {
        Renderer r(sdl);
        // Drawn at (100, 100) in content units, 200 x 100 and, when `twice`, once more at half that size.
        auto frame = [&](float scale, bool twice) {
            SDL_RenderSetScale(sdl, scale, scale);
            r.beginFrame({0, 0, 0, 1});
            // In two parts, as frames of a sheet are drawn.
            const SDL_Rect top{0, 0, 200, 50}, bottom{0, 50, 200, 50};
            r.drawImage(stripes, &top, Transform{1, 0, 0, 1, 200, 150}, {-100, -50, 100, 0}, {1, 1, 1, 1}, 1);
            r.drawImage(stripes, &bottom, Transform{1, 0, 0, 1, 200, 150}, {-100, 0, 100, 50}, {1, 1, 1, 1},
                        1);
            if (twice)
                r.drawImage(stripes, nullptr, Transform{1, 0, 0, 1, 500, 150}, {-50, -25, 50, 25},
                            {1, 1, 1, 1}, 1);
            r.endFrame();
        };
        auto framesUntil = [&](float scale, bool twice, size_t bytes) {
            auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do {
                frame(scale, twice);
                SDL_Delay(1);
            } while (r.textureMemory() != bytes && std::chrono::steady_clock::now() < giveUp);
            return r.textureMemory();
        };
        auto shot = [&] {
            std::vector<uint32_t> px(100 * 50);
            SDL_Rect at{50, 50, 100, 50};
            EXPECT_EQ(SDL_RenderReadPixels(sdl, &at, SDL_PIXELFORMAT_ARGB8888, px.data(), 100 * 4), 0);
            return px;
        };
        frame(0.5f, false);
        EXPECT_EQ(r.textureMemory(), 200u * 100u * 4u) << "made at the file's size before it is seen";
        const std::vector<uint32_t> filteredEachDraw = shot();
        EXPECT_EQ(framesUntil(0.5f, false, 100u * 50u * 4u), 100u * 50u * 4u)
            << "never made at the window's size";
        frame(0.5f, false);
        const std::vector<uint32_t> madeAtSize = shot();
        int worst = 0;
        for (size_t i = 0; i < madeAtSize.size(); ++i)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(static_cast<int>((madeAtSize[i] >> shift) & 0xFF) -
                                                 static_cast<int>((filteredEachDraw[i] >> shift) & 0xFF)));
        EXPECT_LE(worst, 2) << "not the picture the filtered draws gave";

        EXPECT_EQ(framesUntil(1, false, 200u * 100u * 4u), 200u * 100u * 4u)
            << "not made again for a new scale";
        EXPECT_EQ(framesUntil(0.5f, true, (100u * 50u + 50u * 25u) * 4u), (100u * 50u + 50u * 25u) * 4u)
            << "two sizes shown, not a texture for each";
        // The second size stops showing: its texture goes once it has not been drawn for a while.
        EXPECT_EQ(framesUntil(0.5f, false, 100u * 50u * 4u), 100u * 50u * 4u);

        r.forget(stripes);
        SDL_RenderSetScale(sdl, 0.5f, 0.5f);
        r.beginFrame({0, 0, 0, 1});
        r.drawImage(huge, nullptr, Transform{1, 0, 0, 1, 640, 360}, {-640, -360, 640, 360}, {1, 1, 1, 1}, 1);
        r.endFrame();
        EXPECT_EQ(r.textureMemory(), 640u * 400u * 4u) << "a picture larger than the window kept whole";
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(screen);
}

// Channels go to bytes rounded half away from zero, as lround does, over the whole range and beyond it.
TEST(Pictures, TexturesOnTheSoftwareRendererTakeTheWindowsChannelOrder) {
    struct Case {
        bool software;
        Uint32 window, opaque, alpha;
    };
    constexpr Uint32 kNone = SDL_PIXELFORMAT_UNKNOWN;
    for (const Case& c :
         {Case{true, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888},
          Case{true, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888},
          Case{true, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888},
          Case{true, SDL_PIXELFORMAT_RGB565, kNone, kNone},
          Case{false, SDL_PIXELFORMAT_RGB888, kNone, kNone}}) {
        const TextureFormats f = textureFormatsFor(c.software, c.window);
        EXPECT_EQ(f.opaque, c.opaque) << SDL_GetPixelFormatName(c.window) << " software " << c.software;
        EXPECT_EQ(f.alpha, c.alpha) << SDL_GetPixelFormatName(c.window) << " software " << c.software;
    }

    // In a real window: an opaque picture and a half-transparent one over it come out as blending gives.
    TempDir dir;
    const std::string opaque = writeBox(dir, "opaque.png", 20, 20, {0, 0, 20, 20}, {}, false);
    const std::string glass = writeBox(dir, "glass.png", 20, 20, {0, 0, 20, 20}, [](SDL_Surface* s) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 255, 128));
    });
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("formats", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    {
        const TextureFormats want = textureFormatsFor(true, SDL_GetWindowPixelFormat(window));
        Renderer r(sdl);
        r.beginFrame({0, 0, 0, 1});
        r.drawImage(opaque, nullptr, Transform{1, 0, 0, 1, 20, 20}, {-10, -10, 10, 10}, {1, 1, 1, 1}, 1);
        r.drawImage(glass, nullptr, Transform{1, 0, 0, 1, 25, 20}, {-10, -10, 10, 10}, {1, 1, 1, 1}, 1);
        r.endFrame();
        for (const auto& [path, format] : {std::pair{opaque, want.opaque}, std::pair{glass, want.alpha}}) {
            const Renderer::Picture* p = r.picture(path);
            ASSERT_NE(p, nullptr);
            Uint32 made = 0;
            ASSERT_EQ(SDL_QueryTexture(p->texture, &made, nullptr, nullptr, nullptr), 0);
            if (format != SDL_PIXELFORMAT_UNKNOWN) {
                EXPECT_EQ(made, format) << path;
            }
        }
        uint32_t px[3];
        for (int i = 0; i < 3; ++i) {
            SDL_Rect at{std::array{12, 22, 32}[static_cast<size_t>(i)], 20, 1, 1};
            ASSERT_EQ(SDL_RenderReadPixels(sdl, &at, SDL_PIXELFORMAT_ARGB8888, &px[i], 4), 0);
        }
        EXPECT_EQ(px[0] & 0xFFFFFFu, 0xFF0000u) << "the opaque picture alone";
        for (auto [pixel, red] : {std::pair{px[1], 127}, std::pair{px[2], 0}}) {
            EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), red, 1);
            EXPECT_EQ((pixel >> 8) & 0xFF, 0u);
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 1);
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// In a window on the software renderer the draws that stay put are kept drawn in one texture: frame after
// frame, with pictures moving under and over still ones, a still one moving once, and the clear colour
// changing under half-transparent stills, every pixel is the one a renderer drawing each layer gives, and the
// kept frames hand SDL fewer pixels.
TEST(Pictures, StillDrawsKeptInOneTextureLeaveEveryPixelAsDrawingEachLayerGives) {
    TempDir dir;
    const std::string sky = writeBox(dir, "sky.png", 100, 60, {0, 0, 100, 60}, [](SDL_Surface* s) {
        for (int y = 0; y < s->h; ++y) {
            SDL_Rect row{0, y, s->w, 1};
            SDL_FillRect(s, &row, SDL_MapRGBA(s->format, 40, static_cast<uint8_t>(60 + 3 * y), 220, 255));
        }
    });
    const std::string band = writeBox(dir, "band.png", 100, 20, {0, 0, 100, 20}, [](SDL_Surface* s) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 250, 250, 250, 128));
    });
    const std::string cloud = writeBox(dir, "cloud.png", 20, 10, {0, 0, 20, 10}, [](SDL_Surface* s) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 200, 40, 200));
    });
    const std::string haze = writeBox(dir, "haze.png", 100, 60, {0, 0, 100, 60}, [](SDL_Surface* s) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 60, 90, 200, 100));
    });
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("stills", 0, 0, 100, 60, SDL_WINDOW_HIDDEN);
    SDL_Renderer* kept = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    ASSERT_NE(kept, nullptr) << SDL_GetError();
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 100, 60, 32, SDL_GetWindowPixelFormat(window));
    SDL_Renderer* layered = screen ? SDL_CreateSoftwareRenderer(screen) : nullptr;
    ASSERT_NE(layered, nullptr) << SDL_GetError();
    {
        Renderer withStills(kept), eachLayer(layered);
        auto frame = [&](Renderer& r, int k) {
            auto at = [](float x, float y) { return Transform{1, 0, 0, 1, x, y}; };
            r.beginFrame(k >= 18 ? Color{0.8f, 0.2f, 0.2f, 1} : Color{0, 0, 0, 1});
            if (k < 12) {
                r.drawImage(sky, nullptr, at(50, 30), {-50, -30, 50, 30}, {1, 1, 1, 1}, 1);
            } else {
                for (int i = 0; i < 2; ++i)
                    r.drawImage(haze, nullptr, at(50, 30), {-50, -30, 50, 30}, {1, 1, 1, 1}, 1);
            }
            r.drawImage(cloud, nullptr, at(static_cast<float>(10 + 3 * k), 45), {-10, -5, 10, 5},
                        {1, 1, 1, 1}, 1);
            r.drawImage(band, nullptr, at(50, k == 6 ? 42.f : 45.f), {-50, -10, 50, 10}, {1, 1, 1, 1}, 1);
            r.drawImage(cloud, nullptr, at(static_cast<float>(80 - 2 * k), 10), {-10, -5, 10, 5},
                        {1, 1, 1, 1}, 1);
            r.endFrame();
        };
        std::vector<uint32_t> a(100 * 60), b(100 * 60);
        for (int k = 0; k < 24; ++k) {
            frame(withStills, k);
            frame(eachLayer, k);
            ASSERT_EQ(SDL_RenderReadPixels(kept, nullptr, SDL_PIXELFORMAT_ARGB8888, a.data(), 100 * 4), 0);
            ASSERT_EQ(SDL_RenderReadPixels(layered, nullptr, SDL_PIXELFORMAT_ARGB8888, b.data(), 100 * 4), 0);
            // The window's textures blend on SDL's other path, which rounds a channel apart by one a layer:
            // three layers blend over the same pixel at most. A layer out of its order is far more.
            int worst = 0;
            for (size_t i = 0; i < a.size(); ++i)
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                                     static_cast<int>((b[i] >> shift) & 0xFF)));
            EXPECT_LE(worst, 3) << "frame " << k;
        }
        // The band, a third of the screen, is blended no more: the regions drawn again are small.
        EXPECT_LT(withStills.pixelsDrawn() + 1000, eachLayer.pixelsDrawn()) << "the stills were drawn again";
    }
    SDL_DestroyRenderer(layered);
    SDL_FreeSurface(screen);
    SDL_DestroyRenderer(kept);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Colors, ChannelsRoundToTheNearestByteAndStayWithinRange) {
    for (int i = -1000; i <= 256 * 1000 + 1000; ++i) {
        float v = static_cast<float>(i) / (255.f * 1000.f);
        long want = std::lround(std::clamp(v, 0.f, 1.f) * 255.f);
        ASSERT_EQ(red8(v), want) << v;
    }
    for (float v : {0.5f / 255.f, 1.5f / 255.f, 254.5f / 255.f, std::nextafter(0.5f / 255.f, 0.f)})
        EXPECT_EQ(red8(v), std::lround(v * 255.f)) << v;
    EXPECT_EQ(red8(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(red8(std::numeric_limits<float>::infinity()), 255);
}

}  // namespace
