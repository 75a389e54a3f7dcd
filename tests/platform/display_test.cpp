// The display tree: coordinates, anchors, ordering, clipping and masks seen in rendered pixels, missing
// pictures.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "support/harness.h"

using namespace platform;
using testing_support::Harness;
using testing_support::TempDir;

namespace {

// Pixels compare as 0xAARRGGBB, so the top byte is alpha and the background is opaque black.
constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Adds a solid rectangle, red unless told otherwise. With the default anchor, x and y give its
// centre, not its corner: 200 x 20 at (400, 400) covers 300..500 by 390..410. The parent keeps the
// object on display, so a caller may ignore the returned pointer.
std::shared_ptr<Rect> filled(Group* parent, float w, float h, float x, float y, Color c = {1, 0, 0, 1}) {
    auto r = make<Rect>(parent, w, h);
    r->x = x;
    r->y = y;
    r->setFillColor(c);
    return r;
}

// Rotation goes through floating-point sines and cosines, so positions are compared within a
// thousandth of a unit rather than exactly.
void expectNear(Point got, Point want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
}

TEST(Display, LocalToContentFollowsTranslationRotationAndScale) {
    // A group at (100, 100) holding an object at its origin; rotation is clockwise on screen (y points down).
    const struct {
        // Scale applies before rotation, then the group's position is added. In the fifth case
        // (10, 0) scales to (20, 0), turns 90 degrees clockwise to (0, 20) and lands at (100,
        // 120). In the last one (10, 5) mirrors to (10, -5), turns to (-5, -10) and lands at (95,
        // 90).
        float rotation, scaleX, scaleY;
        Point local, content;
    } cases[] = {
        {0, 1, 1, {10, 5}, {110, 105}},  {90, 1, 1, {10, 0}, {100, 110}}, {180, 1, 1, {10, 5}, {90, 95}},
        {0, 2, 3, {10, 10}, {120, 130}}, {90, 2, 1, {10, 0}, {100, 120}}, {-90, 1, -1, {10, 5}, {95, 90}},
    };
    Harness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " " << c.scaleX << "x" << c.scaleY);
        auto g = make<Group>(&h.rt().stage());
        g->x = g->y = 100;
        g->rotation = c.rotation;
        g->scaleX = c.scaleX;
        g->scaleY = c.scaleY;
        // Local coordinates start at the rectangle's position, not its top left corner. Several of
        // the points lie outside its 4 x 4 box, and conversion works for them all the same.
        auto r = make<Rect>(g.get(), 4.f, 4.f);
        expectNear(r->toScreen(c.local), c.content);
        expectNear(r->fromScreen(c.content), c.local);
        // One harness serves all cases, so each group leaves the stage before the next is built.
        g->remove();
    }
}

TEST(Display, ContentToLocalUndoesADeepChainOfTransforms) {
    Harness h;
    auto outer = make<Group>(&h.rt().stage());
    outer->x = 300, outer->y = 200, outer->rotation = 30, outer->scaleX = 2, outer->scaleY = 0.5f;
    auto inner = make<Group>(outer.get());
    inner->x = 10, inner->y = -20, inner->rotation = -75, inner->scaleX = 1.5f, inner->scaleY = -1;
    auto r = make<Rect>(inner.get(), 20.f, 10.f);
    r->x = 5, r->y = 7, r->rotation = 200;
    // A rotation inside an unevenly scaled group shears its content, so the way back needs a true
    // inverse of the whole chain; summing angles and dividing by the scales would miss these
    // points.
    for (Point p : {Point{0, 0}, Point{7, -3}, Point{-40, 25}}) expectNear(r->fromScreen(r->toScreen(p)), p);
}

TEST(Display, RotatedObjectIsDrawnAndTouchedWhereItStands) {
    Harness h;
    // Unrotated, the bar would cover (480, 400) and miss (400, 480). Turned about its centre it
    // covers 390..410 by 300..500, so the two probes swap results, for drawing and for touching
    // alike.
    auto bar = filled(&h.rt().stage(), 200, 20, 400, 400);
    bar->rotation = 90;  // now 20 wide and 200 tall
    int touches = 0;
    bar->addEventListener("touch", [&](Event&) { return ++touches, true; });
    EXPECT_EQ(h.pixel(400, 480), kRed);
    EXPECT_EQ(h.pixel(480, 400), kBackground);
    h.tap(480, 400);
    EXPECT_EQ(touches, 0);
    h.tap(400, 480);
    // A single tap delivers two touch events to the listener.
    EXPECT_EQ(touches, 2);
}

TEST(Display, AnchorsPlaceTheBoxAroundThePosition) {
    // A 100 x 50 rectangle at (200, 200).
    const struct {
        float ax, ay;
        // The box starts at position minus anchor times size: with 0.5, 200 - 50 = 150 across and
        // 200 - 25 = 175 down.
        Bounds box;
    } cases[] = {{0, 0, {200, 200, 300, 250}},
                 {0.5f, 0.5f, {150, 175, 250, 225}},
                 {1, 1, {100, 150, 200, 200}},
                 {0, 1, {200, 150, 300, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ax << "," << c.ay);
        Harness h;
        auto r = filled(&h.rt().stage(), 100, 50, 200, 200);
        r->anchorX = c.ax;
        r->anchorY = c.ay;
        Bounds b = r->screenBounds();
        EXPECT_FLOAT_EQ(b.xMin, c.box.xMin);
        EXPECT_FLOAT_EQ(b.yMin, c.box.yMin);
        EXPECT_FLOAT_EQ(b.xMax, c.box.xMax);
        EXPECT_FLOAT_EQ(b.yMax, c.box.yMax);
        int x0 = static_cast<int>(c.box.xMin), y0 = static_cast<int>(c.box.yMin);
        // The probes sit two pixels to either side of the left and top edges, so rounding at the
        // edge itself cannot decide the result.
        EXPECT_EQ(h.pixel(x0 + 2, y0 + 2), kRed);
        EXPECT_EQ(h.pixel(x0 - 2, y0 + 2), kBackground);
        EXPECT_EQ(h.pixel(x0 + 2, y0 - 2), kBackground);
    }
}

TEST(Display, AnchorChildrenPlacesTheGroupsContentAtItsAnchor) {
    // A group at (640, 360) holding one 50 x 50 rectangle centred at (100, 100) of the group.
    const struct {
        // In the group's own coordinates the content spans 75..125. When children follow the
        // anchor, that box is shifted so its anchor point falls on the group's position: 640 - 0.5
        // * 50 = 615. Otherwise the anchor has no effect and the left edge stays at 640 + 75 =
        // 715.
        bool childrenFollowAnchor;
        float anchor;
        Bounds box;
    } cases[] = {{true, 0, {640, 360, 690, 410}},
                 {true, 0.5f, {615, 335, 665, 385}},
                 {true, 1, {590, 310, 640, 360}},
                 {false, 0, {715, 435, 765, 485}},
                 {false, 1, {715, 435, 765, 485}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.childrenFollowAnchor << " " << c.anchor);
        Harness h;
        auto g = make<Group>(&h.rt().stage());
        g->x = 640, g->y = 360;
        g->childrenFollowAnchor = c.childrenFollowAnchor;
        // The anchor is set while the group is still empty, so the placement must take account of
        // children added afterwards.
        g->anchorX = g->anchorY = c.anchor;
        auto r = filled(g.get(), 50, 50, 100, 100);
        // With a single child, the group's bounds must equal that child's.
        for (Bounds b : {r->screenBounds(), g->screenBounds()}) {
            EXPECT_FLOAT_EQ(b.xMin, c.box.xMin);
            EXPECT_FLOAT_EQ(b.yMin, c.box.yMin);
            EXPECT_FLOAT_EQ(b.xMax, c.box.xMax);
            EXPECT_FLOAT_EQ(b.yMax, c.box.yMax);
        }
        EXPECT_EQ(h.pixel(static_cast<int>(c.box.xMin) + 25, static_cast<int>(c.box.yMin) + 25), kRed);
        EXPECT_EQ(h.pixel(static_cast<int>(c.box.xMin) - 2, static_cast<int>(c.box.yMin) + 25), kBackground);
    }
}

TEST(Display, ToFrontAndToBackChangeWhatIsDrawnAndTouchedOnTop) {
    Harness h;
    std::vector<std::string> touched;
    auto add = [&](const char* name, Color c) {
        auto r = filled(&h.rt().stage(), 100, 100, 300, 300, c);
        // Returning true marks the touch as handled, so the rectangles underneath do not record it
        // as well.
        r->addEventListener("touch", [&touched, name](Event&) { return touched.push_back(name), true; });
        return r;
    };
    auto red = add("red", {1, 0, 0, 1});
    auto green = add("green", {0, 1, 0, 1});
    auto blue = add("blue", {0, 0, 1, 1});
    EXPECT_EQ(h.pixel(300, 300), kBlue);
    red->moveToTop();
    // Children are drawn in index order, so the last index is the top.
    EXPECT_EQ(h.rt().stage().indexOf(red.get()), static_cast<int>(h.rt().stage().childCount()) - 1);
    EXPECT_EQ(h.pixel(300, 300), kRed);
    h.touch("began", 300, 300);
    // From bottom to top the order is green, blue, red; this makes it blue, green, red, and the
    // next line red, blue, green.
    blue->moveToBottom();
    red->moveToBottom();  // green, the one left between them, comes out on top
    EXPECT_EQ(h.pixel(300, 300), kGreen);
    h.touch("began", 300, 300, 1);
    EXPECT_EQ(touched, (std::vector<std::string>{"red", "green"}));
}

TEST(Display, PictureThatCannotBeLoadedDrawsNothingButTheObjectStillWorks) {
    Harness h;
    const std::string path = "/nonexistent-gemfall/missing.png";
    auto img = make<Image>(&h.rt().stage(), path, 80.f, 60.f);
    img->x = img->y = 300;
    int taps = 0;
    img->addEventListener("tap", [&](Event&) { return ++taps, true; });
    // Capturing starts after the image is created, because the load is attempted, and its failure
    // reported, when the picture is first drawn.
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.pixel(300, 300), kBackground);
    // The second read draws again: the failure must be remembered, leaving one line on stderr
    // instead of one per frame.
    EXPECT_EQ(h.pixel(300, 300), kBackground);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(path), std::string::npos);
    EXPECT_EQ(img->width(), 80.f);
    EXPECT_EQ(img->height(), 60.f);
    // The 80 x 60 box around (300, 300) reaches 340 across and 330 down, so this point is inside
    // it although nothing is drawn there.
    h.tap(330, 320);
    EXPECT_EQ(taps, 1);
    h.rt().animations().animate(img, Tween{.alpha = 0.5f, .time = 100});
    h.advance(100);
    EXPECT_EQ(img->alpha, 0.5f);
}

TEST(Display, ContainerClipsDrawingToItsBox) {
    Harness h;
    auto clip = make<Container>(&h.rt().stage(), 100.f, 100.f);
    clip->x = 640, clip->y = 360;  // box 590..690 x 310..410
    // A child at (0, 0) stands at the centre of the box. This one would cover 440..840 by
    // 160..560, so each background pixel probed below is the clip's doing.
    auto big = filled(clip.get(), 400, 400, 0, 0);
    EXPECT_EQ(h.pixel(640, 360), kRed);
    EXPECT_EQ(h.pixel(688, 408), kRed);
    EXPECT_EQ(h.pixel(692, 360), kBackground);
    EXPECT_EQ(h.pixel(640, 412), kBackground);
    EXPECT_EQ(h.pixel(587, 307), kBackground);

    // Children stand where they are put inside the box; moving one scrolls it within the clip.
    big->remove();
    auto small = filled(clip.get(), 20, 20, 30, 0);
    EXPECT_EQ(h.pixel(670, 360), kRed);
    EXPECT_EQ(h.pixel(640, 360), kBackground);
    small->x = 45;  // 675..695: partly outside the box
    EXPECT_EQ(h.pixel(688, 360), kRed);
    EXPECT_EQ(h.pixel(692, 360), kBackground);

    // Anchors place the box around the container's position; the children stay put.
    clip->anchorX = clip->anchorY = 0;  // box 640..740 x 360..460
    // The child is centred on the container's position and spans 630..650 by 350..370, but the box
    // now begins at (640, 360), so just its lower right quarter shows.
    small->x = 0;
    EXPECT_EQ(h.pixel(645, 365), kRed);
    EXPECT_EQ(h.pixel(635, 365), kBackground);
    EXPECT_EQ(h.pixel(645, 355), kBackground);
}

// A w x h picture, transparent but for an opaque square of side `side` in its middle.
std::string writeMask(const TempDir& dir, int w, int h, int side) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(s, nullptr);
    // Filling overwrites pixels without blending, so the zero alpha is stored as given and the
    // square can then be laid on top.
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    // For a 40 x 40 picture and side 20 the square starts at 10 and ends at 30, which is -10..10
    // measured from the centre.
    SDL_Rect opaque{(w - side) / 2, (h - side) / 2, side, side};
    SDL_FillRect(s, &opaque, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    std::string path = (dir.path() / "mask.png").string();
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
}

TEST(Display, GroupMaskShowsOnlyThePicturesOpaqueAreaAndMovesWithMaskY) {
    TempDir dir;
    std::string mask = writeMask(dir, 40, 40, 20);
    Harness h;
    auto g = make<Group>(&h.rt().stage());
    g->x = 400, g->y = 300;
    // The rectangle covers 300..500 by 200..400, well beyond every probe, so a background pixel
    // means the mask hid it.
    filled(g.get(), 200, 200, 0, 0);
    g->setMask(mask, 40, 40);  // opaque from -10 to 10 around the group's origin
    EXPECT_EQ(h.pixel(400, 300), kRed);
    EXPECT_EQ(h.pixel(408, 292), kRed);
    EXPECT_EQ(h.pixel(413, 300), kBackground);
    EXPECT_EQ(h.pixel(400, 287), kBackground);

    g->maskOffsetY = 50;  // opaque from 40 to 60 below the origin
    EXPECT_EQ(h.pixel(400, 350), kRed);
    EXPECT_EQ(h.pixel(400, 300), kBackground);

    h.rt().animations().animate(g, Tween{.maskOffsetY = 0.f, .time = 200});
    // Advancing by the full duration must land exactly on the target, hence the exact comparison.
    h.advance(200);
    EXPECT_EQ(g->maskOffsetY, 0.f);
    EXPECT_EQ(h.pixel(400, 300), kRed);
    EXPECT_EQ(h.pixel(400, 350), kBackground);

    g->setMask(mask, 80, 80);  // drawn twice as large: opaque from -20 to 20
    EXPECT_EQ(h.pixel(415, 300), kRed);
    EXPECT_EQ(h.pixel(425, 300), kBackground);
    // The next probe is 80 from the origin, outside both mask sizes but inside the rectangle, so
    // it turns red once no mask applies.
    g->clearMask();
    EXPECT_EQ(h.pixel(480, 300), kRed);
}

}  // namespace

namespace {

// Writes an opaque 8 x 8 picture of one colour, replacing any file already at that path.
void writeSolid(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

}  // namespace

TEST(Display, APictureReplacedOnDiskShowsOnceForgotten) {
    TempDir dir;
    std::string path = (dir.path() / "ad.png").string();
    writeSolid(path, 255, 0, 0);
    Harness h;
    auto img = make<Image>(&h.rt().stage(), path, 40.f, 40.f);
    img->x = img->y = 100;
    // The mask drops the alpha byte, leaving colour alone to be compared.
    EXPECT_EQ(h.pixel(100, 100) & 0xffffff, 0xff0000u);
    writeSolid(path, 0, 0, 255);
    EXPECT_EQ(h.pixel(100, 100) & 0xffffff, 0xff0000u);  // pictures are read once
    // The existing image object picks up the new file at its next drawing; it need not be created
    // again.
    h.rt().forgetImage(path);
    EXPECT_EQ(h.pixel(100, 100) & 0xffffff, 0x0000ffu);
}

TEST(Display, AnImageRegionShowsOnlyThatPartOfThePicture) {
    TempDir dir;
    // Left half red, right half green.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_Rect right{10, 0, 10, 10};
    SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 255, 0, 255));
    std::string path = (dir.path() / "halves.png").string();
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    Harness h;
    auto img = make<Image>(&h.rt().stage(), path, 40.f, 40.f);
    img->x = img->y = 100;
    // The region is x, y, width and height in the picture's own pixels, here the green half,
    // stretched over the full 40 x 40 object. That spans 80..120, so without the region the probe
    // at 85 would be red.
    img->setRegion(10, 0, 10, 10);
    EXPECT_EQ(h.pixel(85, 100) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(h.pixel(115, 100) & 0xffffff, 0x00ff00u);
}
