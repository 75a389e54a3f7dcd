// An engine demo scene, shown until the game's own start-up takes its place.
#include "scripts/demo.h"

#include <cmath>

#include "platform/sprite.h"
#include "platform/text.h"

namespace scripts {

namespace {

using namespace platform;

class DemoScene : public Scene {
  public:
    void create(SceneEvent&) override {
        Runtime& rt = Runtime::current();
        Group* v = view().get();
        auto sky = make<Rect>(v, rt.contentWidth(), rt.contentHeight());
        sky->anchorX = sky->anchorY = 0;
        sky->setFillColor({0.36f, 0.62f, 0.93f});
        auto ground = make<Rect>(v, rt.contentWidth(), 180.f);
        ground->anchorX = 0;
        ground->anchorY = 1;
        ground->y = rt.contentHeight();
        ground->setFillColor({0.35f, 0.7f, 0.35f});
        for (int i = 0; i < 4; ++i) {
            auto cloud = make<Circle>(v, 50.f + 12 * i);
            cloud->x = 180.f + 300 * i;
            cloud->y = 120.f + 25 * (i % 2);
            cloud->setFillColor({1, 1, 1, 0.85f});
        }
        auto panel = make<Rect>(v, 620.f, 300.f);
        panel->x = rt.contentWidth() / 2;
        panel->y = rt.contentHeight() / 2;
        panel->setFillColor({0.1f, 0.12f, 0.3f, 0.85f});
        panel->paint.strokeWidth = 6;
        panel->setStrokeColor({1, 0.85f, 0.3f});
        auto title = make<Text>(v, "Gemfall", rt.resourcePath("fonts/DejaVuSans.ttf"), 72.f);
        title->x = panel->x;
        title->y = panel->y - 70;
        title->setFillColor({1, 0.9f, 0.4f});
        hint_ =
            make<Text>(v, "engine demo: tap or press a key", rt.resourcePath("fonts/DejaVuSans.ttf"), 30.f);
        hint_->x = panel->x;
        hint_->y = panel->y + 20;
        auto clip = make<Container>(v, 520.f, 60.f);
        clip->x = panel->x;
        clip->y = panel->y + 100;
        for (int i = 0; i < 12; ++i) {
            auto gem = make<Rect>(clip.get(), 40.f, 40.f);
            gem->x = -300.f + 60 * i;
            gem->rotation = 45;
            gem->setFillColor({0.2f + 0.06f * i, 0.9f - 0.05f * i, 0.6f});
        }
        auto line = make<Line>(v, Point{0, 0}, Point{200, -60});
        line->x = 100;
        line->y = 620;
        line->append({400, 0});
        line->strokeWidth = 8;
        line->setStrokeColor({1, 1, 0.6f});
        spinner_ = make<Rect>(v, 80.f, 80.f);
        spinner_->x = 1100;
        spinner_->y = 600;
        spinner_->setFillColor({0.9f, 0.3f, 0.5f});
        marker_ = make<Circle>(v, 18.f);
        marker_->setFillColor({1, 0.4f, 0.2f});
        marker_->isVisible = false;
        sky->addEventListener("touch", typed<TouchEvent>([this](TouchEvent& e) {
                                  marker_->isVisible = true;
                                  marker_->x = e.x;
                                  marker_->y = e.y;
                                  return true;
                              }));
    }

    void show(SceneEvent& e) override {
        if (e.phase != "did") return;
        Runtime& rt = Runtime::current();
        Tween spin;
        spin.rotation = 360;
        spin.time = 2000;
        spin.delta = true;
        spin.easing = easing::inOutQuad;
        spinTimer_ = rt.timers().performWithDelay(
            2000,
            [this](TimerEvent&) {
                Runtime::current().transitions().to(spinner_,
                                                    Tween{.rotation = 360.f, .time = 1800, .delta = true});
            },
            0, spinner_);
        rt.transitions().to(spinner_, spin);
        keyListener_ = rt.addEventListener("key", typed<KeyEvent>([this](KeyEvent& k) {
                                               if (k.phase == "down") hint_->setText("key: " + k.keyName);
                                               return false;
                                           }));
    }

    void hide(SceneEvent& e) override {
        if (e.phase != "will") return;
        spinTimer_.cancel();
        Runtime::current().removeEventListener(keyListener_);
    }

  private:
    std::shared_ptr<Text> hint_;
    std::shared_ptr<Rect> spinner_;
    std::shared_ptr<Circle> marker_;
    TimerHandle spinTimer_;
    ListenerId keyListener_ = 0;
};

}  // namespace

void registerDemo(Runtime& rt) {
    rt.scenes().registerScene("scripts.demo", [] { return std::make_unique<DemoScene>(); });
}

}  // namespace scripts
