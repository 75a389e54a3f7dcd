// The interstitial client: the request to our service, the picture kept ready, and the full-screen show.
#include "libraries/interstitial.h"

#include <algorithm>
#include <cstdio>

#include "libraries/keyController.h"
#include "libraries/run_state.h"
#include "platform/button.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/picture_file.h"

namespace interstitial {

namespace {

using platform::Runtime;

// The interstitial on screen holds the keys, so that a remote can close it once its close button is there.
struct State : keyController::Owner {
    std::string serviceUrl, appId, signature;
    Listener listener;
    // Stays true across both requests, the JSON answer and then the picture download, so that
    // prefetch() cannot start a second chain.
    bool fetching = false;
    int generation = 0;  // a restart makes the answers of earlier requests stale
    // The picture is on disk and not yet shown; show() uses it up.
    bool ready = false;
    std::string link;
    double minSeconds = 0;
    // Non-null exactly while the interstitial is on screen; prefetch() and show() both refuse to
    // run then.
    std::shared_ptr<platform::Group> view;
    // Null until the least time has passed, which is what makes close() do nothing before then.
    std::shared_ptr<platform::ImageButton> btnClose;

    // Uses up every key, so nothing beneath reacts while the picture is up. Acting on "ended"
    // closes on the release, and close() itself ignores a release that comes too early.
    bool onKeyAction(const keyController::KeyAction& e) override {
        if (e.phase == "ended" && (e.action() == "select" || e.action() == "back")) close();
        return true;
    }
    bool backPressed() override {
        close();
        return true;
    }
};

State& state() {
    return libFunction::runState<State>();
}

// Takes the fields by value so that it can add the name; without a listener the event is dropped.
void tell(std::map<std::string, std::string> fields) {
    fields["name"] = "interstitial";
    if (state().listener) state().listener(fields);
}

// Passes on only the answers of requests made since the last restart.
platform::HttpCallback current(void (*arrived)(const platform::HttpResponse&)) {
    // The generation is copied when the request is made. A request from generation 0 answered
    // after one restart finds 1 and is dropped without touching the state.
    return [arrived, generation = state().generation](const platform::HttpResponse& r) {
        if (generation == state().generation) arrived(r);
    };
}

void pictureArrived(const platform::HttpResponse& r) {
    State& s = state();
    s.fetching = false;
    // Each interstitial is saved under the same file name, so an image remembered for that path
    // would be the previous one.
    Runtime::current().forgetImage(r.file.string());
    if (r.isError) {
        tell({{"phase", "failed"}, {"error", r.error}});
        return;
    }
    s.ready = true;
    tell({{"phase", "prefetched"}});
}

// First half of a fetch: reads the JSON and starts the picture download. Only failure clears
// `fetching` here; on success pictureArrived() does it.
void answerArrived(const platform::HttpResponse& r) {
    State& s = state();
    // A failed request becomes a null value, so the one check below covers transport errors, other
    // statuses and bodies without a text "img".
    nlohmann::json j = r.isError || r.status != 200 ? nlohmann::json() : platform::parseJson(r.body);
    if (!j.is_object() || !j.contains("img") || !j["img"].is_string()) {
        s.fetching = false;
        tell({{"phase", "failed"}, {"status", std::to_string(r.status)}, {"error", r.error}});
        return;
    }
    // Both members are optional. A missing or mistyped link becomes "", which makes a touch on the
    // picture open nothing, and a missing time becomes 0.
    s.link = j.contains("link") && j["link"].is_string() ? j["link"].get<std::string>() : "";
    s.minSeconds =
        j.contains("min_seconds") && j["min_seconds"].is_number() ? j["min_seconds"].get<double>() : 0;
    Runtime& rt = Runtime::current();
    platform::HttpOptions o;
    o.pictureOnly = true;
    o.maxBodyBytes = 4 * 1024 * 1024;
    rt.files().remove(kPictureFile);
    auto target = rt.files().path(kPictureFile, platform::BaseDir::Documents);
    rt.http().download(j["img"].get<std::string>(), target ? *target : std::filesystem::path(),
                       current(pictureArrived), o);
}

void showCloseButton() {
    State& s = state();
    if (!s.view) return;
    Runtime& rt = Runtime::current();
    platform::ImageButtonOptions o;
    o.defaultFile = kClosePicture;
    o.width = 68;
    o.height = 69;
    o.onEvent = [](platform::TouchEvent& e, platform::ImageButton&) {
        if (e.phase == "ended") close();
    };
    s.btnClose = std::make_shared<platform::ImageButton>(std::move(o));
    // Scales from a 1280x720 layout by the tighter side. On 2560x1440 k is 2, so the button is
    // drawn 136x138 with its centre at (2460, 100).
    const float k = std::min(rt.screenWidth() / 1280, rt.screenHeight() / 720);
    s.btnClose->scaleX = s.btnClose->scaleY = k;
    s.btnClose->x = rt.screenWidth() - 50 * k;
    s.btnClose->y = 50 * k;
    s.view->insert(s.btnClose);
}

}  // namespace

void init(const std::string& serviceUrl, const std::string& appId, const std::string& signature,
          Listener listener) {
    State& s = state();
    s.serviceUrl = serviceUrl;
    s.appId = appId;
    s.signature = signature;
    s.listener = std::move(listener);
    tell({{"phase", "init"}});
}

void prefetch() {
    State& s = state();
    // An empty appId means init() has not supplied one, so there is nothing to ask the service
    // for.
    if (s.fetching || s.ready || s.view || s.appId.empty()) return;
    s.fetching = true;
    Runtime::current().http().get(
        s.serviceUrl + "/api/getphone/interstitial.php?appid=" + s.appId + "&signature=" + s.signature,
        current(answerArrived));
}

bool isPrefetched() {
    return state().ready;
}

bool show() {
    State& s = state();
    if (!s.ready || s.view) return false;
    Runtime& rt = Runtime::current();
    const auto path = rt.files().path(kPictureFile, platform::BaseDir::Documents);
    const auto size = path ? platform::readPictureSize(*path) : std::nullopt;
    // Cleared before the size check, so an unreadable picture is given up and the next prefetch()
    // can replace it.
    s.ready = false;
    if (!size) return false;
    const float W = rt.screenWidth(), H = rt.screenHeight();
    s.view = platform::make<platform::Group>(&rt.stage());
    auto dim = platform::make<platform::Rect>(s.view.get(), W, H);
    dim->x = W / 2;
    dim->y = H / 2;
    dim->setFillColor({0, 0, 0, 1});
    // Touches and taps beside the picture end here instead of reaching what lies beneath.
    dim->addEventListener("touch", [](platform::Event&) { return true; });
    dim->addEventListener("tap", [](platform::Event&) { return true; });
    // The whole picture, as large as the screen allows, on black.
    const float k = std::min(W / float(size->width), H / float(size->height));
    // An 800x600 picture on a 1280x720 screen gets k = min(1.6, 1.2) = 1.2 and is drawn 960x720,
    // leaving black at the sides.
    auto picture =
        platform::make<platform::Image>(s.view.get(), path->string(), size->width * k, size->height * k);
    picture->x = W / 2;
    picture->y = H / 2;
    picture->addEventListener("touch", platform::typed<platform::TouchEvent>([](platform::TouchEvent& e) {
                                  if (e.phase == "ended" && !state().link.empty())
                                      Runtime::current().device().openUrl(state().link);
                                  return true;
                              }));
    rt.timers().after(
        s.minSeconds * 1000, [](platform::TimerEvent&) { showCloseButton(); }, s.view);
    // The Popup layer makes Global::isShowPopup() true while the picture is up; pausesPlay() is
    // not overridden, so this owner does not pause play.
    keyController::takeKeys(s, keyController::Layer::Popup);
    tell({{"phase", "shown"}});
    return true;
}

void restart(const std::string& appId, const std::string& signature) {
    State& s = state();
    ++s.generation;
    // The answer that would have cleared this is now stale and will be dropped; left true, it
    // would block prefetch() for good. A ready picture is kept.
    s.fetching = false;
    init(s.serviceUrl, appId, signature, s.listener);
    prefetch();
}

bool isShowing() {
    return state().view != nullptr;
}

bool canClose() {
    return state().btnClose != nullptr;
}

// Does nothing until the close button exists, so keys, the back key and other callers all wait out
// the least time.
void close() {
    State& s = state();
    if (!s.view || !s.btnClose) return;
    keyController::releaseKeys(s);
    s.view->remove();
    // The view must be gone before prefetch() below, which returns early while one is set.
    s.view.reset();
    s.btnClose.reset();
    tell({{"phase", "closed"}});
    prefetch();  // the next one, for the next result
}

}  // namespace interstitial

void LoadCacheAds() {
    interstitial::prefetch();
}

// Shows only a picture that is already ready. Otherwise it leaves the fetch to serve a later call,
// since pictureArrived() marks the picture ready without showing it.
void ShowInterstitialAds() {
    LoadCacheAds();
    if (interstitial::isPrefetched())
        interstitial::show();
    else
        LoadCacheAds();
}
