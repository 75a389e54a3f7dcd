// The entry module.
#include "scripts/app.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "global.h"
#include "platform/device.h"
#include "platform/render.h"
#include "platform/text.h"
#include "scripts/backdrop.h"
#include "scripts/choicelevel.h"
#include "scripts/load.h"
#include "scripts/menu.h"
#include "scripts/playgame.h"
#include "scripts/scene.h"
#include "scripts/setupkey.h"

namespace app {

namespace {

using platform::Runtime;

// What the entry module keeps for the run; owned by the runtime.
struct EntryState {
    // Null before startApplication makes it and again once removeSplash has run.
    std::shared_ptr<platform::Image> bgSplashScreen;
    // Empty until loadSharedState; code that can run earlier has to ask currentOrNull first.
    std::shared_ptr<game::Application> application;
};

// The static pointer is weak and the runtime holds the state, so the state ends with its runtime.
// A call made under a later runtime finds the pointer expired and builds a fresh state for that
// one.
EntryState& entry() {
    static std::weak_ptr<EntryState> current;
    auto s = current.lock();
    if (!s) {
        s = std::make_shared<EntryState>();
        current = s;
        Runtime::current().own(s);
    }
    return *s;
}

// Gives null both when no scene is current and when the current one is of another type, so callers
// test the result.
scripts::GameScene* currentGameScene() {
    return dynamic_cast<scripts::GameScene*>(Runtime::current().scenes().current());
}

// The back key never leaves the game by itself: a screen that owns the keys decides, otherwise it is eaten.
bool routeBackKey(platform::KeyEvent& k) {
    // Releases and other keys return false and stay available to other handlers.
    if (k.phase != "down" || (k.keyName != "back" && k.keyName != "deleteBack")) return false;
    scripts::GameScene* scene = currentGameScene();
    // The order of the tests matters: global() is reached only once the application exists, which
    // is not so while the start-up scene is still waiting. While isShowScene is false, as during
    // the opening of the play scene, the press is swallowed below.
    if (scene && game::Application::currentOrNull() && game::global().isShowScene)
        return scene->backPressed();
    return true;
}

bool routeApplicationEvent(platform::SystemEvent& e) {
    scripts::GameScene* scene = currentGameScene();
    if (!scene) return false;
    std::optional<bool> result;
    if (e.type == "applicationExit") result = scene->exitGame();
    if (e.type == "applicationSuspend") result = scene->pauseGame();
    if (e.type == "applicationResume") result = scene->resumeGame();
    // An event of another type, or a hook without an answer, leaves the result empty and counts as
    // not handled.
    return result.value_or(false);
}

// Resident memory in KB, from the kernel's account of this process.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    // The first two numbers in statm are the total and the resident size, both in pages. At 4 KB a
    // page, 25000 resident pages give 100000. An unreadable file gives 0.
    if (!(statm >> pages >> resident)) return 0;
    return resident * 4;
}

// A few times a second is plenty for a person to read; text is drawn anew only when a number changed.
constexpr double kReadoutPeriodMs = 250;

void showMemoryReadout(Runtime& rt) {
    std::string font = rt.resourcePath("fonts/DejaVuSans.ttf");
    auto mem = platform::make<platform::Text>(&rt.stage(), "", font, 30.f);
    auto tex = platform::make<platform::Text>(&rt.stage(), "", font, 30.f);
    for (auto& t : {mem, tex}) {
        t->anchorX = 0;
        t->x = 10;
        t->setFillColor({1, 0, 0, 1});
    }
    mem->y = 15;
    tex->y = 45;
    // Captures the two texts by value, so the timer's copy stays valid after this function
    // returns.
    auto update = [mem, tex](platform::TimerEvent&) {
        Runtime& r = Runtime::current();
        mem->setText("MemUsage:  " + std::to_string(residentKb()));
        // Without a renderer the readout shows 0 instead of dereferencing null.
        size_t bytes = r.backend().renderer() ? r.backend().renderer()->textureMemory() : 0;
        char buf[64];
        // Decimal megabytes: 52500000 bytes print as 52.5.
        std::snprintf(buf, sizeof buf, "TexMem:       %g", static_cast<double>(bytes) / 1000000.0);
        tex->setText(buf);
        // Scenes opened later add objects to the stage, so both lines are raised again on every
        // update.
        mem->moveToTop();
        tex->moveToTop();
    };
    platform::TimerEvent first;
    // One direct call fills the texts at once; otherwise they would stay blank for the first 250
    // ms.
    update(first);
    rt.timers().every(kReadoutPeriodMs, update, 0, mem);
}

}  // namespace

void startApplication(Runtime& rt) {
    // Scenes are opened by name, so the registrations come before the timer below that opens the
    // first one.
    scripts::registerLoad(rt);
    scripts::registerMenu(rt);
    scripts::registerChoicelevel(rt);
    scripts::registerSetupkey(rt);
    scripts::registerPlaygame(rt);
    platform::Device& device = rt.device();
    device.setStatusBarHidden(true);
    device.setIdleTimer(false);
    device.setMultitouch(true);
    EntryState& s = entry();
    s.bgSplashScreen = platform::make<platform::Image>(
        &rt.stage(), rt.resourcePath("Default-Landscape@2x.png"), rt.screenWidth(), rt.screenHeight());
    s.bgSplashScreen->x = rt.screenWidth() / 2;
    s.bgSplashScreen->y = rt.screenHeight() / 2;
    // The backdrop shows from the first screen on: its pictures decode while the splash is up.
    if (platform::Renderer* r = rt.backend().renderer()) r->preload(backdrop::pictureFiles());
    if (device.isSimulator()) showMemoryReadout(rt);
    rt.addEventListener("key", platform::typed<platform::KeyEvent>(routeBackKey));
    rt.addEventListener("system", platform::typed<platform::SystemEvent>(routeApplicationEvent));
    rt.timers().after(800, [](platform::TimerEvent&) { Runtime::current().scenes().open("scripts.load"); });
}

void loadSharedState() {
    EntryState& s = entry();
    // A repeated call keeps the existing application; replacing it would throw away the state of
    // the running game.
    if (!s.application) s.application = std::make_shared<game::Application>();
}

void removeSplash() {
    EntryState& s = entry();
    if (s.bgSplashScreen) s.bgSplashScreen->remove();
    // Dropping the pointer lets the image be freed and makes a second call do nothing.
    s.bgSplashScreen.reset();
}

void setPlayPosition(int world, int level) {
    // Before the shared state exists the call is ignored. Afterwards levelData::startPosition
    // prefers these values to the saved progress: world 2, level 9 gives page (9 + 7) / 8 = 2.
    if (!game::Application::currentOrNull()) return;
    game::global().World = world;
    game::global().Level = level;
}

}  // namespace app
