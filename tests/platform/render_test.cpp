// The renderer against hostile pictures and coordinates: pictures over the size cap are refused from their
// header before any decoding, damaged ones fail cleanly, and draws far off the screen or at NaN are dropped.
#include "platform/render.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/headless_backend.h"
#include "platform/picture_file.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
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
    EXPECT_EQ(r.texture(huge.string()), nullptr);
    EXPECT_NE(r.texture(png.string()), nullptr);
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

}  // namespace
