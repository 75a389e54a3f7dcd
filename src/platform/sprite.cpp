// Sprites: frame timing in virtual time and drawing of the current sheet frame.
#include "platform/sprite.h"

#include <cmath>

#include "platform/render.h"
#include "platform/runtime.h"

namespace platform {

namespace {
// Lets seq() return a reference even when the sprite has no sequences. Its defaults act as one
// frame, starting at sheet frame 1.
const SpriteSequence kEmptySequence{};
}

Sprite::Sprite(std::shared_ptr<const FrameSheet> sheet, std::vector<SpriteSequence> sequences)
    : sheet_(std::move(sheet)), sequences_(std::move(sequences)) {
    // With no sequences given, the whole sheet becomes one endless sequence. Without a sheet
    // either, the list stays empty.
    if (sequences_.empty() && sheet_) sequences_.push_back({"default", 1, std::max(1, sheet_->numFrames)});
}

const SpriteSequence& Sprite::seq() const {
    return current_ < sequences_.size() ? sequences_[current_] : kEmptySequence;
}

int Sprite::numFrames() const {
    const SpriteSequence& s = seq();
    return s.frames.empty() ? std::max(1, s.count) : static_cast<int>(s.frames.size());
}

const std::string& Sprite::sequence() const {
    return seq().name;
}

int Sprite::sheetFrame() const {
    const SpriteSequence& s = seq();
    // An explicit list is indexed from 0 while frame_ counts from 1; otherwise the run is offset,
    // so start 5 with frame_ 3 shows sheet frame 7.
    if (!s.frames.empty()) return s.frames[static_cast<size_t>(frame_ - 1)];
    return s.start + frame_ - 1;
}

void Sprite::send(const char* phase) {
    SpriteEvent e;
    e.phase = phase;
    dispatchEvent(e);
}

// The clock is held weakly, so once it is destroyed the sprite goes back to the runtime's time.
double Sprite::timeNow(double runtimeNow) const {
    auto clock = clock_.lock();
    return clock ? clock->now() : runtimeNow;
}

void Sprite::play() {
    if (playing_ || isRemoved()) return;
    Runtime* rt = Runtime::currentOrNull();
    if (!rt) return;
    playing_ = true;
    double now = timeNow(rt->now());
    // Back-dates the start so that time spent paused doesn't count: resuming at 5000 with 300 ms
    // played gives 4700, and tick() again sees 300 elapsed.
    startTime_ = now - pausedElapsed_;
    if (pausedElapsed_ == 0 && pass_ == 0 && frame_ == 1) send("began");
    rt->addTicker(std::static_pointer_cast<DisplayObject>(shared_from_this()));
}

void Sprite::pause() {
    if (!playing_) return;
    playing_ = false;
    if (Runtime* rt = Runtime::currentOrNull()) pausedElapsed_ = timeNow(rt->now()) - startTime_;
}

// The first match wins when names repeat. Choosing the current sequence again also stops and
// rewinds it.
void Sprite::setSequence(const std::string& name) {
    for (size_t i = 0; i < sequences_.size(); ++i) {
        if (sequences_[i].name != name) continue;
        current_ = i;
        playing_ = false;
        frame_ = 1;
        pass_ = 0;
        pausedElapsed_ = 0;
        return;
    }
}

// Out-of-range frames are clamped. The elapsed time is set to where the frame begins: with 8
// frames in 800 ms, frame 3 stores 200 ms, which tick() turns back into frame 3.
void Sprite::setFrame(int frame) {
    frame_ = std::clamp(frame, 1, numFrames());
    playing_ = false;
    pass_ = 0;
    // Playing on continues from the chosen frame.
    pausedElapsed_ = (frame_ - 1) * (seq().time > 0 ? seq().time / numFrames() : 1000.0 / 60.0);
}

bool Sprite::tick(double nowMs) {
    if (!playing_ || isRemoved()) return false;
    const SpriteSequence& s = seq();
    int n = numFrames();
    double frameMs = s.time > 0 ? s.time / n : 1000.0 / 60.0;
    double elapsed = timeNow(nowMs) - startTime_;
    // The small addition keeps rounding error from holding a frame back when the quotient lands
    // just under a whole number.
    auto step = static_cast<int64_t>(std::floor(elapsed / frameMs + 1e-9));
    int64_t passes = step / n;
    // With 4 frames and loopCount 2, step 8 completes the second pass. The sprite rests on its
    // last frame, and its state is settled before the handler runs.
    if (s.loopCount > 0 && passes >= s.loopCount) {
        frame_ = n;
        playing_ = false;
        pass_ = 0;
        pausedElapsed_ = 0;
        send("ended");
        return false;
    }
    int frame = static_cast<int>(step % n) + 1;
    // A late tick that skips several passes still sends a single "loop", which also takes the
    // place of "next".
    bool looped = passes > pass_;
    pass_ = static_cast<int>(passes);
    if (frame != frame_ || looped) {
        frame_ = frame;
        send(looped ? "loop" : "next");
    }
    // Read again because the handler may have stopped the sprite.
    return playing_;
}

const FrameSheet* Sprite::currentSheet() const {
    const SpriteSequence& s = seq();
    return s.sheet ? s.sheet.get() : sheet_.get();
}

Bounds Sprite::localBounds() const {
    const FrameSheet* sheet = currentSheet();
    float w = sheet ? static_cast<float>(sheet->frameWidth) : 0.f;
    float h = sheet ? static_cast<float>(sheet->frameHeight) : 0.f;
    return Bounds{-anchorX * w, -anchorY * h, (1 - anchorX) * w, (1 - anchorY) * h};
}

void Sprite::drawSelf(Renderer& r, const Transform& t, float alpha) {
    const FrameSheet* sheet = currentSheet();
    if (!sheet || sheet->frameWidth <= 0 || sheet->frameHeight <= 0) return;
    const DrawnAs drawn{sheet, sheetFrame(), anchorX, anchorY};
    // The anchors are compared too, since they shift the rectangle the memo was drawn into.
    if (drawn == drawnAs_ && r.redraw(memo_, t, tint, alpha)) return;
    drawnAs_ = drawn;
    const Renderer::Picture* picture = r.picture(sheet->path, slot_);
    if (!picture) {
        // The memo's draw is of what was shown before.
        memo_.filled = false;
        return;
    }
    // At least one column, so a picture narrower than a frame can't cause a division by zero
    // below. With 4 columns, frame 7 has index 6: column 2, row 1, both from 0.
    int columns = std::max(1, picture->width / sheet->frameWidth);
    int index = drawn.frame - 1;
    SDL_Rect src{(index % columns) * sheet->frameWidth, (index / columns) * sheet->frameHeight,
                 sheet->frameWidth, sheet->frameHeight};
    r.drawPicture(*picture, &src, t, localBounds(), tint, alpha, SDL_BLENDMODE_BLEND, &memo_);
}

void Sprite::listPictures(std::unordered_set<std::string>& out) const {
    if (sheet_) out.insert(sheet_->path);
    for (const SpriteSequence& s : sequences_)
        if (s.sheet) out.insert(s.sheet->path);
}

}  // namespace platform
