// The list view: a clipped, drag-scrolled list of fixed-height rows drawn on demand, with momentum.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"

namespace platform {

struct ListViewOptions {
    float width = 0, height = 0;
    float rowHeight = 40;
    int rowCount = 0;
    // Draws row `index` into an empty group whose (0, 0) is the row's top left corner; the row is width x
    // rowHeight. Called when the row comes into view, again after reloadData, and again when a row that was
    // dropped far out of view comes back.
    std::function<void(Group& row, int index)> onRowRender;
    // A touch on a row: "began" when the finger goes down, then "ended" when it lifts without scrolling, or
    // "cancelled" when the touch turns into a scroll or is cancelled. A touch that stops a moving list
    // presses no row. Rows that take touches themselves (a button in a row) keep them from the list.
    std::function<void(int index, const std::string& phase)> onRowTouch;
    // Asked at every move of the finger that the list holds whether something else takes the rest of the
    // touch (a sideways swipe of the screen around the list); the callback moves the touch's focus itself.
    // When it returns true the list lets go: a pressed row gets "cancelled" and the list scrolls no further
    // with that finger.
    std::function<bool(const TouchEvent&)> handsTouchOver;
};

// The list's box is width x height placed around its origin by the anchors, like a Container's.
class ListView : public Container {
  public:
    explicit ListView(ListViewOptions options);

    // The content's y offset: 0 at the top, negative when scrolled down, never past either end.
    float getContentPosition() const { return offset_; }
    // Scrolls so that getContentPosition() becomes y (clamped to the ends), at once or eased over timeMs of
    // virtual time. A touch on the list stops the scroll where it is.
    void scrollToY(float y, double timeMs = 0);
    // Scrolls at once to y, but only when the list box stays filled: y is at most 0 and the rows still
    // reach past the box's bottom. Otherwise the list stays where it is, so stepping towards an end stops
    // short of it rather than bumping into it, and a list that fits its box never moves. True when it moved.
    bool guardedScrollToY(float y);

    int rowCount() const { return rowCount_; }
    float rowHeight() const { return rowHeight_; }
    void setRowCount(int n);  // then redraws like reloadData
    void reloadData();        // drops every drawn row and draws the ones in view again
    // The rows drawn at the moment, in order of index, and the group of one of them (null when not drawn).
    std::vector<int> renderedRows() const;
    std::shared_ptr<Group> renderedRow(int index) const;
    bool isMoving() const { return velocity_ != 0 || scroll_.has_value(); }

    bool tick(double nowMs) override;
    void collectHits(Point content, const Transform& parentTransform, bool parentShown,
                     std::vector<std::shared_ptr<DisplayObject>>& out) override;

    static constexpr float kDragThreshold = 10;  // local units the finger moves before the touch scrolls

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;

  private:
    struct Scroll {
        float from, to;
        double start, duration;
    };
    struct Sample {
        double time;
        float y;
    };

    bool onTouch(TouchEvent& e);
    float localY(const TouchEvent& e) const;
    int rowAt(float localY) const;
    float minOffset() const;
    void setOffset(float offset);
    void place();
    void updateRows();
    void clearRows();
    void stopMotion();
    void startMotion();
    float releaseVelocity(double now) const;
    void reportRow(int index, const std::string& phase);

    std::function<void(Group&, int)> onRowRender_;
    std::function<void(int, const std::string&)> onRowTouch_;
    std::function<bool(const TouchEvent&)> handsTouchOver_;
    float rowHeight_;
    int rowCount_;
    float offset_ = 0;

    std::shared_ptr<Rect> background_;  // invisible, catches touches between and below rows
    std::shared_ptr<Group> content_;
    std::map<int, std::shared_ptr<Group>> rows_;
    bool updating_ = false, updateAgain_ = false;

    bool touching_ = false, dragging_ = false;
    TouchId touchId_ = 0;
    float touchStartY_ = 0, lastY_ = 0;
    int pressedRow_ = -1;
    std::vector<Sample> samples_;

    float velocity_ = 0;  // local units per ms
    std::optional<Scroll> scroll_;
    double lastTick_ = 0;
};

}  // namespace platform
