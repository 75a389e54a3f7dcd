// The display tree: ownership, ordering, coordinates, hit-testing and drawing of the basic kinds.
#include "platform/display.h"

#include <algorithm>

#include "platform/render.h"

namespace platform {

// Keeps the display tree and walks it for coordinates, drawing and touches. Groups own their
// children through shared pointers and children hold a plain pointer back, so insert() and
// detach() change both sides together. Drawing visits children first to last and hit collection
// last to first, so what is painted on top is hit first. Both walks pass transforms and visibility
// down. Removal is final: it marks the whole subtree, drops its listeners, and insert() refuses a
// removed object. Boxes are transformed by their four corners, so a rotated one becomes the
// upright box around it.
Bounds transformBounds(const Transform& t, const Bounds& local) {
    Bounds out;
    if (local.empty()) return out;
    out.add(t.apply({local.xMin, local.yMin}));
    out.add(t.apply({local.xMax, local.yMin}));
    out.add(t.apply({local.xMin, local.yMax}));
    out.add(t.apply({local.xMax, local.yMax}));
    return out;
}

// The anchor is the fraction of the box that lies left of and above the origin. A 100 by 40 box
// with anchors 0.5 gives -50, -20, 50, 20; with anchors 0 it gives 0, 0, 100, 40.
static Bounds anchoredBox(float w, float h, float anchorX, float anchorY) {
    return Bounds{-anchorX * w, -anchorY * h, (1 - anchorX) * w, (1 - anchorY) * h};
}

// ---- DisplayObject

DisplayObject::~DisplayObject() = default;

void DisplayObject::remove() {
    if (removed_) return;
    // The parent may hold the only reference: stay alive until the removal is complete.
    std::shared_ptr<DisplayObject> keep = weak_from_this().lock();
    // Detaching clears parent_, so the object is out of the tree before it is marked.
    // markRemoved() is virtual and carries the mark down through groups.
    if (parent_) parent_->detach(this);
    markRemoved();
}

void DisplayObject::markRemoved() {
    removed_ = true;
    // Listeners often capture the object they sit on; dropping them breaks those cycles.
    listeners_.clear();
    // These are ids into listeners_, so the two must be emptied together.
    tableListeners_.clear();
}

void DisplayObject::moveToTop() {
    if (!parent_) return;
    auto& kids = parent_->children_;
    auto it = std::find_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == this; });
    // List order is paint order. The rotation moves just this child and keeps the others in
    // sequence: B in A, B, C, D gives A, C, D, B.
    if (it != kids.end()) std::rotate(it, it + 1, kids.end());
}

void DisplayObject::moveToBottom() {
    if (!parent_) return;
    auto& kids = parent_->children_;
    auto it = std::find_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == this; });
    // The mirror of moveToTop(): C in A, B, C, D gives C, A, B, D.
    if (it != kids.end()) std::rotate(kids.begin(), it, it + 1);
}

// Builds the matrix from the object outwards: its own transform applies first, then each
// ancestor's child offset, then that ancestor's transform. drawSelf() and collectHits() compose in
// the same order from the top down, and the three must agree or touches would miss what is drawn.
Transform DisplayObject::screenTransform() const {
    Transform t = localTransform();
    for (const Group* p = parent_; p; p = p->parent_) {
        Point off = p->childOffset();
        t = p->localTransform() * Transform{1, 0, 0, 1, off.x, off.y} * t;
    }
    return t;
}

Bounds DisplayObject::screenBounds() const {
    return transformBounds(screenTransform(), localBounds());
}

// One hidden or fully transparent ancestor is enough to hide the object. Position and clipping are
// not considered, so an object beyond the screen edge can still count as shown.
bool DisplayObject::isShownOnScreen() const {
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->isVisible || o->alpha <= 0) return false;
    return !removed_;
}

ListenerId DisplayObject::addEventListener(std::string eventName, Listener fn) {
    return listeners_.add(std::move(eventName), std::move(fn));
}

bool DisplayObject::removeEventListener(ListenerId id) {
    return listeners_.remove(id);
}

void DisplayObject::removeEventListeners(const std::string& eventName) {
    listeners_.removeAll(eventName);
    // The table listener was among those just removed, so its id must not stay behind.
    tableListeners_.erase(eventName);
}

bool DisplayObject::hasEventListener(const std::string& eventName) const {
    return listeners_.has(eventName);
}

bool DisplayObject::dispatchEvent(Event& e) {
    if (removed_) return false;
    // Keep this object alive for the walk even if a listener removes it from its parent.
    std::shared_ptr<DisplayObject> keep;
    try {
        // Throws when no shared pointer owns this object; the listeners then run without the extra
        // reference.
        keep = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
    }
    // Restored after the walk, so an event passed on from inside another object's listener returns
    // to it with its target intact.
    DisplayObject* previous = e.target;
    e.target = this;
    bool consumed = listeners_.dispatch(e, true);
    e.target = previous;
    return consumed;
}

bool DisplayObject::hasTableListener(const std::string& eventName) const {
    return tableListeners_.count(eventName) != 0;
}

void DisplayObject::setTableListener(const std::string& eventName, Listener fn) {
    // There is one table listener per event name. Without this the old id would be overwritten and
    // clearTableListener() could no longer reach that listener.
    clearTableListener(eventName);
    tableListeners_[eventName] = listeners_.add(eventName, std::move(fn));
}

void DisplayObject::clearTableListener(const std::string& eventName) {
    auto it = tableListeners_.find(eventName);
    if (it == tableListeners_.end()) return;
    listeners_.remove(it->second);
    tableListeners_.erase(it);
}

void DisplayObject::draw(Renderer& r, const Transform& parentTransform, float parentAlpha) {
    if (!isVisible) return;
    // Alpha multiplies down the tree: 0.5 inside a group at 0.5 draws at 0.25. At zero a group
    // skips its whole subtree.
    float a = parentAlpha * alpha;
    if (a <= 0) return;
    drawSelf(r, parentTransform * localTransform(), a);
}

void DisplayObject::collectHits(Point content, const Transform& parentTransform, bool parentShown,
                                std::vector<std::shared_ptr<DisplayObject>>& out) {
    bool shown = parentShown && isVisible && alpha > 0;
    // An object with takesHiddenTouches is still tested when it is invisible or transparent.
    if (!shown && !takesHiddenTouches) return;
    Transform t = parentTransform * localTransform();
    // The point is brought into the object's own space, so hitSelf() need not know about rotation
    // or scale.
    if (hitSelf(t.inverse().apply(content))) out.push_back(shared_from_this());
}

// ---- Group

void Group::insert(std::shared_ptr<DisplayObject> child) {
    insert(children_.size(), std::move(child));
}

void Group::insert(size_t index, std::shared_ptr<DisplayObject> child) {
    if (!child || child.get() == this || child->removed_) return;
    for (const Group* p = this; p; p = p->parent_)
        if (p == child.get()) return;  // a group cannot hold its own ancestor
    // Detached before the index is clamped, because a move within the same group shortens the
    // list. With three children, insert(3, first) finds two left, clamps to 2 and puts the child
    // last.
    if (child->parent_) child->parent_->detach(child.get());
    index = std::min(index, children_.size());
    // Must precede the next line, which moves the pointer away.
    child->parent_ = this;
    children_.insert(children_.begin() + static_cast<long>(index), std::move(child));
}

int Group::indexOf(const DisplayObject* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

// Leaves the child unmarked, so insert() can put it into another group; remove() is what ends its
// life in the tree.
void Group::detach(DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return;
    std::shared_ptr<DisplayObject> keep = *it;  // the caller may be the child itself
    children_.erase(it);
    child->parent_ = nullptr;
}

// The children stay in the list with their parent pointers and are marked as well, so code holding
// one of them sees that it is gone.
void Group::markRemoved() {
    DisplayObject::markRemoved();
    for (auto& c : children_) c->markRemoved();
}

void Group::setMask(const std::string& absolutePath, float width, float height) {
    maskPath_ = absolutePath;
    maskWidth_ = width;
    maskHeight_ = height;
}

// Hidden children count too, so toggling isVisible does not shift a group whose children follow
// its anchor.
Bounds Group::childrenBounds() const {
    Bounds b;
    for (auto& c : children_) b.add(transformBounds(c->localTransform(), c->localBounds()));
    return b;
}

Point Group::childOffset() const {
    if (!childrenFollowAnchor) return {0, 0};
    Bounds b = childrenBounds();
    if (b.empty()) return {0, 0};
    // Brings the anchor point of the children's box to the group's origin. A box from x = 10 to
    // 110 with anchorX 0.5 gives -60, so the children span -50 to 50. It is computed afresh on
    // each call, so adding a child can move the others.
    return {-(b.xMin + anchorX * b.width()), -(b.yMin + anchorY * b.height())};
}

Bounds Group::localBounds() const {
    Bounds b = childrenBounds();
    if (b.empty()) return b;
    Point off = childOffset();
    return Bounds{b.xMin + off.x, b.yMin + off.y, b.xMax + off.x, b.yMax + off.y};
}

// A plain group clips nothing. Container overrides this, and its box then limits both drawing and
// touches.
bool Group::clipBox(Bounds&) const {
    return false;
}

void Group::drawSelf(Renderer& r, const Transform& t, float alpha) {
    if (children_.empty()) return;
    // Counts the clips pushed here, so that either way out pops exactly as many; a leftover would
    // clip whatever is drawn next.
    int pushed = 0;
    Bounds clip;
    if (clipBox(clip)) {
        r.pushClip(transformBounds(t, clip));
        ++pushed;
    }
    if (hasMask()) {
        // The mask acts as a rectangular clip: the bounds the renderer reports for it, moved by
        // the mask offsets. If they are empty no child is drawn.
        Bounds opaque = r.maskOpaqueBounds(maskPath_, maskWidth_, maskHeight_);
        if (opaque.empty()) {
            while (pushed--) r.popClip();
            return;
        }
        Bounds local{opaque.xMin + maskOffsetX, opaque.yMin + maskOffsetY, opaque.xMax + maskOffsetX,
                     opaque.yMax + maskOffsetY};
        r.pushClip(transformBounds(t, local));
        ++pushed;
    }
    if (!r.clipIsEmpty()) {
        Point off = childOffset();
        Transform ct = t * Transform{1, 0, 0, 1, off.x, off.y};
        for (auto& c : children_) c->draw(r, ct, alpha);
    }
    while (pushed--) r.popClip();
}

void Group::collectHits(Point content, const Transform& parentTransform, bool parentShown,
                        std::vector<std::shared_ptr<DisplayObject>>& out) {
    // An invisible group blocks its whole subtree, but a transparent one is still walked, since a
    // child may take hidden touches.
    if (!isVisible || children_.empty()) return;
    bool shown = parentShown && alpha > 0;
    Transform t = parentTransform * localTransform();
    Point local = t.inverse().apply(content);
    Bounds clip;
    // Tested in local space, so a rotated container is limited to its true box.
    if (clipBox(clip) && !clip.contains(local)) return;
    size_t before = out.size();
    Point off = childOffset();
    Transform ct = t * Transform{1, 0, 0, 1, off.x, off.y};
    // Front to back over a copy: nothing here calls game code, but stay safe against reentry.
    auto kids = children_;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->collectHits(content, ct, shown, out);
    // A group is hit only through a child, so gaps between children let a touch pass. It is added
    // after them, which orders the list from the front object outwards.
    if (out.size() > before) out.push_back(shared_from_this());
}

// ---- Container

Bounds Container::localBounds() const {
    // The size comes from the set box, whether the children leave it empty or reach beyond it.
    return anchoredBox(boxWidth, boxHeight, anchorX, anchorY);
}

bool Container::clipBox(Bounds& local) const {
    local = anchoredBox(boxWidth, boxHeight, anchorX, anchorY);
    return true;
}

// ---- Shapes

Bounds Rect::localBounds() const {
    return anchoredBox(rectWidth, rectHeight, anchorX, anchorY);
}

void Rect::drawSelf(Renderer& r, const Transform& t, float alpha) {
    Bounds box = localBounds();
    if (paint.hasFill) r.fillQuad(t, box, paint.fill, alpha);
    // Stroked after the fill, so the outline stays on top.
    if (paint.outlineWidth > 0) r.strokeQuad(t, box, paint.outlineWidth, paint.outline, alpha);
}

Bounds Circle::localBounds() const {
    return Bounds{-radius * 2 * anchorX, -radius * 2 * anchorY, radius * 2 * (1 - anchorX),
                  radius * 2 * (1 - anchorY)};
}

void Circle::drawSelf(Renderer& r, const Transform& t, float alpha) {
    Bounds b = localBounds();
    // The anchor moves the centre away from the origin: radius 20 with anchors 0 puts it at 20,
    // 20.
    Point centre{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    if (paint.hasFill) r.fillCircle(t, centre, radius, paint.fill, alpha);
    if (paint.outlineWidth > 0) r.strokeCircle(t, centre, radius, paint.outlineWidth, paint.outline, alpha);
}

bool Circle::hitSelf(Point local) const {
    Bounds b = localBounds();
    float dx = local.x - (b.xMin + b.xMax) / 2, dy = local.y - (b.yMin + b.yMax) / 2;
    // The corners of the box do not count as hits, but the outer half of the outline does: radius
    // 20 with an outline of 4 reaches 22.
    float r = radius + paint.outlineWidth / 2;
    return dx * dx + dy * dy <= r * r;
}

Bounds Line::localBounds() const {
    Bounds b;
    for (auto& p : points) b.add(p);
    float h = outlineWidth / 2;
    // Half the line width is added on each side: points 0, 0 and 100, 50 with width 4 give -2, -2,
    // 102, 52. Without points the box stays empty.
    if (!b.empty()) b = Bounds{b.xMin - h, b.yMin - h, b.xMax + h, b.yMax + h};
    return b;
}

void Line::drawSelf(Renderer& r, const Transform& t, float alpha) {
    // Each segment joins a point to the one before it, so fewer than two points draw nothing.
    for (size_t i = 1; i < points.size(); ++i)
        r.drawLine(t, points[i - 1], points[i], outlineWidth, color, alpha);
}

void Group::listPictures(std::unordered_set<std::string>& out) const {
    // The same set is passed all the way down, so a picture used by several children is listed
    // once.
    for (const auto& c : children_) c->listPictures(out);
}

Bounds Image::localBounds() const {
    return anchoredBox(imageWidth, imageHeight, anchorX, anchorY);
}

void Image::drawSelf(Renderer& r, const Transform& t, float alpha) {
    SDL_Rect src{region_.x, region_.y, region_.w, region_.h};
    // Without a picture nothing is drawn, yet localBounds() keeps the set size, so the layout
    // around it does not change.
    if (const Renderer::Picture* p = r.picture(path, slot_))
        r.drawPicture(*p, hasRegion_ ? &src : nullptr, t, localBounds(), tint, alpha, SDL_BLENDMODE_BLEND,
                      &memo_);
}

}  // namespace platform
