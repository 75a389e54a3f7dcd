// House ads: the configuration request, the picture downloads, the show rules, the deck and the rotation,
// and the ad object with its placements, close button and effects.
#include "ui/house_ads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "common/display_helpers.h"
#include "common/key_controller.h"
#include "common/text_helpers.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/picture_file.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "ui/bitmap_text.h"
#include "ui/buttons.h"

namespace house_ads {

namespace {

using platform::Runtime;

const char* const kCloseFile = "closex.png";

struct Ad {
    std::string file;  // "ads1.png", ... in the documents directory
    std::string link;
};

struct Settings {
    int status = 0;
    int count = -1;
    std::string position;
};

bool isForced();
void closeByKey();

// An ad that can be closed holds the keys while it shows, above the dialog it covers: a key never reaches
// what the player cannot see. Select and back close it, as its close button does.
struct AdKeys : key_controller::Owner {
    bool onKeyAction(const key_controller::KeyAction& e) override {
        using key_controller::Action;
        if (e.phase == key_controller::Phase::Ended &&
            (e.action() == Action::Select || e.action() == Action::Back))
            closeByKey();
        return true;
    }
    bool backPressed() override {
        closeByKey();
        return true;
    }
};

// The module's state for one run; it lives as long as the runtime.
struct State {
    std::shared_ptr<const service_client::ServiceClient> client;
    std::optional<Settings> settings;
    bool hasCloseButton = false;
    float closeOffsetX = 0, closeOffsetY = 0;
    std::vector<Ad> list;
    std::vector<size_t> deck;  // indexes into list not shown yet in this cycle
    bool busy = false;
    bool configured = false;
    bool showWhenReady = false;
    int shown = 0;
    size_t downloaded = 0;
    platform::TimerHandle rotationTimer;
    std::weak_ptr<AdObject> objectAds;
    std::function<int64_t()> clock = [] { return int64_t(std::time(nullptr)); };
    platform::HttpRequestId networkCheckAds = 0, downloadImgClose = 0;
    std::vector<platform::HttpRequestId> downloadImgAds;
    // Made after the scene and overlay layers, so it stands above them; it is never raised, so that the
    // cursor and an interstitial, which come later, stay in front of it.
    std::shared_ptr<platform::Group> layer;
    // A picture is drawn one pixel to a unit of the logical screen, so that the publisher's art stays sharp.
    float referenceWidth = 1280, referenceHeight = 720;
    AdKeys keys;
    std::shared_ptr<platform::Group> notice;  // the word that a link could not be opened
    bitmap_text::FontHandle noticeFont;

    State() {
        Runtime& rt = Runtime::current();
        // An upright screen takes upright pictures.
        if (rt.screenHeight() > rt.screenWidth()) referenceWidth = 720, referenceHeight = 1280;
        layer = platform::make<platform::Group>(&rt.stage());
    }
};

State& state() {
    return Runtime::current().state<State>();
}

// The service writes numbers as numbers or as numeric texts; an infinite one or a NaN is no number.
std::optional<double> numberOf(const nlohmann::json& j, const char* key) {
    if (!j.contains(key)) return std::nullopt;
    const nlohmann::json& v = j.at(key);
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        char* end = nullptr;
        d = std::strtod(s.c_str(), &end);
        if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Rounded down, so that a count below zero stays "no limit"; numbers beyond what the settings hold stand
// at the nearest end: a huge count is still no limit in practice, a huge status still one that shows nothing.
int wholeOf(double d) {
    return int(std::clamp(std::floor(d), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

float placeOf(double d) {
    const double most = std::numeric_limits<float>::max();
    return float(std::clamp(d, -most, most));
}

std::optional<std::string> textOf(const nlohmann::json& j, const char* key) {
    if (j.contains(key) && j.at(key).is_string()) return j.at(key).get<std::string>();
    return std::nullopt;
}

std::string documentsPath(const std::string& name) {
    auto p = Runtime::current().files().path(name, platform::BaseDir::Documents);
    return p ? p->string() : std::string();
}

bool hasFile(const std::string& name) {
    return Runtime::current().files().exists(name, platform::BaseDir::Documents);
}

// The picture loads where it is drawn: on the renderer when there is one (which then holds it ready), else
// decoded once to be sure.
bool pictureLoads(const std::string& path) {
    if (platform::Renderer* r = Runtime::current().backend().renderer()) return r->picture(path) != nullptr;
    return platform::decodesWithin(path, platform::kDownloadedPicture);
}

void showNext(std::optional<double> rotationSeconds, std::optional<int> effect = std::nullopt);

void pictureArrived() {
    State& s = state();
    if (++s.downloaded < s.list.size()) return;
    if (!s.showWhenReady || !s.busy) return;
    s.busy = false;
    showAds();
}

void closeButtonArrived(const Config& config) {
    State& s = state();
    s.hasCloseButton = true;
    s.closeOffsetX = config.closeOffsetX;
    s.closeOffsetY = config.closeOffsetY;
    Settings settings;
    settings.status = config.status;
    settings.count = config.count;
    settings.position = config.position;
    s.settings = settings;
    if (settings.status == -9) s.showWhenReady = s.busy = true;
    s.list.clear();
    s.downloaded = 0;
    for (size_t n = 0; n < config.pictures.size(); ++n) {
        Ad ad{"ads" + std::to_string(n + 1) + ".png",
              n < config.links.size() ? config.links[n] : std::string()};
        s.list.push_back(ad);
        s.downloadImgAds.push_back(downloadPicture(*s.client, config.pictures[n], ad.file,
                                                   [](const platform::HttpResponse&) { pictureArrived(); }));
    }
}

void configArrived(const platform::HttpResponse& r) {
    if (r.isError || r.status != 200 || r.body.empty()) {
        std::fprintf(stderr, "no house ads: %s\n",
                     r.isError ? r.error.c_str() : std::to_string(r.status).c_str());
        return;
    }
    std::optional<Config> config = parseConfig(r.body);
    if (!config) {
        std::fprintf(stderr, "the house ads configuration is not a JSON object\n");
        return;
    }
    State& s = state();
    if (config->status == 0 || s.configured) return;
    s.configured = true;
    s.downloadImgClose =
        downloadPicture(*s.client, config->closeButton, kCloseFile,
                        [c = *config](const platform::HttpResponse&) { closeButtonArrived(c); });
}

// Where a placement puts the picture: -1 at the left or top edge, 0 in the middle, 1 at the right or bottom.
struct Placement {
    int column, row;
};

std::optional<Placement> placementOf(const std::string& name) {
    static const std::map<std::string, Placement> placements = {
        {"topleft", {-1, -1}},   {"topcenter", {0, -1}},   {"topright", {1, -1}},
        {"centerleft", {-1, 0}}, {"centercenter", {0, 0}}, {"centerright", {1, 0}},
        {"bottomleft", {-1, 1}}, {"bottomcenter", {0, 1}}, {"bottomright", {1, 1}}};
    auto it = placements.find(name);
    if (it == placements.end()) return std::nullopt;
    return it->second;
}

// The shared generator, started again from the wall clock's second.
platform::Random& reseeded() {
    platform::Random& random = Runtime::current().device().random();
    random.seed(uint32_t(clockSeconds()));
    return random;
}

bool drawHalf() {
    const int draw = reseeded().integer(1, 4);
    return draw == 1 || draw == 3;
}

int drawEffect() {
    return Runtime::current().device().random().integer(1, 2);
}

void showNext(std::optional<double> rotationSeconds, std::optional<int> effect) {
    State& s = state();
    if (s.busy || !s.settings || !s.hasCloseButton || s.list.empty()) return;
    if (s.settings->count >= 0 && s.shown >= s.settings->count) return;
    if (s.deck.empty())
        for (size_t i = 0; i < s.list.size(); ++i) s.deck.push_back(i);
    const size_t pick = size_t(reseeded().integer(1, int(s.deck.size())) - 1);
    const Ad& ad = s.list[s.deck[pick]];
    if (!hasFile(ad.file) || !hasFile(kCloseFile)) return;
    auto object = std::make_shared<AdObject>(documentsPath(ad.file), ad.link);
    if (!object->adPicture) return;  // a picture that does not load is neither shown nor touched
    s.layer->insert(object);
    s.objectAds = object;
    object->appear((effect ? *effect : drawEffect()) == 1 ? "fade" : "move");
    s.busy = true;
    // The next ad of a rotation keeps the place of the one before: what came above it stays above.
    if (!isForced() && !key_controller::holdsKeys(s.keys))
        key_controller::takeKeys(s.keys, key_controller::Layer::Popup);
    ++s.shown;
    if (s.list.size() < 2) return;
    s.deck.erase(s.deck.begin() + std::ptrdiff_t(pick));
    if (!rotationSeconds) return;
    const double seconds = *rotationSeconds;
    s.rotationTimer = Runtime::current().timers().after(
        seconds * 1000,
        [weak = std::weak_ptr<AdObject>(object), seconds](platform::TimerEvent&) {
            auto current = weak.lock();
            if (!current) return;
            const int next = drawEffect();
            current->hide({.effect = next, .callback = [seconds, next] { showNext(seconds, next); }});
        },
        object);
}

bool isForced() {
    const State& s = state();
    return s.settings && s.settings->status == -9;
}

void closeByKey() {
    auto object = state().objectAds.lock();
    if (object && object->isShown && !object->isMoving) object->hide();
}

// A short word at the foot of the screen, above everything, that fades away by itself.
void showNotice(const std::string& text) {
    State& s = state();
    Runtime& rt = Runtime::current();
    s.notice = display_helpers::removeObject(s.notice);
    if (!s.noticeFont) s.noticeFont = bitmap_text::loadFont("bitfont/arial");
    s.notice = platform::make<platform::Group>(&rt.stage());
    s.notice->x = rt.screenWidth() / 2;
    s.notice->y = rt.screenHeight() - 60;
    auto label = bitmap_text::newText(text, s.noticeFont, {.size = 60, .align = "center"});
    auto box = platform::make<platform::Rect>(s.notice.get(), label->screenBounds().width() + 56, 62.f);
    box->setFillColor({0.04f, 0.03f, 0.16f, 0.88f});
    box->setOutlineColor({1, 0.82f, 0.35f, 1});
    box->paint.outlineWidth = 3;
    s.notice->insert(label);
    s.notice->alpha = 0;
    display_helpers::flash(s.notice, 200, 2000, "", {});
}

}  // namespace

platform::HttpRequestId downloadPicture(const service_client::ServiceClient& client, const std::string& url,
                                        const std::string& name, platform::HttpCallback done) {
    Runtime::current().files().remove(name);
    const std::string path = documentsPath(name);
    const std::string arriving = path + ".part";
    return client.downloadPicture(
        url, arriving,
        [path, arriving, name, done = std::move(done)](const platform::HttpResponse& response) {
            platform::HttpResponse r = response;
            std::error_code ec;
            if (!r.isError && !platform::decodesWithin(arriving, platform::kDownloadedPicture)) {
                r.isError = true;
                r.error = "not a picture of at most a screen's size";
            }
            if (!r.isError) {
                std::filesystem::rename(arriving, path, ec);
                if (ec) r.isError = true, r.error = ec.message();
            }
            if (r.isError) {
                std::filesystem::remove(arriving, ec);
                std::fprintf(stderr, "ad picture %s not fetched: %s\n", name.c_str(), r.error.c_str());
            } else {
                r.file = path;
            }
            Runtime::current().forgetImage(path);
            if (done) done(r);
        });
}

void openLink(const std::string& url) {
    if (url.empty() || Runtime::current().device().openUrl(url)) return;
    std::fprintf(stderr, "link not opened: %s\n", url.c_str());
    showNotice(kLinkFailed);
}

std::optional<Config> parseConfig(std::string_view body) {
    const nlohmann::json j = platform::parseJson(body);
    if (!j.is_object()) return std::nullopt;
    Config c;
    c.status = wholeOf(numberOf(j, "statusads").value_or(0));
    // Without a number the service set no limit.
    c.count = wholeOf(numberOf(j, "count").value_or(-1));
    c.position = textOf(j, "vitri").value_or("");
    c.pictures = text_helpers::split(textOf(j, "img"), '~');
    c.links = text_helpers::split(textOf(j, "link"), '~');
    if (c.pictures.size() > kMaxAds) c.pictures.resize(kMaxAds);
    if (c.links.size() > kMaxAds) c.links.resize(kMaxAds);
    c.closeButton = textOf(j, "btnclose").value_or("");
    c.closeOffsetX = placeOf(numberOf(j, "oxclose").value_or(0));
    c.closeOffsetY = placeOf(numberOf(j, "oyclose").value_or(0));
    return c;
}

AdObject::AdObject(const std::string& picturePath, std::string adLink) : link(std::move(adLink)) {
    State& s = state();
    Runtime& rt = Runtime::current();
    const float W = rt.screenWidth(), H = rt.screenHeight();
    auto picture = platform::readPictureSize(picturePath);
    auto closeSize = platform::readPictureSize(documentsPath(kCloseFile));
    if (!picture || !closeSize || !pictureLoads(picturePath) || !pictureLoads(documentsPath(kCloseFile)))
        return;
    kx = W / s.referenceWidth;
    ky = H / s.referenceHeight;
    adPicture =
        platform::make<platform::Image>(this, picturePath, float(picture->width), float(picture->height));
    adPicture->scaleX = kx;
    adPicture->scaleY = ky;
    const float pw = picture->width * kx, ph = picture->height * ky;

    // An unknown placement stands at the top centre.
    const Placement at = placementOf(s.settings->position).value_or(Placement{0, -1});
    x = at.column < 0 ? pw / 2 : at.column > 0 ? W - pw / 2 : W / 2;
    y = at.row < 0 ? ph / 2 : at.row > 0 ? H - ph / 2 : H / 2;
    restX_ = x;
    restY_ = y;

    const display_helpers::AspectCorrection shape = display_helpers::aspectCorrection();
    closeScaleX = shape.rx * kx;
    closeScaleY = shape.ry * kx;
    const float bw = closeSize->width * closeScaleX, bh = closeSize->height * closeScaleY;
    const float inset = 10 * kx;
    float bx = pw / 2 - inset - bw / 2, by = -ph / 2 + inset + bh / 2;
    // A picture larger than the screen would put the button out of reach: pull it back inside.
    if (x + bx > W) bx -= (x + bx - W) + bw / 2 + inset;
    if (y + by < 0) by += -(y + by) + bh / 2 + inset;
    if (s.closeOffsetX != 0) bx = s.closeOffsetX;
    if (s.closeOffsetY != 0) by = s.closeOffsetY;
    btnClose = buttons::newImageButton(*this,
                                       {.picture = kCloseFile,
                                        .baseDir = platform::BaseDir::Documents,
                                        .width = float(closeSize->width),
                                        .height = float(closeSize->height),
                                        .x = bx,
                                        .y = by},
                                       [this](platform::ImageButton&, platform::TouchEvent& e, bool inside) {
                                           pressClose(e.phase, inside);
                                       });
    btnClose->scaleX = closeScaleX;
    btnClose->scaleY = closeScaleY;
    alpha = 0;

    adPicture->addEventListener("touch",
                                platform::typed<platform::TouchEvent>([this](platform::TouchEvent& e) {
                                    if (e.phase != "ended") return true;
                                    const std::string target = link;  // hide may remove this object
                                    hide();
                                    openLink(target);
                                    return true;
                                }));
}

void AdObject::pressClose(const std::string& phase, bool inside) {
    if (!isShown || isMoving) return;
    const bool pressed = (phase == "began" || phase == "moved") && inside;
    btnClose->scaleX = closeScaleX - (pressed ? kClosePressShrink : 0);
    btnClose->scaleY = closeScaleY - (pressed ? kClosePressShrink : 0);
    if (phase == "ended" && inside) hide();
}

platform::Point AdObject::offScreen(bool entering) const {
    Runtime& rt = Runtime::current();
    const auto at = placementOf(state().settings->position);
    const float pw = adPicture->imageWidth * kx, ph = adPicture->imageHeight * ky;
    if (!at) return {restX_, restY_};  // an unknown placement has no direction to slide in
    if (at->row != 0) return {restX_, at->row < 0 ? -ph : rt.screenHeight() + ph};
    if (at->column < 0) return {-pw, restY_};
    if (at->column > 0) return {rt.screenWidth() + pw, restY_};
    return {entering ? -pw : restX_ + pw, restY_};  // the centre comes from the left and leaves to the right
}

void AdObject::endEffect(bool appeared, const std::function<void()>& done) {
    if (!isMoving) return;  // completion and cancellation both land here; only the first counts
    isMoving = false;
    isShown = appeared;
    if (appeared) {
        adPicture->scaleX = kx;
        adPicture->scaleY = ky;
        btnClose->scaleX = closeScaleX;
        btnClose->scaleY = closeScaleY;
    }
    if (done) done();
}

void AdObject::appear(const std::string& how, std::function<void()> done) {
    effect = how;
    isMoving = true;
    platform::Tween t;
    t.time = kEffectMs;
    if (how == "fade") {
        alpha = 0;
        t.alpha = 1;
    } else {
        alpha = 1;
        const platform::Point from = offScreen(true);
        x = from.x;
        y = from.y;
        t.x = restX_;
        t.y = restY_;
    }
    auto end = [this, done = std::move(done)] { endEffect(true, done); };
    t.onComplete = end;
    t.onCancel = end;
    Runtime::current().animations().animate(shared_from_this(), t);
}

void AdObject::leave(const std::string& how, std::function<void()> done) {
    isMoving = true;
    platform::Tween t;
    t.time = kEffectMs;
    if (how == "fade") {
        t.alpha = 0;
    } else {
        alpha = 1;
        const platform::Point to = offScreen(false);
        t.x = to.x;
        t.y = to.y;
    }
    auto end = [this, done = std::move(done)] { endEffect(false, done); };
    t.onComplete = end;
    t.onCancel = end;
    Runtime::current().animations().animate(shared_from_this(), t);
}

void AdObject::finish(const std::function<void()>& callback) {
    State& s = state();
    s.busy = false;
    auto keep = shared_from_this();  // the callback may run after the group has gone
    remove();
    // Gone from the screen, its picture need not stay decoded: a rotation holds one picture at a time.
    Runtime::current().forgetImage(adPicture->path);
    if (callback) callback();
    if (!s.busy) key_controller::releaseKeys(s.keys);  // unless the callback showed the next ad
}

void AdObject::hide(HideOptions options) {
    State& s = state();
    if (isRemoved() || (s.settings && s.settings->status == -9)) return;
    s.rotationTimer.cancel();
    auto then = [this, callback = options.callback] { finish(callback); };
    if (options.immediately || (options.effect != 0 && options.effect != 1 && options.effect != 2)) {
        Runtime::current().animations().cancel(this);
        then();
        return;
    }
    const std::string how = options.effect == 1 ? "fade" : options.effect == 2 ? "move" : effect;
    Runtime::current().animations().cancel(this);
    leave(how, then);
}

void downloadAds(std::shared_ptr<const service_client::ServiceClient> client, bool showWhenReady) {
    if (!client) return;
    State& s = state();
    if (showWhenReady) s.showWhenReady = s.busy = true;
    s.client = std::move(client);
    s.networkCheckAds = s.client->fetchAdsConfig(configArrived);
}

void showAds(double rotationSeconds) {
    State& s = state();
    if (!s.settings) return;
    const int status = s.settings->status;
    if (status == 1 || status == -9 || ((status == 2 || status == 3) && drawHalf()))
        showNext(rotationSeconds);
}

void showAdsMenu(double rotationSeconds) {
    State& s = state();
    if (s.settings && s.settings->status == -9) showNext(rotationSeconds);
}

void hideAds(HideOptions options) {
    State& s = state();
    s.rotationTimer.cancel();
    if (!s.busy) return;
    auto object = s.objectAds.lock();
    if (!object || object->isRemoved()) {
        s.busy = false;  // a forced show still waiting for its pictures starts no more by itself
        return;
    }
    // The forced ad stays, and so does its effect: cut short, it would stand half faded for good.
    if (isForced()) return;
    Runtime::current().animations().cancel(object.get());
    object->hide(std::move(options));
}

std::shared_ptr<AdObject> objectAds() {
    auto object = state().objectAds.lock();
    return object && !object->isRemoved() ? object : nullptr;
}

int64_t clockSeconds() {
    return state().clock();
}

void setClock(std::function<int64_t()> clock) {
    state().clock = std::move(clock);
}

int shownCount() {
    return state().shown;
}

bool isBusy() {
    return state().busy;
}

}  // namespace house_ads
