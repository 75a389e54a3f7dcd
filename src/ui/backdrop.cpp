// The shared backdrop: sky layers, drifting clouds and the particle effect behind every scene.
#include "ui/backdrop.h"

#include "app/application.h"
#include "platform/runtime.h"
#include "app/startup.h"

namespace backdrop {

namespace {

using platform::Group;
using platform::Image;
using platform::Runtime;

// The caller gives the size, so the picture takes w by h units whatever the file's own pixel size
// is.
std::shared_ptr<Image> picture(Group* parent, const std::string& file, float w, float h) {
    return platform::make<Image>(parent, Runtime::current().resourcePath(file), w, h);
}

// The layers' pictures, in resources/.
constexpr const char* kLayerFiles[] = {"images/bg1.png",    "images/bg2.png",    "images/bg3.png",
                                       "images/cloud1.png", "images/cloud2.png", "images/cloud3.png",
                                       "images/cloud4.png", "images/cloud5.png", "images/cloud6.png"};
// These values index kLayerFiles, so a change to the order or number of one must be made in the
// other.
enum Layer { kBg1, kBg2, kBg3, kCloud1, kCloud2, kCloud3, kCloud4, kCloud5, kCloud6 };

// One picture of a cloud: its size, and its offset inside the cloud's group. makeCloud uses the
// offset only when a cloud has several pieces.
struct Piece {
    const char* file;
    float w, h, dx, dy;
};

// A cloud of one or two pictures at (x, y), scaled by `scale` times the corrected scale.
std::shared_ptr<platform::DisplayObject> makeCloud(Group* parent, std::vector<Piece> pieces, float x, float y,
                                                   float scale, bool centred) {
    std::shared_ptr<platform::DisplayObject> obj;
    // A lone picture goes straight into the parent with no group around it, and its dx and dy are
    // not read.
    if (pieces.size() == 1) {
        obj = picture(parent, pieces[0].file, pieces[0].w, pieces[0].h);
    } else {
        auto g = platform::make<Group>(parent);
        g->childrenFollowAnchor = centred;
        for (const Piece& p : pieces) {
            auto img = picture(g.get(), p.file, p.w, p.h);
            img->x = p.dx;
            img->y = p.dy;
        }
        obj = g;
    }
    obj->x = x;
    obj->y = y;
    startup::fitToScreen(*obj, scale);
    return obj;
}

}  // namespace

// The order of creation is the stacking order, from back to front: bg1, the particles, five
// clouds, bg2, one cloud, bg3, one last cloud. Moving a line here moves its object in depth.
Backdrop::Backdrop() {
    Runtime& rt = Runtime::current();
    const float W = game::application().screenWidth, H = game::application().screenHeight;
    group = std::make_shared<Group>();
    group->name = "backdrop";
    // Starts invisible; setOpacity is what brings it into view.
    group->alpha = 0;
    rt.stage().insert(group);
    group->moveToBottom();

    Group* g = group.get();
    auto fullScreen = [&](const char* file) {
        auto img = picture(g, file, W, H);
        img->x = W / 2;
        img->y = H / 2;
        return img;
    };
    auto addCloud = [&](std::vector<Piece> pieces, float x, float y, float scale, float speed,
                        bool centred = false) {
        cloud.push_back({makeCloud(g, std::move(pieces), x, y, scale, centred), speed});
    };
    const Piece cloud1{kLayerFiles[kCloud1], 381, 227, 0, 0}, cloud2{kLayerFiles[kCloud2], 308, 184, 0, 0};
    // Used twice, at different places, scales and speeds; addCloud takes its pieces by value, so
    // the first use leaves the list intact for the second.
    const std::vector<Piece> pair65{{kLayerFiles[kCloud6], 457, 258, 0, 0},
                                    {kLayerFiles[kCloud5], 295, 220, 80, -20}};

    bg1 = fullScreen(kLayerFiles[kBg1]);
    groupEmitter = platform::make<Group>(g);
    addCloud({cloud2}, 250, 30, 1, 1);
    addCloud({{kLayerFiles[kCloud4], 522, 191, 0, 0}, {kLayerFiles[kCloud3], 323, 148, 100, -20}}, 200, 350,
             1, 2.5f, true);
    addCloud(pair65, 1020, 100, 1, 1.3f);
    addCloud({cloud1}, 600, 200, 1, 1.7f);
    addCloud({cloud1}, 60, 550, 0.5f, 2.3f);
    bg2 = fullScreen(kLayerFiles[kBg2]);
    addCloud({cloud2}, 900, 480, 0.9f, 2);
    bg3 = fullScreen(kLayerFiles[kBg3]);
    addCloud(pair65, 700, 500, 0.6f, 2.7f);
}

// During shutdown the runtime may already be gone, and then there is no stage or listener list to
// clean up. Otherwise the listener goes first, because its lambda holds this.
Backdrop::~Backdrop() {
    if (!Runtime::currentOrNull()) return;
    stop();
    group->remove();
}

void Backdrop::run() {
    // A second listener would move the clouds twice per frame, so a repeated call changes nothing.
    if (drift_) return;
    // The backdrop's group owns the listener, so it goes quiet with the backdrop.
    drift_ = Runtime::current().addEventListener(
        "frame",
        [this](platform::Event&) {
            drift();
            return false;
        },
        group);
}

void Backdrop::stop() {
    if (!drift_) return;
    Runtime::current().removeEventListener(drift_);
    // Zero means not running; resetting it lets run() start the drift again.
    drift_ = 0;
}

// The step is per frame, not per second, so the clouds' pace follows the frame rate.
void Backdrop::drift() {
    const float W = game::application().screenWidth;
    for (Cloud& c : cloud) {
        c.object->x -= c.speed;
        // Half the width as drawn, with the sign of the scale dropped. A cloud 381 wide at scale 1
        // has 190.5: it wraps once x is below -190.5 and returns at W + 190.5, out of sight on
        // both sides, so no jump shows.
        const float half = c.object->width() * std::abs(c.object->scaleX) / 2;
        if (c.object->x < -half) c.object->x = W + half;
    }
}

void Backdrop::setBackground(const std::string& imageFile) {
    if (imageFile.empty()) return;
    // Only the path changes; the layer keeps its size, position and depth. An empty name leaves
    // the present picture.
    bg1->path = Runtime::current().resourcePath(imageFile);
}

void Backdrop::setEmitter(const std::string& dataFile) {
    // The old effect goes before the new one is loaded, so a file that fails to load leaves no
    // particles at all and emitter null.
    if (emitter) emitter->remove();
    emitter = platform::Emitter::load(dataFile);
    if (!emitter) return;
    const game::Application& a = game::application();
    emitter->x = a.screenWidth / 2;
    emitter->y = a.screenHeight / 2;
    // Its own group holds the effect's depth: a replacement still lies above bg1 and beneath the
    // clouds, where appending to the backdrop's group would put it in front.
    groupEmitter->insert(emitter);
    emitter->start();
}

std::vector<std::string> pictureFiles() {
    std::vector<std::string> files;
    // Built from the same table as the layers, so a file added there is listed here too.
    for (const char* f : kLayerFiles) files.push_back(Runtime::current().resourcePath(f));
    return files;
}

// Null both when there is no application and when build() has not run, which lets the functions
// below do nothing in either case.
Backdrop* get() {
    game::Application* a = game::applicationOrNull();
    return a ? a->backdrop.get() : nullptr;
}

void build() {
    game::Application& a = game::application();
    // A repeated call keeps the existing backdrop with its clouds and effect, but the cursor's
    // build runs each time.
    if (!a.backdrop) a.backdrop = std::make_shared<Backdrop>();
    a.cursor.build();
}

void setEmitter(const std::string& dataFile) {
    if (Backdrop* b = get()) b->setEmitter(dataFile);
}

void setBackground(const std::string& imageFile) {
    if (Backdrop* b = get()) b->setBackground(imageFile);
}

void run() {
    if (Backdrop* b = get()) b->run();
}

void stop() {
    if (Backdrop* b = get()) b->stop();
}

void startCloudDrift() {
    run();
}

void setOpacity(float alpha) {
    // Sets the group's alpha, so the sky, clouds and particles fade together.
    if (Backdrop* b = get()) b->group->alpha = alpha;
}

}  // namespace backdrop
