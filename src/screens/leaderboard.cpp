// The leaderboard screen.
#include "screens/leaderboard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "app/application.h"
#include "common/text_helpers.h"
#include "game/level_catalogue.h"
#include "game/play_request.h"
#include "ui/buttons.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/utf8.h"
#include "app/startup.h"
#include "ui/dialogs.h"
#include "app/sounds.h"
#include "app/language.h"
#include "screens/menu.h"

namespace {

using platform::Runtime;

const char* const kScrollTimer = "scroll";
// Names hold at most 20 bytes; a longer field only costs layout time before it is shortened anyway.
constexpr size_t kMaxFieldCharacters = 64;
// A text too wide for its place is drawn smaller, down to this share of its size, before it is cut.
constexpr float kSmallestFit = 0.6f;
// The player's own row: its texts in gold.
constexpr platform::Color kPlayerGold{1.f, 0.82f, 0.35f, 1.f};

std::shared_ptr<platform::Image> picture(platform::Group* parent, const char* file, float w, float h) {
    return platform::make<platform::Image>(parent, Runtime::current().resourcePath(file), w, h);
}

// The local time a file was last written, as "30 Dec 2026, 21:05"; empty when it cannot be read.
std::string writtenAt(const std::filesystem::path& file) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(file, ec);
    if (ec) return "";
    // Moved onto the system clock by the two clocks' readings of now, as not every library has clock_cast.
    const auto onSystemClock =
        std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                               written - std::filesystem::file_time_type::clock::now());
    const std::time_t t = std::chrono::system_clock::to_time_t(onSystemClock);
    std::tm local{};
    char text[32];
    if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%d %b %Y, %H:%M", &local) == 0)
        return "";
    return text;
}

// The name the player last sent a score under.
std::string playerName(const nlohmann::json& data) {
    auto it = data.find("Username");
    return it != data.end() && it->is_string() ? text_helpers::trim(it->get<std::string>()) : "";
}

void playClick(const char* name) {
    sounds::playSound(name, sound_channels::channel::click, true);
}

// A row text: amameleta with the rows' spacing, its left, centre or right edge at (x, y).
std::shared_ptr<bitmap_text::Text> rowText(platform::Group& row, const std::string& text, float size,
                                      const char* align, float x, float y) {
    auto t = bitmap_text::newText(platform::utf8Shorten(text, kMaxFieldCharacters, ""),
                                  game::application().fonts.amameleta,
                                  {.size = size, .base = 0, .space = 15, .align = align});
    t->anchorX = std::string_view(align) == "left" ? 0.f : std::string_view(align) == "right" ? 1.f : 0.5f;
    t->x = x;
    t->y = y;
    row.insert(t);
    return t;
}

constexpr std::string_view kDots = "...";

// Cuts the text after the letters that fit on the first line of `width`, with dots, then widens the line
// so that the shortened text stays on one.
void shorten(bitmap_text::Text& t, float width, float lineWidth) {
    t.setParagraphWidth(width);
    const auto& lines = t.lines();
    if (lines.size() > 1 && lines[0].lastLetterIndex)
        t.setText(platform::utf8Shorten(t.text(), size_t(std::max(0, *lines[0].lastLetterIndex)), kDots));
    t.setParagraphWidth(lineWidth);
}

// Keeps a text within `width`: first drawn smaller, then, if even that is too wide, cut with dots.
void fit(bitmap_text::Text& t, float width) {
    const float wide = t.localBounds().width();
    if (wide <= width) return;
    t.setSize(t.size() * std::max(kSmallestFit, width / wide));
    if (t.localBounds().width() <= width) return;
    // A text that shorten() has cut already ends in its dots: cut what stands before them, so that the
    // row shows the field's beginning with one set of dots, never dots cut into dots.
    std::string whole = t.text();
    const bool alreadyCut = whole.ends_with(kDots);
    if (alreadyCut) whole.resize(whole.size() - kDots.size());
    const size_t letters = platform::utf8Length(whole);
    auto cut = [&](size_t kept) {
        std::string text = platform::utf8Shorten(whole, kept);
        if (alreadyCut && kept >= letters) text += kDots;
        return text;
    };
    size_t lo = 0, hi = letters;  // the most letters kept that fit lies in [lo, hi)
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        t.setText(cut(mid));
        (t.localBounds().width() <= width ? lo : hi) = mid;
    }
    t.setText(cut(lo));
}

}  // namespace

namespace leaderboard {

void drawRow(platform::Group& row, const service_client::Row& fields, bool isPlayer, bool watchable) {
    using S = screens::LeaderboardScene;
    auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    auto fill = platform::make<platform::Rect>(&row, S::kBoardWidth, S::kRowHeight);
    fill->anchorX = fill->anchorY = 0;
    fill->setFillColor({1, 1, 1, 0.01f});
    auto back = picture(&row, "images/frameplayer.png", 525, 126);
    back->x = S::kBoardWidth / 2;
    back->y = S::kRowHeight / 2;
    auto star = picture(&row, "images/star.png", 93, 97);
    star->x = 90;
    star->y = 70;
    // Each text has its own part of the row: the rank the star; on each line the number or the date first,
    // as far as it goes whole, and the name or the location the rest.
    const float textLeft = star->x + 93.f / 2 + 10, gap = 12;
    const float textRight = watchable ? kWatchX - kWatchSize / 2 - gap : S::kBoardWidth - 40;
    const float line = textRight - textLeft;
    fit(*rowText(row, field(1), 42, "center", 86, 70), 80);
    auto name = rowText(row, field(0), 42, "left", textLeft, S::kRowHeight * 0.4f);
    auto score = rowText(row, field(2), 42, "right", textRight, S::kRowHeight * 0.4f);
    fit(*score, line / 2);
    shorten(*name, S::kNameWidth, S::kNameLineWidth);
    fit(*name, std::min(S::kNameLineWidth, line - score->localBounds().width() - gap));
    auto date = rowText(row, field(3), 23, "left", textLeft, S::kRowHeight * 0.75f);
    auto location = rowText(row, field(4), 23, "right", textRight, S::kRowHeight * 0.75f);
    fit(*date, line / 2);
    shorten(*location, S::kLocationWidth, S::kLocationLineWidth);
    fit(*location, std::min(S::kLocationLineWidth, line - date->localBounds().width() - gap));
    if (isPlayer)
        for (auto* t : {name.get(), score.get(), date.get(), location.get()})
            t->setFillColor(kPlayerGold.r, kPlayerGold.g, kPlayerGold.b);
}

}  // namespace leaderboard

namespace screens {

std::shared_ptr<platform::ImageButton> LeaderboardScene::makeButton(const std::string& name,
                                                                    const std::string& file, float w, float h,
                                                                    float x, float y) {
    return buttons::newImageButton(*panel,
                                   {.picture = file, .width = w, .height = h, .x = x, .y = y, .name = name},
                                   [this](platform::ImageButton& b, platform::TouchEvent& e, bool inside) {
                                       press(b, e.phase, inside);
                                   });
}

void LeaderboardScene::onCreate(platform::SceneEvent& e) {
    game::Application& a = app();
    platform::Group* v = view().get();

    client_ = a.service;
    listQuery = {.oldScore = a.scores.lastSent(), .time = int64_t(std::time(nullptr))};

    // Behind everything: a swipe may start anywhere on the screen that no list or button takes.
    touchSurface = buttons::newTouchSurface(v, a.screenWidth, a.screenHeight);
    touchSurface->x = a.screenWidth / 2;
    touchSurface->y = a.screenHeight / 2;

    panel = platform::make<platform::Group>(v);
    panel->x = a.screenWidth / 2;
    panel->y = a.screenHeight / 2;
    startup::fitToScreen(*panel);
    frame = picture(panel.get(), "images/frameleader.png", 825, 576);
    btnClose = makeButton("close", "images/button/btn_close.png", 68, 69, 375, -237);
    btnLeft = makeButton("left", "images/button/btn_left.png", 116, 118, -400, -20);
    btnRight = makeButton("right", "images/button/btn_right.png", 116, 118, 400, -20);

    scrollBar = platform::make<platform::Group>(panel.get());
    scrollBar->x = 300;
    scrollBar->y = 25;
    scrollTrack = picture(scrollBar.get(), "images/scroll1.png", 19, 391);
    scrollThumb = picture(scrollBar.get(), "images/scroll2.png", 27, 72);
    scrollThumb->y = thumbRestY();

    for (const leaderboard::Tab& tab : leaderboard::kTabs) {
        auto title = bitmap_text::newText(language::get(tab.titleKey), a.fonts.pleasantly,
                                          {.size = 60, .base = -4, .space = 15, .align = "center"});
        title->y = -235;
        panel->insert(title);
        tabTitles.push_back(title);
    }

    pager::Pager::Options pager;
    pager.width = kBoardWidth;
    pager.height = kBoardHeight;
    pager.pages = int(leaderboard::kTabs.size());
    pager.navY = 255;
    pager.dotWidth = 21;
    pager.dotHeight = 22;
    pager.dotGap = 31;
    pager.tag = animationTag();
    pager.surface = touchSurface;
    pager.navParent = panel.get();
    boardPager = std::make_unique<pager::Pager>(*panel, pager);
    boardPager->container->x = -20;
    boardPager->container->y = 30;
    boardPager->onTurn = [this] { showTitle(); };
    boardPager->onLanded = [this](int left) { onListLeft(left); };
    for (size_t i = 0; i < board.size(); ++i) {
        Board& b = board[i];
        b.group = platform::make<platform::Group>(boardPager->strip.get());
        b.group->x = kBoardWidth * float(i);
        b.area = platform::make<platform::Rect>(b.group.get(), kBoardWidth, kBoardHeight);
        b.area->isVisible = false;
        b.loading = bitmap_text::newText(language::get("txt_loading"), a.fonts.amameleta,
                                         {.size = 35, .align = "center"});
        b.group->insert(b.loading);
    }
    savedNote =
        bitmap_text::newText("", a.fonts.amameleta, {.size = 20, .base = 0, .space = 15, .align = "right"});
    savedNote->anchorX = 1;
    savedNote->x = kSavedRight;
    savedNote->y = kSavedY;
    savedNote->setFillColor(0.75f, 0.8f, 1.f);
    panel->insert(savedNote);
    showTitle();

    // Dims the boards and takes their touches while a row's plays come.
    watchShade = platform::make<platform::Rect>(panel.get(), kBoardWidth, kBoardHeight);
    watchShade->x = boardPager->container->x;
    watchShade->y = boardPager->container->y;
    watchShade->setFillColor({0, 0, 0, 0.75f});
    watchShade->addEventListener("touch", [](platform::Event&) { return true; });
    watchLoading = bitmap_text::newText(language::get("txt_loading"), a.fonts.amameleta,
                                        {.size = 48, .align = "center"});
    watchLoading->x = watchShade->x;
    watchLoading->y = watchShade->y;
    panel->insert(watchLoading);
    watchShade->isVisible = watchLoading->isVisible = false;

    messageDialog = dialogs::newMessage(a, v, "", "", 1);

    keyFocus_.buttons = {btnClose};
    keyFocus_.onPress = [this](int, const std::string& phase) { press(*btnClose, phase, true); };

    if (const auto* back = std::any_cast<leaderboard::Place>(&e.params)) {
        restore(*back);
        return;
    }
    for (int tab = 1; tab <= int(board.size()); ++tab) fetch(tab);
}

leaderboard::Place LeaderboardScene::place() const {
    leaderboard::Place p;
    p.tab = currentTab();
    for (size_t i = 0; i < board.size(); ++i) {
        const Board& b = board[i];
        if (!b.listView) continue;
        p.lists[i] = {.shown = true,
                      .body = b.body,
                      .savedAt = b.savedAt,
                      .scroll = b.listView->getContentPosition(),
                      .watchFocus = b.watchFocus};
    }
    return p;
}

// The lists as they were shown, each where it was scrolled to; a list that had not come yet is asked for.
void LeaderboardScene::restore(const leaderboard::Place& p) {
    boardPager->placeAt(std::clamp(p.tab, 1, int(board.size())));
    for (int tab = 1; tab <= int(board.size()); ++tab) {
        const leaderboard::Place::List& list = p.lists[size_t(tab - 1)];
        if (!list.shown || !service_client::isScoreList(list.body)) {
            fetch(tab);
            continue;
        }
        Board& b = board[size_t(tab - 1)];
        b.loading->setText("");
        b.loading->isVisible = false;
        b.savedAt = list.savedAt;
        showList(tab, list.body);
        b.listView->scrollToY(list.scroll);
        b.listView->alpha = 1;
        if (watchable(tab, list.watchFocus)) b.watchFocus = list.watchFocus;
    }
    showTitle();
}

void LeaderboardScene::onShown(platform::SceneEvent&) {
    boardPager->attach();
    frameListener_ = Runtime::current().addEventListener(
        "frame",
        [this](platform::Event&) {
            updateScrollBar();
            // The list moved under the keys' choice (a finger, the wheel): the arrow no longer points at it.
            const Board& b = board[size_t(currentTab() - 1)];
            if (focusShownAt_ && b.listView && b.listView->getContentPosition() != *focusShownAt_) {
                focusShownAt_.reset();
                app().cursor.hide();
            }
            return false;
        },
        view());
    wheelListener_ = Runtime::current().addEventListener(
        "wheel",
        [this](platform::Event& e) {
            if (!key_controller::isDialogShown() && !key_controller::isOverlayShown())
                scrollByWheel(static_cast<platform::WheelEvent&>(e).dy);
            return false;
        },
        view());
    keyFocus_.attach();
    // Back from watching: the arrow where the keys left it.
    if (board[size_t(currentTab() - 1)].watchFocus >= 0) showWatchFocus(false);
}

void LeaderboardScene::onHiding() {
    leaving_ = true;
    if (playsRequest_) client_->cancel(std::exchange(playsRequest_, 0));
    for (Board& b : board) {
        if (b.request) client_->cancel(b.request);
        b.request = 0;
    }
    if (boardPager) boardPager->detach();
    Runtime::current().removeEventListener(frameListener_);
    Runtime::current().removeEventListener(wheelListener_);
    keyFocus_.detach();
}

void LeaderboardScene::onDestroy() {
    if (messageDialog) messageDialog->destroy();
}

// ---- Lists

void LeaderboardScene::fetch(int tab) {
    board[size_t(tab - 1)].request =
        client_->fetchList(leaderboard::kTabs[size_t(tab - 1)].list, listQuery,
                           guarded([this, tab](const service_client::ListAnswer& a) { answered(tab, a); }));
}

void LeaderboardScene::answered(int tab, const service_client::ListAnswer& answer) {
    using service_client::Outcome;
    Board& b = board[size_t(tab - 1)];
    b.request = 0;
    if (leaving_) return;
    b.loading->setText("");
    b.loading->isVisible = false;
    if (answer.outcome == Outcome::NetworkError || answer.outcome == Outcome::ServerError) {
        // Offline the last list is enough; without one the player learns why the board is blank.
        if (!showCache(tab))
            notify(answer.outcome == Outcome::NetworkError ? "network_error" : "server_error");
    } else if (answer.outcome == Outcome::Ok) {
        // Without the file the list is still shown this time.
        Runtime::current().files().save(leaderboard::kTabs[size_t(tab - 1)].cacheFile, answer.body);
        b.savedAt.clear();
        showList(tab, answer.body);
    } else {
        // A page of some proxy or a broken answer: the cache stays as it was, the player hears of it.
        showCache(tab);
        notify("list_error");
    }
    showTitle();
}

// The tab's cached list, marked with the time it was fetched; false when there is none that reads well.
bool LeaderboardScene::showCache(int tab) {
    platform::Files& files = Runtime::current().files();
    const char* cacheFile = leaderboard::kTabs[size_t(tab - 1)].cacheFile;
    if (!files.exists(cacheFile, platform::BaseDir::Documents)) return false;
    const std::string text = files.read(cacheFile, platform::BaseDir::Documents).value_or("");
    if (!service_client::isScoreList(text)) return false;
    board[size_t(tab - 1)].savedAt = writtenAt(files.documentsDir() / cacheFile);
    showList(tab, text);
    return true;
}

// Several failing tabs each set the text again and show the one dialog again.
void LeaderboardScene::notify(const char* textKey) {
    messageDialog->setMessage(language::get("txt_notice"), language::get(textKey));
    messageDialog->show();
}

void LeaderboardScene::showList(int tab, const std::string& body) {
    Board& b = board[size_t(tab - 1)];
    b.body = body;
    b.rows = service_client::scoreRows(body);
    b.playsIds = service_client::playsIds(body);
    b.watchFocus = -1;
    b.playerRow = -1;
    if (const std::string name = playerName(app().gameData); !name.empty()) {
        auto mine = std::find_if(b.rows.begin(), b.rows.end(),
                                 [&](const service_client::Row& r) { return r.at(0) == name; });
        if (mine != b.rows.end()) b.playerRow = int(mine - b.rows.begin());
    }
    platform::ListViewOptions o;
    o.width = kBoardWidth;
    o.height = kBoardHeight;
    o.rowHeight = kRowHeight;
    o.rowCount = int(b.rows.size());
    o.onRowRender = [this, tab](platform::Group& row, int index) {
        const Board& b = board[size_t(tab - 1)];
        const bool canWatch = watchable(tab, index);
        leaderboard::drawRow(row, b.rows.at(size_t(index)), index == b.playerRow, canWatch);
        if (!canWatch) return;
        buttons::newImageButton(
            row,
            {.picture = "images/button/btn_watch.png",
             .width = leaderboard::kWatchSize,
             .height = leaderboard::kWatchSize,
             .x = leaderboard::kWatchX,
             .y = leaderboard::kWatchY,
             .name = "watch"},
            [this, tab, index](platform::ImageButton& button, platform::TouchEvent& e, bool inside) {
                const auto step = buttons::press(button, buttons::PressLook::at(button), e.phase, inside);
                if (step == buttons::PressStep::Began) app().cursor.hide();
                if (step != buttons::PressStep::Released) return;
                playClick("click");
                board[size_t(tab - 1)].watchFocus = index;
                watch(tab, index);
            });
    };
    o.handsTouchOver = [this](const platform::TouchEvent& e) { return handsSwipeOver(e); };
    b.listView = platform::make<platform::ListView>(b.group.get(), std::move(o));
    b.listView->alpha = 0;
    scrollHome(tab);
    platform::Tween fade;
    fade.alpha = 1;
    fade.time = kFadeMs;
    fade.tag = animationTag();
    Runtime::current().animations().animate(b.listView, fade);
}

// ---- Paging and scrolling

void LeaderboardScene::showTitle() {
    for (size_t i = 0; i < tabTitles.size(); ++i) tabTitles[i]->isVisible = int(i) + 1 == currentTab();
    const std::string& savedAt = board[size_t(currentTab() - 1)].savedAt;
    savedNote->setText(savedAt.empty() ? "" : language::get("txt_saved_list", {savedAt}));
}

// A list rests at its top, or with the player's row in the middle of the box when it has one.
void LeaderboardScene::scrollHome(int tab) {
    const Board& b = board[size_t(tab - 1)];
    if (!b.listView) return;
    const float y =
        b.playerRow < 0 ? 0 : -(float(b.playerRow) * kRowHeight - (kBoardHeight - kRowHeight) / 2);
    b.listView->scrollToY(std::min(0.f, y));
}

void LeaderboardScene::changeTab(int direction) {
    boardPager->turn(direction);
    focusShownAt_.reset();
    app().cursor.hide();
}

void LeaderboardScene::onListLeft(int tab) {
    scrollHome(tab);
    scrollThumb->y = thumbRestY();
    lastPosition_.reset();  // the new tab's thumb follows its own list at once
}

// A finger that set off sideways on a list is swiping the boards, not scrolling the list.
bool LeaderboardScene::handsSwipeOver(const platform::TouchEvent& e) {
    if (std::fabs(e.x - e.xStart) <= kHandOverSideways || std::fabs(e.y - e.yStart) >= kHandOverUpDown)
        return false;
    boardPager->takeOver(e);
    return true;
}

// A tap moves the list one row at once; held, it then runs on in small steps every frame.
void LeaderboardScene::startKeyScroll(float step) {
    const int tab = currentTab();
    auto& list = board[size_t(tab - 1)].listView;
    if (!list) return;
    list->scrollToY(list->getContentPosition() + std::copysign(kRowHeight, step));
    after(
        kKeyHoldMs,
        [this, tab, step](platform::TimerEvent&) {
            every(
                1,
                [this, tab, step](platform::TimerEvent&) {
                    if (auto& held = board[size_t(tab - 1)].listView)
                        held->guardedScrollToY(held->getContentPosition() + step);
                },
                0, kScrollTimer);
        },
        kScrollTimer);
}

// Held, the keys walk on from row to row with plays, until there is none further that way.
void LeaderboardScene::startKeyWalk(int direction) {
    after(
        kKeyHoldMs,
        [this, direction](platform::TimerEvent&) {
            every(
                kKeyWalkMs,
                [this, direction](platform::TimerEvent&) {
                    if (!stepWatchFocus(direction)) cancelTimer(kScrollTimer);
                },
                0, kScrollTimer);
        },
        kScrollTimer);
}

void LeaderboardScene::scrollByWheel(float notches) {
    if (auto& list = board[size_t(currentTab() - 1)].listView)
        list->scrollToY(list->getContentPosition() + notches * kWheelStep);
}

void LeaderboardScene::updateScrollBar() {
    const Board& b = board[size_t(currentTab() - 1)];
    if (!b.listView) return;
    const float y = b.listView->getContentPosition();
    if (lastPosition_ == y) return;
    const float content = float(b.rows.size()) * kRowHeight, T = kThumbTravel;
    if (content > kBoardHeight)
        scrollThumb->y = std::clamp(-T / 2 + (-y * T) / (content - kBoardHeight), thumbRestY(), T / 2);
    lastPosition_ = y;
}

// ---- Buttons and keys

void LeaderboardScene::press(platform::ImageButton& b, const std::string& phase, bool inside) {
    if (buttons::press(b, buttons::PressLook::at(b), phase, inside) != buttons::PressStep::Released) return;
    playClick("click");
    if (b.name == "close")
        Runtime::current().scenes().open(MenuScene::kName);
    else
        changeTab(b.name == "right" ? 1 : -1);
}

bool LeaderboardScene::onKeyAction(const key_controller::KeyAction& e) {
    using key_controller::Action;
    using key_controller::Phase;
    if (!e.key) return true;
    // While a row's plays come, only back (which leaves) goes on.
    if (isFetchingPlays() && e.action() != Action::Back) return true;
    const Action action = e.action();
    if (e.phase == Phase::Began) {
        if (action == Action::Right || action == Action::Left) {
            playClick("click2");
            changeTab(action == Action::Right ? 1 : -1);
        } else if (action == Action::Up || action == Action::Down) {
            playClick("click2");
            const int direction = action == Action::Down ? 1 : -1;
            if (stepWatchFocus(direction))
                startKeyWalk(direction);
            else
                startKeyScroll(action == Action::Up ? kKeyScrollStep : -kKeyScrollStep);
        } else if (action == Action::Select) {
            if (const Board& b = board[size_t(currentTab() - 1)]; watchable(currentTab(), b.watchFocus)) {
                if (auto button = watchButton(currentTab(), b.watchFocus))
                    buttons::PressLook::at(*button).show(*button, true);
            } else {
                keyFocus_.handle(action, e.phase);
            }
        } else if (action == Action::Back) {
            press(*btnClose, "began", true);
        }
    } else if (e.phase == Phase::Ended) {
        if (action == Action::Up || action == Action::Down)
            cancelTimer(kScrollTimer);
        else if (action == Action::Select &&
                 watchable(currentTab(), board[size_t(currentTab() - 1)].watchFocus)) {
            const int row = board[size_t(currentTab() - 1)].watchFocus;
            if (auto button = watchButton(currentTab(), row))
                buttons::PressLook::at(*button).show(*button, false);
            playClick("click");
            watch(currentTab(), row);
        } else if (action == Action::Select)
            keyFocus_.handle(action, e.phase);
        else if (action == Action::Back)
            press(*btnClose, "ended", true);
    }
    return true;
}

// A dialog that takes the keys takes the held arrow's release with them.
void LeaderboardScene::keysTaken() {
    cancelTimer(kScrollTimer);
}

// ---- Watching a row's plays

bool LeaderboardScene::watchable(int tab, int row) const {
    const Board& b = board[size_t(tab - 1)];
    return row >= 0 && size_t(row) < b.playsIds.size() && size_t(row) < b.rows.size() &&
           !b.playsIds[size_t(row)].empty();
}

std::shared_ptr<platform::DisplayObject> LeaderboardScene::watchButton(int tab, int row) const {
    const Board& b = board[size_t(tab - 1)];
    auto group = b.listView ? b.listView->renderedRow(row) : nullptr;
    if (!group) return nullptr;
    for (const auto& child : group->children())
        if (child->name == "watch") return child;
    return nullptr;
}

// From the row the keys are on (or, with none, from the top of what shows) to the next row that way with
// a watch button; up from the first one goes back to Close.
bool LeaderboardScene::stepWatchFocus(int direction) {
    const int tab = currentTab();
    Board& b = board[size_t(tab - 1)];
    if (!b.listView) return false;
    const int firstShown = int(std::floor(-b.listView->getContentPosition() / kRowHeight + 0.5f));
    int row = b.watchFocus >= 0 ? b.watchFocus + direction : (direction > 0 ? firstShown : -1);
    while (row >= 0 && row < int(b.rows.size()) && !watchable(tab, row)) row += direction;
    if (row >= 0 && row < int(b.rows.size())) {
        b.watchFocus = row;
        showWatchFocus(true);
        return true;
    }
    if (direction < 0 && b.watchFocus >= 0) {
        b.watchFocus = -1;
        focusShownAt_.reset();
        keyFocus_.current = 1;
        const platform::Point p = focus::KeyFocus::centre(*btnClose);
        app().cursor.setPosition(p.x, p.y);
        return true;
    }
    return false;
}

// The focused row comes wholly into view, and the arrow onto its watch button.
void LeaderboardScene::showWatchFocus(bool slide) {
    const int tab = currentTab();
    Board& b = board[size_t(tab - 1)];
    if (!b.listView || !watchable(tab, b.watchFocus)) return;
    const float top = float(b.watchFocus) * kRowHeight, shown = -b.listView->getContentPosition();
    if (top < shown)
        b.listView->scrollToY(-top);
    else if (top + kRowHeight > shown + kBoardHeight)
        b.listView->scrollToY(-(top + kRowHeight - kBoardHeight));
    auto button = watchButton(tab, b.watchFocus);
    if (!button) return;
    const platform::Point p = focus::KeyFocus::centre(*button);
    cursor::Cursor& cursor = app().cursor;
    if (slide && cursor.isShown())
        cursor.setPosition(p.x, p.y);
    else
        cursor.show(p.x, p.y);
    focusShownAt_ = b.listView->getContentPosition();
}

void LeaderboardScene::watch(int tab, int row) {
    if (isFetchingPlays() || leaving_ || !watchable(tab, row)) return;
    const Board& b = board[size_t(tab - 1)];
    const service_client::Row& fields = b.rows[size_t(row)];
    const int64_t listedScore = fields.size() > 2 ? std::strtoll(fields[2].c_str(), nullptr, 10) : 0;
    watchShade->isVisible = watchLoading->isVisible = true;
    watchShade->moveToTop();
    watchLoading->moveToTop();
    playsRequest_ = client_->fetchPlays(
        b.playsIds[size_t(row)], guarded([this, listedScore](const service_client::PlaysAnswer& answer) {
            playsRequest_ = 0;
            if (!leaving_) watchFetched(answer, listedScore);
        }));
}

void LeaderboardScene::watchFetched(const service_client::PlaysAnswer& answer, int64_t listedScore) {
    using service_client::Outcome;
    watchShade->isVisible = watchLoading->isVisible = false;
    if (answer.outcome == Outcome::NetworkError) return notify("network_error");
    // Plays of rules or levels this game does not have would not play out as they did.
    const bool playable =
        answer.outcome == Outcome::Ok && !answer.plays.empty() &&
        std::ranges::all_of(answer.plays, [](const replay::Recording& r) {
            return r.rulesVersion == replay::kRulesVersion && level_catalogue::find(r.world, r.level);
        });
    if (!playable) return notify("replay_unavailable");
    auto run = std::make_shared<game::WatchedRun>();
    for (const replay::Recording& play : answer.plays)
        run->plays.push_back(std::make_shared<const replay::Recording>(play));
    run->listedScore = listedScore;
    run->returnScene = kName;
    run->returnParams = place();
    const replay::Recording& first = *run->plays.front();
    platform::SceneOptions play;
    play.params = game::PlayRequest{first.world, first.level, run->plays.front(), std::move(run)};
    Runtime::current().scenes().open(scene_names::kPlay, play);
}

bool LeaderboardScene::backPressed() {
    playClick("click");
    Runtime::current().scenes().open(MenuScene::kName);
    return true;
}

}  // namespace screens
