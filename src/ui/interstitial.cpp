// The interstitial client: the request to our service, the picture kept ready, and the full-screen show.
#include "ui/interstitial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/display_helpers.h"
#include "common/key_controller.h"
#include "platform/button.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/picture_file.h"
#include "platform/runtime.h"
#include "ui/bitmap_text.h"
#include "ui/buttons.h"
#include "ui/house_ads.h"

namespace interstitial {

namespace {

using platform::Runtime;

// The interstitial on screen holds the keys, so that a remote can close it once its close button is there.
struct State : key_controller::Owner {
    std::shared_ptr<const service_client::ServiceClient> client;
    Listener listener;
    bool fetching = false;
    int generation = 0;  // a restart makes the answers of earlier requests stale
    // True from the picture's arrival until show() takes it, whether or not that show succeeds.
    bool ready = false;
    std::string link;
    double minSeconds = 0;
    Frequency frequency;
    std::optional<double> runStartedMs;  // the first set-up; a resume starts the client again, not the run
    std::optional<double> lastShownMs;
    // Counts each showAfterResult() call, also those with no picture ready; only a successful show
    // there sets it back to 0.
    int resultsSinceShown = 0;
    std::shared_ptr<platform::Group> view;
    // Null until the waiting time is over; close() takes its presence as leave to close.
    std::shared_ptr<platform::ImageButton> btnClose;
    // Where the close button will come: the seconds it still waits.
    std::shared_ptr<platform::Group> countdown;
    std::shared_ptr<bitmap_text::Text> countdownText;
    double shownAtMs = 0;
    bitmap_text::FontHandle font;

    bool onKeyAction(const key_controller::KeyAction& e) override {
        using key_controller::Action;
        // Early presses are harmless: close() does nothing before the button exists, and the key
        // still counts as used, so it goes no further.
        if (e.phase == key_controller::Phase::Ended &&
            (e.action() == Action::Select || e.action() == Action::Back))
            close();
        return true;
    }
    bool backPressed() override {
        close();
        return true;
    }
};

State& state() {
    return Runtime::current().state<State>();
}

// Callers change the state before they tell, because the listener runs inside this call and may
// ask isPrefetched() or isShowing().
void tell(std::map<std::string, std::string> fields) {
    fields["name"] = "interstitial";
    if (state().listener) state().listener(fields);
}

// Passes on only the answers of requests made since the last restart.
platform::HttpCallback current(void (*arrived)(const platform::HttpResponse&)) {
    // The number is copied when the request is made. A request of generation 0 answered after a
    // restart finds 1 and is dropped whole, so it cannot clear the `fetching` that now belongs to
    // the newer request.
    return [arrived, generation = state().generation](const platform::HttpResponse& r) {
        if (generation == state().generation) arrived(r);
    };
}

void pictureArrived(const platform::HttpResponse& r) {
    State& s = state();
    s.fetching = false;
    // With `fetching` cleared and `ready` still false, a later prefetch() can try again.
    if (r.isError) {
        tell({{"phase", "failed"}, {"error", r.error}});
        return;
    }
    s.ready = true;
    tell({{"phase", "prefetched"}});
}

// First of two steps: the answer, then its picture. `fetching` stays true in between, so that
// prefetch() starts no second request.
void answerArrived(const platform::HttpResponse& r) {
    State& s = state();
    const std::optional<Answer> answer = r.isError || r.status != 200 ? std::nullopt : parseAnswer(r.body);
    if (!answer) {
        s.fetching = false;
        tell({{"phase", "failed"}, {"status", std::to_string(r.status)}, {"error", r.error}});
        return;
    }
    // Kept straight in the state that show() reads: prefetch() asks for nothing while a picture
    // waits or shows, so these values still belong to that picture.
    s.link = answer->link;
    s.minSeconds = answer->minSeconds;
    s.frequency = answer->frequency;
    house_ads::downloadPicture(*s.client, answer->img, kPictureFile, current(pictureArrived));
}

// A number of the answer within [0, most]; what is absent, no number or not finite is `absent`.
double boundedNumber(const nlohmann::json& j, const char* key, double most, double absent) {
    if (!j.contains(key) || !j.at(key).is_number()) return absent;
    const double d = j.at(key).get<double>();
    // Must come before the clamp, which would turn infinity into `most` and let a NaN through.
    if (!std::isfinite(d)) return absent;
    // With `most` 86400, -5 becomes 0 and 90000 becomes 86400.
    return std::clamp(d, 0.0, most);
}

void updateCountdown() {
    State& s = state();
    // The text is gone once the close button has taken its place; a later tick then has nothing to
    // write.
    if (!s.countdownText) return;
    s.countdownText->setText(double(secondsToClose()));
}

void showCloseButton() {
    State& s = state();
    if (!s.view) return;
    Runtime& rt = Runtime::current();
    // The smaller ratio keeps the button's shape and fits both directions: at 1920 by 1080 k is
    // 1.5, and the button's centre lies 75 units from the top and right edges.
    const float k = std::min(rt.screenWidth() / 1280, rt.screenHeight() / 720);
    s.btnClose = buttons::newImageButton(
        *s.view,
        {.picture = kClosePicture, .width = 68, .height = 69, .x = rt.screenWidth() - 50 * k, .y = 50 * k},
        [](platform::ImageButton&, platform::TouchEvent& e, bool) {
            if (e.phase == "ended") close();
        });
    s.btnClose->scaleX = s.btnClose->scaleY = k;
    s.countdown = display_helpers::removeObject(s.countdown);
    s.countdownText.reset();
}

// A dark disc where the close button will come, with the seconds it still waits.
void showCountdown() {
    State& s = state();
    Runtime& rt = Runtime::current();
    const float k = std::min(rt.screenWidth() / 1280, rt.screenHeight() / 720);
    if (!s.font) s.font = bitmap_text::loadFont("bitfont/amameleta");
    s.countdown = platform::make<platform::Group>(s.view.get());
    s.countdown->x = rt.screenWidth() - 50 * k;
    s.countdown->y = 50 * k;
    s.countdown->scaleX = s.countdown->scaleY = k;
    auto disc = platform::make<platform::Circle>(s.countdown.get(), 30.f);
    disc->setFillColor({0.04f, 0.03f, 0.16f, 0.75f});
    disc->setOutlineColor({1, 0.82f, 0.35f, 1});
    disc->paint.outlineWidth = 3;
    s.countdownText = bitmap_text::newText("", s.font, {.size = 40, .align = "center"});
    s.countdown->insert(s.countdownText);
    // The text starts empty and the first tick comes only after 250 ms, so it is filled here.
    updateCountdown();
}

}  // namespace

void init(std::shared_ptr<const service_client::ServiceClient> client, Listener listener) {
    State& s = state();
    s.client = std::move(client);
    s.listener = std::move(listener);
    if (!s.runStartedMs) s.runStartedMs = Runtime::current().now();
    tell({{"phase", "init"}});
}

void prefetch() {
    State& s = state();
    if (s.fetching || s.ready || s.view || !s.client) return;
    // An id of 0 counts as no request made, which leaves the way open for the next call.
    s.fetching = s.client->fetchInterstitial(current(answerArrived)) != 0;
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
    // Cleared before the size is checked: a file that cannot be read is given up, and prefetch()
    // may fetch another instead of being held off by it.
    s.ready = false;
    if (!size) return false;
    const float W = rt.screenWidth(), H = rt.screenHeight();
    s.view = platform::make<platform::Group>(&rt.stage());
    auto dim = platform::make<platform::Rect>(s.view.get(), W, H);
    dim->x = W / 2;
    dim->y = H / 2;
    dim->setFillColor({0, 0, 0, 1});
    dim->addEventListener("touch", [](platform::Event&) { return true; });
    dim->addEventListener("tap", [](platform::Event&) { return true; });
    // The whole picture, as large as the screen allows, on black.
    const float k = std::min(W / float(size->width), H / float(size->height));
    // A 600 by 600 picture on a 1280 by 720 screen gets k = 1.2 and stands 720 by 720, with 280
    // units of black on either side.
    auto picture =
        platform::make<platform::Image>(s.view.get(), path->string(), size->width * k, size->height * k);
    picture->x = W / 2;
    picture->y = H / 2;
    // Opening the link leaves the interstitial up; only close() takes it down.
    picture->addEventListener("touch", platform::typed<platform::TouchEvent>([](platform::TouchEvent& e) {
                                  if (e.phase == "ended" && !state().link.empty())
                                      house_ads::openLink(state().link);
                                  return true;
                              }));
    // Set before the countdown is made, since secondsToClose() measures from it.
    s.shownAtMs = rt.now();
    if (s.minSeconds > 0) {
        showCountdown();
        rt.timers().every(
            250, [](platform::TimerEvent&) { updateCountdown(); }, 0, s.view);
    }
    rt.timers().after(
        s.minSeconds * 1000, [](platform::TimerEvent&) { showCloseButton(); }, s.view);
    key_controller::takeKeys(s, key_controller::Layer::Popup);
    tell({{"phase", "shown"}});
    return true;
}

void restart(std::shared_ptr<const service_client::ServiceClient> client) {
    State& s = state();
    // Raised before prefetch(), so that the new request carries the new number.
    ++s.generation;
    // The dropped answer will never clear this, and prefetch() would refuse for good. A picture
    // already waiting or showing is kept, and then nothing is fetched.
    s.fetching = false;
    init(std::move(client), s.listener);
    prefetch();
}

bool isShowing() {
    return state().view != nullptr;
}

bool canClose() {
    return state().btnClose != nullptr;
}

// 0 means nothing shows or the button is there; while waiting it is at least 1, even if the timer
// comes late. With 5 seconds to wait, 1.2 seconds in leave 3.8, shown as 4. The tiny subtraction
// keeps a rounding error just above 3 from showing as 4.
int secondsToClose() {
    State& s = state();
    if (!s.view || s.btnClose) return 0;
    const double left = s.minSeconds - (Runtime::current().now() - s.shownAtMs) / 1000;
    return std::max(1, int(std::ceil(left - 1e-9)));
}

bool showAfterResult() {
    State& s = state();
    // Counted before any refusal, so results that pass while no picture is ready also fill the
    // gap.
    ++s.resultsSinceShown;
    if (!s.ready) return false;
    const double now = Runtime::current().now();
    // The limits came with the waiting picture's answer, not with that of the one shown before.
    const Frequency& f = s.frequency;
    if (now - s.runStartedMs.value_or(0) < f.firstAfterSeconds * 1000) return false;
    // With a gap of 3, the first two results are refused and the third may show. This holds for
    // the run's first interstitial too, while the gap in seconds needs an earlier one.
    if (s.resultsSinceShown < f.gapResults) return false;
    if (s.lastShownMs && now - *s.lastShownMs < f.gapSeconds * 1000) return false;
    if (!show()) return false;
    // Noted only after show() succeeded, so a failed one costs neither the count nor the time gap.
    s.lastShownMs = now;
    s.resultsSinceShown = 0;
    return true;
}

std::optional<Answer> parseAnswer(std::string_view body) {
    const nlohmann::json j = platform::parseJson(body);
    // Only the picture's address is required; another field that is absent or of the wrong type
    // falls back to an empty link or 0, which sets no limit.
    if (!j.is_object() || !j.contains("img") || !j["img"].is_string()) return std::nullopt;
    Answer a;
    a.img = j["img"].get<std::string>();
    a.link = j.contains("link") && j["link"].is_string() ? j["link"].get<std::string>() : "";
    a.minSeconds = boundedNumber(j, "min_seconds", kMaxCloseSeconds, 0);
    constexpr double kDay = 86400;
    a.frequency.gapSeconds = boundedNumber(j, "gap_seconds", kDay, 0);
    // Bounded before the cast, so it fits an int; a fraction is cut off, 2.9 giving 2.
    a.frequency.gapResults = int(boundedNumber(j, "gap_results", 1000, 0));
    a.frequency.firstAfterSeconds = boundedNumber(j, "first_after_seconds", kDay, 0);
    return a;
}

void close() {
    State& s = state();
    if (!s.view || !s.btnClose) return;
    key_controller::releaseKeys(s);
    s.view->remove();
    // Both pointers go before prefetch(), which refuses while a view is held; a button left over
    // would let the next interstitial close at once.
    s.view.reset();
    s.btnClose.reset();
    // The picture is shown once: it need not wait in memory for the next, which comes in its own file.
    Runtime::current().forgetImage(Runtime::current()
                                       .files()
                                       .path(kPictureFile, platform::BaseDir::Documents)
                                       .value_or(std::filesystem::path())
                                       .string());
    tell({{"phase", "closed"}});
    prefetch();  // the next one, for the next result
}

}  // namespace interstitial

void LoadCacheAds() {
    interstitial::prefetch();
}

void ShowInterstitialAds() {
    // Starts a fetch when nothing is ready or under way.
    LoadCacheAds();
    // A refused show may have used up an unreadable picture, so this asks again; otherwise
    // prefetch() ignores the repeat. After a successful show, close() fetches the next.
    if (!interstitial::showAfterResult()) LoadCacheAds();
}
