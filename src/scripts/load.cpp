// The start-up scene.
#include "scripts/load.h"

#include <memory>

#include "global.h"
#include "libraries/keyController.h"
#include "libraries/libAds.h"
#include "libraries/libAudio.h"
#include "libraries/libFunction.h"
#include "libraries/libKeyboard.h"
#include "platform/device.h"
#include "scripts/app.h"
#include "scripts/backdrop.h"
#include "scripts/class/Function.h"
#include "scripts/require.h"
#include "scripts/scene.h"

namespace scripts {

namespace {

using platform::Runtime;

class LoadScene : public GameScene {
  public:
    void show(platform::SceneEvent& e) override {
        if (e.phase != "did") return;
        // The steps wait half a second so the splash is on screen before the work starts.
        Runtime::current().timers().after(500, [](platform::TimerEvent&) { loadEverything(); });
    }

    void hide(platform::SceneEvent& e) override {
        if (e.phase == "will") {
            game::Global& g = game::global();
            g.timer = libFunction::removeArrayTimer(g.timer);
            Runtime::current().animations().cancel("tran1");
            app::removeSplash();
            int n = Runtime::current().device().random().integer(1, 15);
            backdrop::setEmitter("data/efbg" + std::to_string(n) + ".json");
            backdrop::startCloudDrift();
            backdrop::setOpacity(1);
        } else {
            game::Global& g = game::global();
            Function::playMusic(g.audio["menu"]);
            Runtime::current().scenes().discard(namefile());
        }
    }

    bool backPressed() override { return true; }

  private:
    static void loadEverything() {
        Runtime& rt = Runtime::current();
        app::loadSharedState();
        app::updateCorrectionFactors();
        loadGameModules();
        libAudio::loadGameSounds();
        Function::load_data_state();
        game::Global& g = game::global();
        KeyboardFactory::create({g.bmf.arial, 100, "select"});
        keyController::setupKey(g.key_controller);
        libAds::downloadAds(false);
        backdrop::build();
        g.timer.add(rt.timers().after(100, [](platform::TimerEvent&) { openFirstScreen(); }));
    }

    static void openFirstScreen() {
        game::Global& g = game::global();
        auto& scenes = Runtime::current().scenes();
        if (keyController::getStageSetup()) {
            scenes.open("scripts.menu");
        } else if (!g.setting.isGamepad) {
            keyController::setKeyDefault(g.key_controller);
            scenes.open("scripts.menu");
        } else {
            scenes.open("scripts.setupkey");
        }
    }
};

}  // namespace

void registerLoad(Runtime& rt) {
    rt.scenes().registerScene("scripts.load", [] { return std::make_unique<LoadScene>(); });
}

}  // namespace scripts
