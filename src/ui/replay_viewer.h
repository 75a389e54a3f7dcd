// The replay viewer: what stands over the play screen while a kept play is watched. The "REPLAY" mark, the
// back, pause and speed buttons with their keys, and at the end a panel with the recorded outcome beside
// the replayed one and whether they agree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/key_controller.h"
#include "game/replay.h"
#include "platform/button.h"
#include "platform/display.h"
#include "ui/bitmap_text.h"
#include "ui/dialogs.h"

namespace game {
class Application;
}

namespace replay_viewer {

// Runtime frames for each frame of real time (Runtime::setSpeed), in the order the speed button cycles
// through them.
inline constexpr std::array<int, 3> kSpeeds{1, 2, 4};

// What the viewer asks of the play it stands over; the speed it sets on the runtime itself.
struct Controls {
    std::function<void(bool)> setFrozen;  // the viewer's pause: the play stops stepping
    std::function<void()> leave;          // back, or the end panel's OK
};

// The end panel: a row for the score, the result (stars or game over) and the jewels, one column for the
// recording and one for the replay, and the verdict below. OK (or either back) leaves the viewer.
class EndPanel : public dialogs::Dialog {
  public:
    // Shows the two outcomes; they agree when every field does, the final board included. A recording
    // without an outcome shows dashes in its column and never agrees.
    void show(const replay::Recording& recorded, const replay::Outcome& replayed);
    // A run of plays watched one after another: the score row sets the score listed for the run beside the
    // replayed total, the jewels row the sums, and the result is the last play's. They agree when every
    // play played out as recorded and the replayed total is the listed score.
    void showRun(int64_t listedScore, const std::vector<std::shared_ptr<const replay::Recording>>& recorded,
                 const std::vector<replay::Outcome>& replayed);
    bool backPressed() override;
    bool isMatch() const { return match_; }

    std::shared_ptr<bitmap_text::Text> verdict;
    // [0] the recording's column, [1] the replay's: score, result and jewels.
    std::array<std::shared_ptr<bitmap_text::Text>, 2> scoreText, resultText, jewelsText;
    std::array<std::shared_ptr<platform::Image>, 2> starsPicture;
    std::shared_ptr<platform::ImageButton> btnOk;

  private:
    friend std::shared_ptr<EndPanel> newEndPanel(game::Application&, platform::Group*, std::function<void()>);
    void onAction(const std::string& name) override;
    void fillColumn(size_t column, const replay::Outcome* outcome, int world, int level);
    void present(bool match);
    std::function<void()> onOk_;
    bool match_ = false;
};

class Viewer : public platform::Group, public key_controller::Owner {
  public:
    ~Viewer() override;

    int speed() const { return kSpeeds[speedIndex_]; }
    bool isFrozen() const { return frozen_; }
    bool isClosed() const { return closed_; }

    // The speed button: 1x, 2x, 4x and round again.
    void cycleSpeed();
    // The keys' speed: one step faster or slower, held at 1x and 4x.
    void stepSpeed(int direction);
    void togglePause();
    // The play ended: the buttons go and the end panel compares the outcomes.
    void showEnd(const replay::Recording& recorded, const replay::Outcome& replayed);
    // The last play of a run ended: the same, with the run's totals (EndPanel::showRun).
    void showRunEnd(int64_t listedScore,
                    const std::vector<std::shared_ptr<const replay::Recording>>& recorded,
                    const std::vector<replay::Outcome>& replayed);
    // The app went to the background: the play freezes and runs at 1x when it comes back.
    void suspend();
    // Speed back to 1x, the play unfrozen, the keys given back. Whatever way the viewer goes, this runs
    // once; later calls do nothing. A viewer destroyed unclosed (its scene went) still sets 1x.
    void close();

    bool onKeyAction(const key_controller::KeyAction& e) override;
    bool backPressed() override;
    std::string keyOwnerName() const override { return "ReplayViewer"; }

    std::shared_ptr<platform::Group> mark;
    std::shared_ptr<bitmap_text::Text> markLabel;
    std::shared_ptr<bitmap_text::Text> pausedLabel;  // over the board while the replay stands still
    std::shared_ptr<platform::ImageButton> btnBack, btnPause, btnResume;
    std::array<std::shared_ptr<platform::ImageButton>, 3> btnSpeed;  // one per speed; the current one shows
    // Under each button, the key that does the same.
    std::shared_ptr<bitmap_text::Text> backKeyLabel, pauseKeyLabel, speedKeyLabel;
    std::shared_ptr<EndPanel> endPanel;

  private:
    friend std::shared_ptr<Viewer> open(game::Application&, platform::Group*, platform::Group*, Controls);
    void setSpeedIndex(size_t index);
    void endAtNormalSpeed();
    void applySpeed();
    void setFrozen(bool frozen);
    void refreshButtons();
    void onButton(platform::ImageButton& b, const std::string& phase, bool inside);
    void act(const std::string& name);
    // A key's press look on the button it stands for.
    void pressLook(platform::ImageButton& b, bool pressed);
    platform::ImageButton& speedButton() { return *btnSpeed[speedIndex_]; }

    Controls controls_;
    size_t speedIndex_ = 0;
    bool frozen_ = false;
    bool closed_ = false;
    bool backDown_ = false;  // a back release leaves only after a press the viewer saw
    game::Application* app_ = nullptr;
};

// Opens the viewer: its mark, buttons and hint in `playArea` (the play's 1280 x 720 units, kept in
// proportion with the board), its end panel in `screen` (centred on the window, like every dialog). It
// holds the keys above the play until it closes.
std::shared_ptr<Viewer> open(game::Application& app, platform::Group* playArea, platform::Group* screen,
                             Controls controls);

}  // namespace replay_viewer
