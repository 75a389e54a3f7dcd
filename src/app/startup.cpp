// The entry module.
#include "app/startup.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "app/application.h"
#include "ui/interstitial.h"
#include "common/sound_channels.h"
#include "common/display_helpers.h"
#include "platform/device.h"
#include "platform/diagnostics.h"
#include "platform/render.h"
#include "platform/text.h"
#include "ui/backdrop.h"
#include "screens/level_select.h"
#include "app/sounds.h"
#include "screens/credits.h"
#include "screens/leaderboard.h"
#include "screens/loading.h"
#include "screens/menu.h"
#include "screens/play_screen.h"
#include "screens/screen.h"
#include "screens/key_setup.h"

namespace startup {

namespace {

using platform::Runtime;

constexpr const char* kSplashFile = "Default-Landscape@2x.png";

// What the entry module keeps for the run; owned by the runtime.
struct EntryState {
    std::shared_ptr<platform::Image> splashPicture;
    std::shared_ptr<game::Application> application;
};

EntryState& entry() {
    return Runtime::current().state<EntryState>();
}

// The music follows the platform's suspend and resume; a paused level keeps its music paused until the
// player resumes it.
void followSuspension(const std::string& type) {
    if (!game::applicationOrNull()) return;
    if (type == "applicationSuspend") sound_channels::pauseAudio(sound_channels::channel::music);
    if (type == "applicationResume" && !key_controller::isPlayPaused())
        sound_channels::resumeAudio(sound_channels::channel::music);
}

// The listener only keeps a record, for whoever looks into the ads: nothing the network reports changes
// the game.
void logInterstitialEvent(const std::map<std::string, std::string>& fields) {
    if (!platform::diagnosticsOn()) return;
    std::string line = "interstitial event:";
    for (const auto& [key, value] : fields) line += " " + key + "=" + value;
    platform::diagnostic("%s", line.c_str());
}

void startInterstitials() {
    interstitial::init(game::application().service, logInterstitialEvent);
    LoadCacheAds();
}

bool routeApplicationEvent(platform::SystemEvent& e) {
    screens::GameScene* scene = screens::GameScene::current();
    std::optional<bool> result;
    if (scene && e.type == "applicationExit") result = scene->exitGame();
    // Nobody watches a window that is minimised or behind another one: a level waits for the player.
    if (scene && (e.type == "applicationSuspend" || e.type == "focusLost")) result = scene->pauseGame();
    if (scene && e.type == "applicationResume") result = scene->resumeGame();
    followSuspension(e.type);
    if (e.type == "applicationResume" && game::applicationOrNull())
        interstitial::restart(game::application().service);
    return result.value_or(false);
}

// Resident memory in KB, from the kernel's account of this process.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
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
    auto update = [mem, tex](platform::TimerEvent&) {
        Runtime& r = Runtime::current();
        mem->setText("MemUsage:  " + std::to_string(residentKb()));
        size_t bytes = r.backend().renderer() ? r.backend().renderer()->textureMemory() : 0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "TexMem:       %g", static_cast<double>(bytes) / 1000000.0);
        tex->setText(buf);
        mem->moveToTop();
        tex->moveToTop();
    };
    platform::TimerEvent first;
    update(first);
    rt.timers().every(kReadoutPeriodMs, update, 0, mem);
}

}  // namespace

void startApplication(Runtime& rt) {
    // Every screen of the game, one line each.
    screens::registerScreen<screens::LoadingScene>(rt);
    screens::registerScreen<screens::MenuScene>(rt);
    screens::registerScreen<screens::LevelSelectScene>(rt);
    screens::registerScreen<screens::KeySetupScene>(rt);
    screens::registerScreen<screens::PlayScene>(rt);
    screens::registerScreen<screens::LeaderboardScene>(rt);
    screens::registerScreen<screens::CreditsScene>(rt);
    platform::Device& device = rt.device();
    device.setStatusBarHidden(true);
    device.setIdleTimer(false);
    device.setMultitouch(true);
    EntryState& s = entry();
    s.splashPicture = platform::make<platform::Image>(&rt.stage(), rt.resourcePath(kSplashFile),
                                                      rt.screenWidth(), rt.screenHeight());
    s.splashPicture->x = rt.screenWidth() / 2;
    s.splashPicture->y = rt.screenHeight() / 2;
    // The backdrop shows from the first screen on: its pictures decode while the splash is up.
    if (platform::Renderer* r = rt.backend().renderer()) r->preload(backdrop::pictureFiles());
    if (device.isSimulator()) showMemoryReadout(rt);
    listenToThePlatform(rt);
    rt.timers().after(
        800, [](platform::TimerEvent&) { Runtime::current().scenes().open(screens::LoadingScene::kName); });
}

std::vector<std::string> picturesBeforeTheWindow(const std::filesystem::path& resourceDir) {
    return {(resourceDir / kSplashFile).string()};
}

game::Application& makeApplication() {
    EntryState& s = entry();
    if (!s.application) {
        s.application = std::make_shared<game::Application>();
        startInterstitials();
    }
    return *s.application;
}

void listenToThePlatform(Runtime& rt) {
    rt.addEventListener("system", platform::typed<platform::SystemEvent>(routeApplicationEvent));
    rt.addEventListener("resize", [](platform::Event&) {
        if (game::applicationOrNull()) updateCorrectionFactors();
        return false;
    });
}

void updateCorrectionFactors() {
    game::Application& a = game::application();
    display_helpers::AspectCorrection s = display_helpers::aspectCorrection();
    const float kx = s.rx / a.widthCorrection, ky = s.ry / a.heightCorrection;
    a.widthCorrection = s.rx;
    a.heightCorrection = s.ry;
    a.shapeCorrection = s.d;
    if (kx == 1 && ky == 1) return;
    std::erase_if(a.fittedArt, [](const auto& art) { return !platform::isInTree(art); });
    for (const auto& weak : a.fittedArt) {
        auto art = weak.lock();
        art->scaleX *= kx;
        art->scaleY *= ky;
    }
    a.cursor.followCorrectionFactors();
}

void fitToScreen(platform::DisplayObject& art, float scale) {
    game::Application& a = game::application();
    art.scaleX = scale * a.widthCorrection;
    art.scaleY = scale * a.heightCorrection;
    // Pop-ups come and go all through a level: forget the ones that left before the list grows long.
    if (a.fittedArt.size() >= 256)
        std::erase_if(a.fittedArt, [](const auto& art) { return !platform::isInTree(art); });
    a.fittedArt.push_back(art.weak_from_this());
}

void removeSplash() {
    EntryState& s = entry();
    if (s.splashPicture) s.splashPicture->remove();
    s.splashPicture.reset();
}

}  // namespace startup
