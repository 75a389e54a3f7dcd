// Sprites: frames of an image sheet played as named sequences.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"

namespace platform {

// A picture cut into equal frames, left to right and top to bottom.
struct FrameSheet {
    std::string path;  // absolute
    int frameWidth = 0, frameHeight = 0;
    int numFrames = 0;
};

struct SpriteSequence {
    std::string name;
    int start = 1;  // first frame of the sheet (1-based), for a run of `count` frames
    int count = 1;
    std::vector<int> frames;  // or an explicit list of sheet frames (1-based); wins over start/count
    double time = 0;          // ms for one pass over the frames; 0 = one frame per display frame
    int loopCount = 0;        // passes before "ended"; 0 loops forever
    // A sequence may play from a sheet of its own (another frame size); none plays from the sprite's sheet.
    std::shared_ptr<const FrameSheet> sheet;
};

class Sprite : public DisplayObject {
  public:
    Color tint{1, 1, 1, 1};

    Sprite(std::shared_ptr<const FrameSheet> sheet, std::vector<SpriteSequence> sequences);
    void setFillColor(Color c) { tint = c; }
    // Plays on the clock's time instead of the runtime's: while the clock is paused, the sprite stands
    // still and sends nothing. Set it before playing.
    void followClock(std::weak_ptr<const Clock> clock) { clock_ = std::move(clock); }

    // Starts or continues the current sequence; sends "began" when it starts from its first pass.
    void play();
    void pause();
    // Switches sequence (stopped, on its first frame). Unknown names are ignored.
    void setSequence(const std::string& name);
    // Shows a frame of the current sequence (1-based), stopped there.
    void setFrame(int frame);

    bool isPlaying() const { return playing_; }
    int frame() const { return frame_; }  // 1-based within the sequence
    int numFrames() const;                // of the current sequence
    const std::string& sequence() const;

    Bounds localBounds() const override;
    bool tick(double nowMs) override;

    void listPictures(std::unordered_set<std::string>& out) const override;

  protected:
    void drawSelf(Renderer& r, const Transform& t, float alpha) override;

  private:
    const SpriteSequence& seq() const;
    int sheetFrame() const;  // 1-based frame of the sheet being shown
    const FrameSheet* currentSheet() const;
    void send(const char* phase);
    double timeNow(double runtimeNow) const;  // the clock's time, or the runtime's without a clock

    std::shared_ptr<const FrameSheet> sheet_;
    std::vector<SpriteSequence> sequences_;
    size_t current_ = 0;
    int frame_ = 1;
    bool playing_ = false;
    double startTime_ = 0;  // virtual time at which frame 1 of pass 1 began
    double pausedElapsed_ = 0;
    int pass_ = 0;
    std::weak_ptr<const Clock> clock_;
    PictureSlot slot_;
    DrawMemo memo_;
    // What the memo's draw was made from, besides what the renderer checks itself. The sheets are fixed, so
    // the same sheet and frame mean the same picture and the same part of it.
    struct DrawnAs {
        const FrameSheet* sheet = nullptr;
        int frame = 0;
        float anchorX = 0, anchorY = 0;
        bool operator==(const DrawnAs&) const = default;
    } drawnAs_;
};

}  // namespace platform
