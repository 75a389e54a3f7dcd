// The list view: rows drawn for the visible range, drag and fling scrolling in virtual time, eased scrolls.
#include "platform/list_view.h"

#include <algorithm>
#include <cmath>

#include "platform/easing.h"
#include "platform/runtime.h"

namespace platform {

namespace {
constexpr double kFrictionPerFrame = 0.95;  // share of the fling speed kept after each 1/60 s
constexpr float kStopSpeed = 0.02f;         // local units per ms under which a fling ends
constexpr float kMaxSpeed = 6.f;            // local units per ms; a wild flick should not empty the list
constexpr double kVelocityWindowMs = 100;   // how far back the release speed looks
}  // namespace

ListView::ListView(ListViewOptions options)
    : Container(options.width, options.height),
      onRowRender_(std::move(options.onRowRender)),
      onRowTouch_(std::move(options.onRowTouch)),
      handsTouchOver_(std::move(options.handsTouchOver)),
      rowHeight_(std::max(1.f, options.rowHeight)),
      rowCount_(std::max(0, options.rowCount)) {
    background_ = make<Rect>(this, boxWidth, boxHeight);
    background_->anchorX = background_->anchorY = 0;
    background_->isVisible = false;
    background_->takesHiddenTouches = true;
    content_ = make<Group>(this);
    addEventListener("touch", typed<TouchEvent>([this](TouchEvent& e) { return onTouch(e); }));
    setOffset(0);
}

void ListView::drawSelf(Renderer& r, const Transform& t, float alpha) {
    place();
    Container::drawSelf(r, t, alpha);
}

void ListView::collectHits(Point content, const Transform& parentTransform, bool parentShown,
                           std::vector<std::shared_ptr<DisplayObject>>& out) {
    place();
    Container::collectHits(content, parentTransform, parentShown, out);
}

void ListView::place() {
    // The box follows the anchors and size even when they change after construction.
    float left = -anchorX * boxWidth, top = -anchorY * boxHeight;
    background_->x = left;
    background_->y = top;
    background_->rectWidth = boxWidth;
    background_->rectHeight = boxHeight;
    content_->x = left;
    content_->y = top + offset_;
}

float ListView::minOffset() const {
    return std::min(0.f, boxHeight - static_cast<float>(rowCount_) * rowHeight_);
}

void ListView::setOffset(float offset) {
    offset_ = std::clamp(offset, minOffset(), 0.f);
    place();
    updateRows();
}

void ListView::updateRows() {
    // A row callback can scroll, reload or remove the list: such a change restarts the walk (or ends it).
    if (isRemoved()) return;
    if (updating_) {
        updateAgain_ = true;
        return;
    }
    auto keep = weak_from_this().lock();
    updating_ = true;
    do {
        updateAgain_ = false;
        float top = -offset_, bottom = top + boxHeight;
        int first = std::max(0, static_cast<int>(std::floor(top / rowHeight_)));
        int last = std::min(rowCount_ - 1, static_cast<int>(std::ceil(bottom / rowHeight_)) - 1);
        // Rows stay drawn up to one list height out of view, so small back-and-forth scrolls redraw nothing.
        int margin = std::max(1, static_cast<int>(std::ceil(boxHeight / rowHeight_)));
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (it->first < first - margin || it->first > last + margin || it->first >= rowCount_) {
                it->second->remove();
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
        for (int i = first; i <= last && !updateAgain_; ++i) {
            if (rows_.count(i)) continue;
            auto row = make<Group>(content_.get());
            row->y = static_cast<float>(i) * rowHeight_;
            rows_[i] = row;
            if (auto cb = onRowRender_) cb(*row, i);
            if (isRemoved()) break;
        }
    } while (updateAgain_ && !isRemoved());
    updating_ = false;
}

void ListView::clearRows() {
    for (auto& [index, row] : rows_) row->remove();
    rows_.clear();
}

void ListView::setRowCount(int n) {
    rowCount_ = std::max(0, n);
    reloadData();
}

void ListView::reloadData() {
    if (isRemoved()) return;
    clearRows();
    setOffset(offset_);
}

std::vector<int> ListView::renderedRows() const {
    std::vector<int> out;
    for (auto& [index, row] : rows_) out.push_back(index);
    return out;
}

std::shared_ptr<Group> ListView::renderedRow(int index) const {
    auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
}

void ListView::scrollToY(float y, double timeMs) {
    if (isRemoved()) return;
    stopMotion();
    float target = std::clamp(y, minOffset(), 0.f);
    Runtime* rt = Runtime::currentOrNull();
    if (timeMs <= 0 || !rt) {
        setOffset(target);
        return;
    }
    scroll_ = Scroll{offset_, target, rt->now(), timeMs};
    startMotion();
}

bool ListView::guardedScrollToY(float y) {
    if (isRemoved() || y > 0 || y + static_cast<float>(rowCount_) * rowHeight_ <= boxHeight) return false;
    scrollToY(y);
    return true;
}

void ListView::stopMotion() {
    velocity_ = 0;
    scroll_.reset();
}

void ListView::startMotion() {
    Runtime* rt = Runtime::currentOrNull();
    auto self = weak_from_this().lock();
    if (!rt || !self) {
        // Not owned by a shared_ptr, so the runtime cannot tick it: finish the motion at once.
        if (scroll_) setOffset(scroll_->to);
        stopMotion();
        return;
    }
    lastTick_ = rt->now();
    rt->addTicker(self);
}

bool ListView::tick(double nowMs) {
    double dt = nowMs - lastTick_;
    lastTick_ = nowMs;
    if (scroll_) {
        Scroll s = *scroll_;
        bool done = nowMs >= s.start + s.duration - 1e-6;
        double k = done ? 1.0 : easing::outQuad((nowMs - s.start) / s.duration);
        if (done) scroll_.reset();
        setOffset(static_cast<float>(s.from + (s.to - s.from) * k));
    } else if (velocity_ != 0) {
        float wanted = offset_ + static_cast<float>(velocity_ * dt);
        velocity_ *= static_cast<float>(std::pow(kFrictionPerFrame, dt / Runtime::kFrameMs));
        // Reaching an end stops the fling there.
        if (std::abs(velocity_) < kStopSpeed || wanted > 0 || wanted < minOffset()) velocity_ = 0;
        setOffset(wanted);
    }
    return !isRemoved() && isMoving();
}

float ListView::localY(const TouchEvent& e) const {
    return fromScreen({e.x, e.y}).y;
}

int ListView::rowAt(float y) const {
    float inContent = y - content_->y;
    if (inContent < 0) return -1;
    int index = static_cast<int>(inContent / rowHeight_);
    return index < rowCount_ ? index : -1;
}

float ListView::releaseVelocity(double now) const {
    const Sample* oldest = nullptr;
    for (auto& s : samples_)
        if (now - s.time <= kVelocityWindowMs + 1e-6) {
            oldest = &s;
            break;
        }
    if (!oldest || samples_.empty()) return 0;
    const Sample& newest = samples_.back();
    double span = newest.time - oldest->time;
    if (span <= 0) return 0;
    return std::clamp(static_cast<float>((newest.y - oldest->y) / span), -kMaxSpeed, kMaxSpeed);
}

void ListView::reportRow(int index, const std::string& phase) {
    if (auto cb = onRowTouch_) cb(index, phase);
}

bool ListView::onTouch(TouchEvent& e) {
    Input& input = Runtime::current().input();
    float y = localY(e);
    if (e.phase == "began") {
        // A second finger is ignored; a touch whose end never came does not block the next one.
        if (touching_ && e.id != touchId_ && input.isTouching(touchId_)) return true;
        bool wasMoving = isMoving();
        stopMotion();
        touching_ = true;
        dragging_ = false;
        touchId_ = e.id;
        // Once the touch becomes a scroll, the whole distance from here counts, so the content stays under
        // the finger.
        touchStartY_ = lastY_ = y;
        samples_.assign(1, Sample{e.time, y});
        input.setFocus(shared_from_this(), e.id);
        // The finger that catches a moving list only stops it.
        pressedRow_ = wasMoving ? -1 : rowAt(y);
        if (pressedRow_ >= 0) reportRow(pressedRow_, "began");
        return true;
    }
    if (!touching_ || e.id != touchId_) return true;
    std::erase_if(samples_, [&](const Sample& s) { return e.time - s.time > kVelocityWindowMs + 1e-6; });
    samples_.push_back(Sample{e.time, y});
    if (e.phase == "moved") {
        if (auto handOver = handsTouchOver_; handOver && handOver(e)) {
            touching_ = dragging_ = false;
            samples_.clear();
            int row = std::exchange(pressedRow_, -1);
            if (row >= 0) reportRow(row, "cancelled");
            return true;
        }
        if (!dragging_ && std::abs(y - touchStartY_) > kDragThreshold) {
            dragging_ = true;
            int row = std::exchange(pressedRow_, -1);
            if (row >= 0) reportRow(row, "cancelled");
            if (isRemoved()) return true;
        }
        if (dragging_) {
            setOffset(offset_ + (y - lastY_));
            lastY_ = y;
        }
        return true;
    }
    touching_ = false;
    int row = std::exchange(pressedRow_, -1);
    if (dragging_ && e.phase == "ended") {
        velocity_ = releaseVelocity(e.time);
        if (std::abs(velocity_) < kStopSpeed) velocity_ = 0;
        if (velocity_ != 0) startMotion();
    }
    dragging_ = false;
    if (row >= 0) reportRow(row, e.phase == "ended" ? "ended" : "cancelled");
    return true;
}

}  // namespace platform
