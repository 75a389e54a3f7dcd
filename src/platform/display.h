// The display tree: objects, groups, clipping containers and the drawable kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/draw_list.h"
#include "platform/events.h"
#include "platform/geometry.h"

namespace platform {

class Group;
class Renderer;

// What an object that draws one picture frame after frame remembers of the renderer's lookup, so that a
// steady frame neither hashes nor searches for the path. The renderer alone reads and fills it.
struct PictureSlot {
    std::string path;
    uint64_t epoch = 0;             // the renderer's epoch it was filled in; 0 for never
    const void* picture = nullptr;  // the renderer's picture, or null for one that cannot be loaded
};

// Everything that can stand in the display tree. A group owns its children (shared_ptr); whoever else keeps
// an object holds a shared_ptr or weak_ptr and asks isRemoved() before touching it.
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
  public:
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;  // degrees, clockwise
    float alpha = 1;
    bool isVisible = true;
    bool takesHiddenTouches = false;  // takes touches even while invisible or fully transparent
    float anchorX = 0.5f, anchorY = 0.5f;
    std::string name;

    DisplayObject() = default;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    virtual ~DisplayObject();

    Group* parent() const { return parent_; }
    // True once remove (or the removal of an ancestor) took the object out of the tree for good.
    bool isRemoved() const { return removed_; }
    void remove();
    void moveToTop();
    void moveToBottom();

    // The object's own box in local units around its origin, anchors applied; scale and rotation not.
    virtual Bounds localBounds() const = 0;
    float width() const { return localBounds().width(); }
    float height() const { return localBounds().height(); }
    Transform localTransform() const { return Transform::local(x, y, rotation, scaleX, scaleY); }
    Transform screenTransform() const;  // local units -> content units, through every ancestor
    Bounds screenBounds() const;
    Point toScreen(Point p) const { return screenTransform().apply(p); }
    Point fromScreen(Point p) const { return screenTransform().inverse().apply(p); }
    // Visible on screen: this object and every ancestor visible with some opacity.
    bool isShownOnScreen() const;

    ListenerId addEventListener(std::string eventName, Listener fn);
    bool removeEventListener(ListenerId id);
    void removeEventListeners(const std::string& eventName);
    bool hasEventListener(const std::string& eventName) const;
    // Delivers the event to this object's listeners in order; the first that returns true consumes it.
    bool dispatchEvent(Event& e);

    // Table listeners: one named slot per event, called like any other listener. The slot can be asked about,
    // so code can refuse to attach a second listener for the same event.
    bool hasTableListener(const std::string& eventName) const;
    void setTableListener(const std::string& eventName, Listener fn);
    void clearTableListener(const std::string& eventName);

    void draw(Renderer& r, const Transform& parentTransform, float parentAlpha);
    // Collects, front first, the objects under a content point that could take a touch.
    virtual void collectHits(Point content, const Transform& parentTransform, bool parentShown,
                             std::vector<std::shared_ptr<DisplayObject>>& out);

    // Adds the picture files this object (and, for a group, everything in it) draws from.
    virtual void listPictures(std::unordered_set<std::string>& /*out*/) const {}

    // Per-frame advance for objects that animate themselves (sprites, emitters); false when idle.
    virtual bool tick(double /*nowMs*/) { return false; }
    bool isTicking = false;  // kept by the runtime: the object is in its list of tickers

  protected:
    virtual void drawSelf(Renderer& r, const Transform& t, float alpha) = 0;
    virtual void markRemoved();
    virtual bool hitSelf(Point local) const { return localBounds().contains(local); }

  private:
    friend class Group;
    Group* parent_ = nullptr;
    bool removed_ = false;
    Listeners listeners_;
    std::unordered_map<std::string, ListenerId> tableListeners_;
};

using ObjectRef = std::weak_ptr<DisplayObject>;

// A group holds children drawn in order (later children on top). By default its origin is its own (0, 0)
// and anchors do nothing; with childrenFollowAnchor the children shift so the group's box sits at its anchor.
class Group : public DisplayObject {
  public:
    bool childrenFollowAnchor = false;

    // Inserts (or moves) a child to the top, or at a 0-based position.
    void insert(std::shared_ptr<DisplayObject> child);
    void insert(size_t index, std::shared_ptr<DisplayObject> child);
    size_t childCount() const { return children_.size(); }
    std::shared_ptr<DisplayObject> child(size_t i) const {
        return i < children_.size() ? children_[i] : nullptr;
    }
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
    int indexOf(const DisplayObject* child) const;

    // A mask picture limits what the group shows to the picture's opaque area. The picture is centred on the
    // group's origin, offset by maskOffsetX and maskOffsetY (which animations can move).
    void setMask(const std::string& absolutePath, float width, float height);
    void clearMask() { maskPath_.clear(); }
    float maskOffsetX = 0, maskOffsetY = 0;
    bool hasMask() const { return !maskPath_.empty(); }

    Bounds localBounds() const override;
    void listPictures(std::unordered_set<std::string>& out) const override;
    void collectHits(Point content, const Transform& parentTransform, bool parentShown,
                     std::vector<std::shared_ptr<DisplayObject>>& out) override;

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;
    void markRemoved() override;
    Point childOffset() const;
    virtual bool clipBox(Bounds& local) const;  // the local box children are clipped to, if any
    // The box around the children in the group's units. A group that lays its children out itself may
    // answer from what it worked out then, instead of walking them on every frame.
    virtual Bounds childrenBounds() const;

  private:
    friend class DisplayObject;
    void detach(DisplayObject* child);
    std::vector<std::shared_ptr<DisplayObject>> children_;
    std::string maskPath_;
    float maskWidth_ = 0, maskHeight_ = 0;
};

// A group that clips its children to a width x height box placed around its origin by the anchors. The
// children stand in the container's own units, (0, 0) at its origin, so moving a child (a scrolling strip)
// moves it within the box instead of re-centring the content.
class Container : public Group {
  public:
    float boxWidth, boxHeight;
    Container(float w, float h) : boxWidth(w), boxHeight(h) {}
    Bounds localBounds() const override;

  protected:
    bool clipBox(Bounds& local) const override;
};

// Fill and stroke shared by the shapes.
struct Paint {
    Color fill = Color{1, 1, 1, 1};
    bool hasFill = true;
    Color outline = Color{1, 1, 1, 1};
    float outlineWidth = 0;
};

class Rect : public DisplayObject {
  public:
    float rectWidth, rectHeight;
    Paint paint;
    Rect(float w, float h) : rectWidth(w), rectHeight(h) {}
    void setFillColor(Color c) { paint.fill = c, paint.hasFill = true; }
    void setOutlineColor(Color c) { paint.outline = c; }
    Bounds localBounds() const override;

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;
};

class Circle : public DisplayObject {
  public:
    float radius;
    Paint paint;
    explicit Circle(float r) : radius(r) {}
    void setFillColor(Color c) { paint.fill = c, paint.hasFill = true; }
    void setOutlineColor(Color c) { paint.outline = c; }
    Bounds localBounds() const override;

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;
    bool hitSelf(Point local) const override;
};

// A polyline through points given relative to the object's origin.
class Line : public DisplayObject {
  public:
    std::vector<Point> points;
    Color color{1, 1, 1, 1};
    float outlineWidth = 1;
    Line(Point from, Point to) : points{from, to} {}
    void append(Point p) { points.push_back(p); }
    void setOutlineColor(Color c) { color = c; }
    Bounds localBounds() const override;

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;
};

// A picture file drawn at a given size. A picture that cannot be loaded draws nothing but keeps its size.
class Image : public DisplayObject {
  public:
    std::string path;  // absolute
    float imageWidth, imageHeight;
    Color tint{1, 1, 1, 1};
    Image(std::string absolutePath, float w, float h)
        : path(std::move(absolutePath)), imageWidth(w), imageHeight(h) {}
    void setFillColor(Color c) { tint = c; }
    // Shows only this part of the picture file (in its pixels), stretched to the object's size: the glyphs
    // of a font sheet, for instance.
    void setRegion(int x, int y, int w, int h) { region_ = {x, y, w, h}, hasRegion_ = true; }
    Bounds localBounds() const override;
    void listPictures(std::unordered_set<std::string>& out) const override { out.insert(path); }

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;

  private:
    struct Region {
        int x, y, w, h;
    } region_{};
    bool hasRegion_ = false;
    PictureSlot slot_;
    DrawMemo memo_;
};

// Convenience constructors that insert into a parent when one is given.
template <class T, class... Args>
std::shared_ptr<T> make(Group* parent, Args&&... args) {
    auto obj = std::make_shared<T>(std::forward<Args>(args)...);
    if (parent) parent->insert(obj);
    return obj;
}

}  // namespace platform
