// The leaderboard "leaderboard": today's, this week's and the all-time list of the publisher's
// service side by side, paged by arrows, swipes and keys, each list kept in a file for offline visits. A
// row whose plays the service keeps has a watch button that plays the listed game again.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/scene_names.h"
#include "app/service_client.h"
#include "ui/bitmap_text.h"
#include "platform/button.h"
#include "platform/display.h"
#include "platform/http.h"
#include "platform/list_view.h"
#include "ui/pager.h"
#include "ui/focus.h"
#include "screens/screen.h"

namespace dialogs {
class MessageDialog;
}

namespace leaderboard {

// Fills a list row with its picture frame, star and texts (rank, shortened name, score, date, shortened
// location), each kept inside its part of the row; missing fields show as empty texts. The player's own
// row is marked. A watchable row's texts leave room for its watch button at (kWatchX, kWatchY).
void drawRow(platform::Group& row, const service_client::Row& fields, bool isPlayer = false,
             bool watchable = false);
inline constexpr float kWatchSize = 64, kWatchX = 506, kWatchY = 70;

// The tab's list on the service and its cache file, for tab 1 (today) to 3 (all time).
struct Tab {
    const char* titleKey;
    service_client::ScoreList list;
    const char* cacheFile;
};
inline constexpr std::array<Tab, 3> kTabs{{
    {"txt_today", service_client::ScoreList::Today, "score1.sys"},
    {"txt_thisweek", service_client::ScoreList::ThisWeek, "score2.sys"},
    {"txt_alltime", service_client::ScoreList::AllTime, "score3.sys"},
}};

// Where the leaderboard stood as the player went to watch a row: each list as it came, the tab, each
// board's scroll and the row the keys were on. Opened with it, the screen comes back as it was without
// asking the service again.
struct Place {
    struct List {
        bool shown = false;
        std::string body;     // the list's text, as the service sent it or the cache held it
        std::string savedAt;  // from the cache: when it was fetched
        float scroll = 0;
        int watchFocus = -1;
    };
    int tab = 1;
    std::array<List, kTabs.size()> lists;
};

}  // namespace leaderboard

namespace screens {

class LeaderboardScene : public GameScene {
  public:
    static constexpr const char* kName = scene_names::kLeaderboard;
    static constexpr float kBoardWidth = 580, kBoardHeight = 390;
    static constexpr float kRowHeight = 140;
    static constexpr float kKeyScrollStep = 20;
    static constexpr double kKeyHoldMs = 250;  // a key held this long scrolls on; a tap moves one row
    static constexpr double kKeyWalkMs = 150;  // held on the rows with plays, a step this often
    static constexpr float kWheelStep = 70;    // per notch of a mouse wheel
    static constexpr double kFadeMs = 400;
    // The "offline" line: beside the page dots, its right edge at the boards' box.
    static constexpr float kSavedRight = 300, kSavedY = 255;
    static constexpr float kNameWidth = 230, kNameLineWidth = 300;
    static constexpr float kLocationWidth = 160, kLocationLineWidth = 220;
    static constexpr float kHandOverSideways = 30, kHandOverUpDown = 20;
    static constexpr float kThumbTravel = 391 - (72 - 15);  // the track less the thumb's overhang

    bool backPressed() override;
    bool onKeyAction(const key_controller::KeyAction& e) override;
    void keysTaken() override;

    // One tab's board: its "Loading..." text and, once its list came, the list and its rows.
    struct Board {
        std::shared_ptr<platform::Group> group;  // in the strip, at its tab's place
        std::shared_ptr<platform::Rect> area;
        std::shared_ptr<bitmap_text::Text> loading;
        std::shared_ptr<platform::ListView> listView;
        std::vector<service_client::Row> rows;
        std::vector<std::string> playsIds;    // per row: the id of its plays, "" when there are none
        std::string body;                     // the list's text, for coming back to the screen
        int playerRow = -1;                   // the first row under the player's name, if any
        int watchFocus = -1;                  // the row whose watch button the keys are on, if any
        std::string savedAt;                  // when the list came from the cache: the time it was fetched
        platform::HttpRequestId request = 0;  // while pending
    };

    std::shared_ptr<platform::Rect> touchSurface;
    std::shared_ptr<platform::Group> panel;
    std::shared_ptr<platform::Image> frame;
    std::shared_ptr<platform::ImageButton> btnClose, btnLeft, btnRight;
    std::shared_ptr<platform::Group> scrollBar;
    std::shared_ptr<platform::Image> scrollTrack, scrollThumb;
    std::vector<std::shared_ptr<bitmap_text::Text>> tabTitles;
    std::unique_ptr<pager::Pager> boardPager;  // the strip of boards, its dots and the swipe
    std::array<Board, leaderboard::kTabs.size()> board;
    std::shared_ptr<dialogs::MessageDialog> messageDialog;
    std::shared_ptr<bitmap_text::Text> savedNote;  // the current tab's list is an old one, and from when
    // Over the boards while a row's plays download.
    std::shared_ptr<platform::Rect> watchShade;
    std::shared_ptr<bitmap_text::Text> watchLoading;
    // What every tab's list is asked for with, fixed when the screen is built.
    service_client::ListQuery listQuery;

    int currentTab() const { return boardPager ? boardPager->pos : 1; }
    bool isFetchingPlays() const { return playsRequest_ != 0; }
    // Downloads the row's plays and watches them in the play screen; a failure shows a notice.
    void watch(int tab, int row);
    // The watch button of a drawn row, or null.
    std::shared_ptr<platform::DisplayObject> watchButton(int tab, int row) const;
    float thumbRestY() const { return -kThumbTravel / 2 + 7; }

  private:
    void onCreate(platform::SceneEvent& e) override;
    void onShown(platform::SceneEvent& e) override;
    void onHiding() override;
    void onDestroy() override;

    std::shared_ptr<platform::ImageButton> makeButton(const std::string& name, const std::string& file,
                                                      float w, float h, float x, float y);
    void press(platform::ImageButton& button, const std::string& phase, bool inside);
    void changeTab(int direction);
    void showTitle();
    void onListLeft(int tab);

    void fetch(int tab);
    void answered(int tab, const service_client::ListAnswer& answer);
    bool showCache(int tab);
    void notify(const char* textKey);
    void showList(int tab, const std::string& body);
    bool watchable(int tab, int row) const;
    // The keys' walk over the rows with a watch button; false when there is none further that way.
    bool stepWatchFocus(int direction);
    void showWatchFocus(bool slide);
    void watchFetched(const service_client::PlaysAnswer& answer, int64_t listedScore);
    leaderboard::Place place() const;
    void restore(const leaderboard::Place& place);
    void scrollHome(int tab);
    bool handsSwipeOver(const platform::TouchEvent& e);
    void startKeyScroll(float step);
    void startKeyWalk(int direction);
    void scrollByWheel(float notches);
    void updateScrollBar();

    focus::KeyFocus keyFocus_;  // Close alone
    platform::ListenerId frameListener_ = 0, wheelListener_ = 0;
    std::optional<float> lastPosition_;  // the content position the scroll bar saw last, any tab's
    bool leaving_ = false;
    platform::HttpRequestId playsRequest_ = 0;
    std::optional<float> focusShownAt_;  // the list position where the keys last showed the row's button
    std::shared_ptr<const service_client::ServiceClient> client_;  // the lists' requests go through it
};

}  // namespace screens
