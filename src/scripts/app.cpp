// The application: until the game's own start-up scene exists, the engine demo stands in for it.
#include "scripts/app.h"

#include "scripts/demo.h"

namespace app {

void startApplication(platform::Runtime& rt) {
    scripts::registerDemo(rt);
    rt.scenes().gotoScene("scripts.demo");
}

void setPlayPosition(int /*world*/, int /*level*/) {
    // The shared game state does not exist yet; the level play scene will read these fields from it.
}

}  // namespace app
