// The shared backdrop behind every screen (sky layers, drifting clouds, a particle effect) and the
// start-up's calls that create it together with the pointer cursor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/particles.h"

namespace backdrop {

struct Cloud {
    std::shared_ptr<platform::DisplayObject> object;
    float speed = 0;  // units per frame, leftwards
};

// The backdrop group and its layers; the application owns the one of the run.
class Backdrop {
  public:
    Backdrop();  // needs the runtime and the application's scales; inserts itself behind everything
    ~Backdrop();
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    void run();   // starts the drift, one step a frame
    void stop();  // ends it
    bool isRunning() const { return drift_ != 0; }
    void setBackground(const std::string& imageFile);  // refills the bottom layer, e.g. "images/bg1.png"
    void setEmitter(const std::string& dataFile);      // replaces the particle effect, e.g. "data/efbg3.json"
    void drift();                                      // one frame of cloud movement

    std::shared_ptr<platform::Group> group;
    std::shared_ptr<platform::Image> bg1, bg2, bg3;
    std::shared_ptr<platform::Group> groupEmitter;
    std::shared_ptr<platform::Emitter> emitter;  // null when the last file could not be loaded
    std::vector<Cloud> cloud;

  private:
    platform::ListenerId drift_ = 0;
};

// The application's backdrop, or null before build().
Backdrop* get();

void build();                                  // the backdrop (invisible) and the cursor
std::vector<std::string> pictureFiles();       // the layers' pictures, absolute
void setEmitter(const std::string& dataFile);  // each of these does nothing before build()
void setBackground(const std::string& imageFile);
void run();
void stop();
void startCloudDrift();  // the same as run()
void setOpacity(float alpha);

}  // namespace backdrop
