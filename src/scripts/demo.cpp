// An engine demo scene, shown until the game's own start-up takes its place.
#include "scripts/demo.h"

#include <cmath>

#include "libraries/libBmf.h"
#include "platform/button.h"
#include "platform/particles.h"
#include "platform/sprite.h"
#include "platform/text.h"

namespace scripts {

namespace {

using namespace platform;

// Builds a scene out of many kinds of display object and keeps it moving while it is on screen.
// create lays out the still parts once, beginning with the pictures and bitmap fonts from
// showAssets. show starts the timer, the spin and the key listener in its "did" phase, and hide
// ends the timer and the listener in its "will" phase, so the two must stay paired. The hint, the
// spinner and the marker are members because callbacks change them after create has returned.
// registerDemo makes the scene known under its name.
class DemoScene : public Scene {
  public:
    void create(SceneEvent&) override {
        Runtime& rt = Runtime::current();
        Group* v = view().get();
        // Goes first so that the full-size background is inserted before the panel, the texts and
        // the shapes.
        showAssets(*v);
        auto panel = make<Rect>(v, 520.f, 300.f);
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
        auto clip = make<Container>(v, 440.f, 60.f);
        clip->x = panel->x;
        clip->y = panel->y + 100;
        // The centres run from -300 to -300 + 60 * 11 = 360, a span of 660 against the container's
        // width of 440, so the row is too long to fit inside it.
        for (int i = 0; i < 12; ++i) {
            auto gem = make<Rect>(clip.get(), 40.f, 40.f);
            gem->x = -300.f + 60 * i;
            gem->rotation = 45;
            // Over the twelve squares red climbs from 0.2 to 0.86 and green drops from 0.9 to
            // 0.35, so both stay between 0 and 1. More squares would need smaller steps.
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
        // The handler doesn't look at the phase, so the marker appears with the first touch event
        // and follows the finger from then on.
        view()->addEventListener("touch", typed<TouchEvent>([this](TouchEvent& e) {
                                  marker_->isVisible = true;
                                  marker_->x = e.x;
                                  marker_->y = e.y;
                                  return true;
                              }));
    }

    void show(SceneEvent& e) override {
        // show is told about more than one phase. Acting on each would add a second listener and
        // timer, while the members remember only the last ones for hide.
        if (e.phase != "did") return;
        Runtime& rt = Runtime::current();
        Tween spin;
        spin.rotation = 360;
        spin.time = 2000;
        spin.delta = true;
        spin.easing = easing::inOutQuad;
        // The first turn takes 2000 ms, as long as the timer's period. The later ones take 1800
        // ms, which leaves the square at rest for 200 ms before the next.
        spinTimer_ = rt.timers().performWithDelay(
            2000,
            [this](TimerEvent&) {
                Runtime::current().transitions().to(spinner_,
                                                    Tween{.rotation = 360.f, .time = 1800, .delta = true});
            },
            0, spinner_);
        rt.transitions().to(spinner_, spin);
        // Returning false leaves the key unused, so other listeners can still have it. The id is
        // kept because the callback holds this and hide has to remove it.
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
    // The game's own pictures and bitmap fonts, so a screenshot of the demo shows how they come out.
    void showAssets(Group& v) {
        Runtime& rt = Runtime::current();
        auto bg = make<Image>(&v, rt.resourcePath("images/bg1.png"), rt.contentWidth(), rt.contentHeight());
        bg->anchorX = bg->anchorY = 0;
        auto sheet = std::make_shared<ImageSheet>(ImageSheet{rt.resourcePath("images/jewelry_sheet.png"), 70, 70, 6});
        // k chooses both the frame, counted from 1, and the place: x goes from 440 for frame 1 to
        // 840 for frame 6. The six sprites share one sheet.
        for (int k = 1; k <= 6; ++k) {
            auto gem = make<Sprite>(&v, sheet, std::vector<SpriteSequence>{{"all", 1, 6, {}, 0, 0}});
            gem->setFrame(k);
            gem->x = 360.f + 80 * k;
            gem->y = 560;
        }
        auto bomb = std::make_shared<ImageSheet>(ImageSheet{rt.resourcePath("images/jewelry_special_sheet.png"), 70, 70, 6});
        auto special = make<Sprite>(&v, bomb, std::vector<SpriteSequence>{{"special", 1, 6, {}, 400, 0}});
        special->x = 920;
        special->y = 560;
        special->play();
        const char* fonts[] = {"amameleta", "anyong", "pleasantly", "arial"};
        const char* samples[] = {"Score 012345", "0123456789", "LEVEL 12", "Press any key"};
        // fonts and samples are read with the same index, so a new font needs its own sample and a
        // higher bound here. The lines sit at y 250, 310, 370 and 430.
        for (int i = 0; i < 4; ++i) {
            auto font = libBmf::loadFont(std::string("bitfont/") + fonts[i]);
            libBmf::TextOptions o;
            o.size = 48;
            auto t = libBmf::newText(std::string_view(samples[i]), font, o);
            // newText takes no parent, unlike make, so the text has to be inserted by hand.
            v.insert(t);
            t->x = 200;
            t->y = 250.f + 60 * i;
        }
        auto play = make<ImageButton>(&v, ImageButtonOptions{"images/button/btn_play.png", "images/button/btn_play.png",
                                                             BaseDir::Resource, 160, 161});
        play->x = 1100;
        play->y = 360;
        // When the emitter can't be loaded the demo goes on without the sparkle.
        if (auto sparkle = Emitter::load("data/efbg5.json")) {
            v.insert(sparkle);
            sparkle->x = rt.contentWidth() / 2;
            sparkle->y = rt.contentHeight() / 2;
            sparkle->start();
        }
    }

    std::shared_ptr<Text> hint_;
    std::shared_ptr<Rect> spinner_;
    std::shared_ptr<Circle> marker_;
    TimerHandle spinTimer_;
    ListenerId keyListener_ = 0;
};

}  // namespace

void registerDemo(Runtime& rt) {
    // Registers a way to build the scene, not a scene: a DemoScene comes into being when the
    // lambda is called.
    rt.scenes().registerScene("scripts.demo", [] { return std::make_unique<DemoScene>(); });
}

}  // namespace scripts
