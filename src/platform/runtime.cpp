// The runtime and its frame.
#include "platform/runtime.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/mixer.h"
#include "platform/render.h"

namespace platform {

Runtime* Runtime::current_ = nullptr;

Runtime* Runtime::currentOrNull() {
    return current_;
}

Runtime& Runtime::current() {
    assert(current_ && "no runtime");
    return *current_;
}

Runtime::Runtime(std::unique_ptr<Backend> backend, RuntimeOptions options)
    : backend_(std::move(backend)),
      screenWidth_(options.screenWidth),
      screenHeight_(options.screenHeight),
      resourceDir_(options.resourceDir) {
    if (current_) std::fprintf(stderr, "a second runtime replaces the first\n");
    current_ = this;
    stage_ = std::make_shared<Group>();
    sceneLayer_ = make<Group>(stage_.get());
    overlayLayer_ = make<Group>(stage_.get());
    scenes_ = std::make_unique<SceneManager>(*this, *sceneLayer_, *overlayLayer_);
    std::filesystem::path documents = options.documentsDir;
    if (documents.empty()) {
        documents = Files::defaultDocumentsDir();
        Files::moveDocuments(Files::formerDocumentsDir(documents), documents);
    }
    files_ = std::make_unique<Files>(options.resourceDir, documents);
    device_ = std::make_unique<Device>();
    device_->random().seed(options.seed);
    http_ = std::make_unique<HttpClient>([this] { return now_; });  // time limits run on the game's time
    mixer_ = backend_->createMixer();
    backend_->attach(*this);
    input_.queueSystem("applicationStart");
}

Runtime::~Runtime() {
    while (!owned_.empty()) owned_.pop_back();  // newest first, as a stack unwinds
    // Callbacks of pending work may refer to game objects: drop them before anything else goes.
    timers_.cancelAll();
    animations_.cancelAll();
    http_.reset();
    mixer_.reset();
    scenes_.reset();
    stage_->remove();
    backend_.reset();
    if (current_ == this) current_ = nullptr;
}

void Runtime::setWindowPixelSize(int w, int h) {
    if (w <= 0 || h <= 0) return;
    setUnitsPerPixel(screenWidth_ / static_cast<float>(w), screenHeight_ / static_cast<float>(h));
    if (w == device_->pixelWidth() && h == device_->pixelHeight()) return;
    device_->setPixelSize(w, h);
    ResizeEvent e;
    e.pixelWidth = w;
    e.pixelHeight = h;
    dispatchEvent(e);
}

void Runtime::addTicker(const std::shared_ptr<DisplayObject>& obj) {
    if (!obj || obj->isTicking) return;
    obj->isTicking = true;
    tickers_.push_back(obj);
}

std::shared_ptr<Clock> Runtime::newClock() {
    auto clock = std::make_shared<Clock>(now_);
    std::erase_if(clocks_, [](auto& w) { return w.expired(); });
    clocks_.push_back(clock);
    return clock;
}

void Runtime::forgetImage(const std::string& absolutePath) {
    if (Renderer* r = backend_->renderer()) r->forget(absolutePath);
}

void Runtime::freePicturesOnceSettled() {
    // Once a scene change is over, what the old screens alone showed can go; a change still running draws
    // both screens.
    if (scenes_->isChanging()) return;
    const void* current = scenes_->current();
    const void* overlay = scenes_->overlay();
    if (current == settledScene_ && overlay == settledOverlay_) return;
    settledScene_ = current;
    settledOverlay_ = overlay;
    Renderer* r = backend_->renderer();
    if (!r) return;
    std::unordered_set<std::string> inUse;
    stage_->listPictures(inUse);
    r->keepPictures(inUse);
}

std::string Runtime::resourcePath(const std::string& relative) const {
    return (resourceDir_ / relative).string();
}

void Runtime::stepFrame() {
    ++frame_;
    now_ = static_cast<double>(frame_) * kFrameMs;
    // Held for the frame: a callback may drop the last outside holder of a clock that is being walked.
    std::vector<std::shared_ptr<Clock>> clocks;
    for (auto& w : clocks_)
        if (auto c = w.lock()) clocks.push_back(std::move(c));
    for (auto& c : clocks) c->follow();
    input_.deliver();
    timers_.fire();
    for (auto& c : clocks) c->fireTimers();
    animations_.update();
    for (auto& c : clocks) c->updateAnimations();
    // Tickers added during this walk start next frame.
    size_t n = tickers_.size();
    for (size_t i = 0; i < n; ++i) {
        auto obj = tickers_[i].lock();
        if (obj && !obj->isRemoved()) {
            // A tick may start the object again (a sprite's "ended" listener plays the next sequence): then
            // addTicker has already put it back at the end of the list.
            obj->isTicking = false;
            bool keep = obj->tick(now_);
            if (keep && !obj->isTicking) {
                obj->isTicking = true;
                continue;
            }
        } else if (obj) {
            obj->isTicking = false;
        }
        tickers_[i].reset();
    }
    std::erase_if(tickers_, [](auto& w) { return w.expired(); });
    FrameEvent e;
    e.time = now_;
    e.frame = frame_;
    dispatchEvent(e);
    http_->poll();
    mixer_->update(now_);
    mixer_->deliverCompletions();
    scenes_->process();
    freePicturesOnceSettled();
    target_ = std::max(target_, now_);
}

void Runtime::stepFrames(int n) {
    for (int i = 0; i < n; ++i) stepFrame();
}

void Runtime::setSpeed(int framesPerFrame) {
    speed_ = framesPerFrame == 2 || framesPerFrame == 4 ? framesPerFrame : 1;
}

void Runtime::advance(double ms) {
    target_ = std::max(target_, now_) + ms * speed_;
    while (static_cast<double>(frame_ + 1) * kFrameMs <= target_ + 1e-6) stepFrame();
}

void Runtime::render(Renderer& r) {
    r.beginFrame(clearColor);
    stage_->draw(r, Transform{}, 1.f);
    r.endFrame();
}

}  // namespace platform
