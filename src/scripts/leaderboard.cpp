// The leaderboard screen.
#include "scripts/leaderboard.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "global.h"
#include "libraries/libString.h"
#include "libraries/libUI.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/utf8.h"
#include "scripts/app.h"
#include "scripts/class/Box.h"
#include "scripts/class/Function_sound.h"
#include "scripts/class/language.h"

namespace {

using platform::Runtime;

// Shows three score lists as boards side by side in a pager, each loaded by its own request.
// onCreate builds the screen and sends the requests; answered takes each reply, or the cached file
// if the request failed, and showList turns the text into rows for a list view. Touches and keys
// meet in press and changeTab, and the pager reports back through showTitle and onListLeft. The
// frame listener moves one scroll bar that all the boards share. onHiding stops the requests, the
// pager, the listener and the key focus.
const char* const kScrollTimer = "scrollTableView";
// The service sends a hundred rows of a few dozen bytes; anything near this is not a list worth waiting for.
constexpr size_t kMaxListBytes = 1024 * 1024;
// Names hold at most 20 bytes; a longer field only costs layout time before it is shortened anyway.
constexpr size_t kMaxFieldCharacters = 64;

std::shared_ptr<platform::Image> picture(platform::Group* parent, const char* file, float w, float h) {
    return platform::make<platform::Image>(parent, Runtime::current().resourcePath(file), w, h);
}

void playClick(const char* name) {
    Function::playSound(name, libAudio::channel::click, true);
}

// A row text: amameleta with the rows' spacing, its left, centre or right edge at (x, y).
std::shared_ptr<libBmf::Text> rowText(platform::Group& row, const std::string& text, float size,
                                      const char* align, float x, float y) {
    auto t =
        libBmf::newText(platform::utf8Shorten(text, kMaxFieldCharacters, ""), game::global().bmf.amameleta,
                        {.size = size, .base = 0, .space = 15, .align = align});
    // The anchor follows align, so x means the left edge, the right edge or the middle of the
    // text. Any other word counts as centre.
    t->anchorX = std::string_view(align) == "left" ? 0.f : std::string_view(align) == "right" ? 1.f : 0.5f;
    t->x = x;
    t->y = y;
    row.insert(t);
    return t;
}

// Cuts the text after the letters that fit on the first line of `width`, with dots, then widens the line
// so that the shortened text stays on one.
void shorten(libBmf::Text& t, float width, float lineWidth) {
    // The narrow width is set first only to find where the first line would break. With a name,
    // the break is looked for at 230 and the shortened text is then laid out at 300, which leaves
    // room for the dots.
    t.setParagraphWidth(width);
    const auto& lines = t.lines();
    // A text that fits on one line is left whole. The index is optional, so it is tested before it
    // is read.
    if (lines.size() > 1 && lines[0].index_letter_last)
        t.setText(platform::utf8Shorten(t.text(), size_t(std::max(0, *lines[0].index_letter_last))));
    t.setParagraphWidth(lineWidth);
}

}  // namespace

namespace leaderboard {

// For example "x*Ann#1#900~Bob#2#800" gives the sections "x" and "Ann#1#900~Bob#2#800", and the
// second becomes two rows of three fields, {"Ann", "1", "900"} and {"Bob", "2", "800"}.
std::vector<Row> scoreRows(std::string_view body) {
    std::vector<Row> rows;
    const std::vector<std::string> sections = libString::splitBySub(body, '*');
    if (sections.size() < 2) return rows;
    for (const std::string& row : libString::splitBySub(sections[1], '~'))
        rows.push_back(libString::splitBySub(row, '#'));
    return rows;
}

void drawRow(platform::Group& row, const Row& fields) {
    using S = scripts::LeaderboardScene;
    // A row comes from the service and may be short, so an index past its end reads as empty text
    // instead of going out of bounds.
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
    // The left edge is 90 + 46.5 + 10 = 146.5, just past the star, and the right edge is 580 - 40
    // = 540. Name and score share the upper line at 56, date and location the lower one at 105.
    const float textLeft = star->x + 93.f / 2 + 10, textRight = S::kBoardWidth - 40;
    rowText(row, field(1), 42, "center", 86, 70);
    shorten(*rowText(row, field(0), 42, "left", textLeft, S::kRowHeight * 0.4f), S::kNameWidth,
            S::kNameLineWidth);
    rowText(row, field(2), 42, "right", textRight, S::kRowHeight * 0.4f);
    rowText(row, field(3), 23, "left", textLeft, S::kRowHeight * 0.75f);
    shorten(*rowText(row, field(4), 23, "right", textRight, S::kRowHeight * 0.75f), S::kLocationWidth,
            S::kLocationLineWidth);
}

}  // namespace leaderboard

namespace scripts {

std::shared_ptr<platform::ImageButton> LeaderboardScene::makeButton(const std::string& name,
                                                                    const std::string& file, float w, float h,
                                                                    float x, float y) {
    platform::ImageButtonOptions o;
    o.defaultFile = file;
    o.width = w;
    o.height = h;
    o.onEvent = [this](platform::TouchEvent& e, platform::ImageButton& b) {
        // The touch comes in screen coordinates and is converted to the button's own before the
        // bounds test, so the test holds however groupMain is placed or scaled.
        press(b, e.phase, b.localBounds().contains(b.fromScreen({e.x, e.y})));
    };
    auto b = std::make_shared<platform::ImageButton>(std::move(o));
    b->name = name;
    b->x = x;
    b->y = y;
    groupMain->insert(b);
    return b;
}

void LeaderboardScene::onCreate(platform::SceneEvent&) {
    game::Application& a = game::application();
    game::Global& g = a.global;
    platform::Group* v = view().get();

    // The score and the time are read once, so the three addresses carry the same values.
    const std::string query = "?appid=" + std::to_string(a._APP_ID) +
                              "&type=1&oldscore=" + std::to_string(g.old_score) +
                              "&time=" + std::to_string(static_cast<long long>(std::time(nullptr)));
    for (size_t i = 0; i < leaderboard::kTabs.size(); ++i)
        requestUrl[i] = a.settings.serviceBaseUrl + leaderboard::kTabs[i].path + query;

    // Behind everything: a swipe may start anywhere on the screen that no list or button takes.
    bgtouch = libUI::newTouchSurface(v, a._W, a._H);
    bgtouch->x = a._W / 2;
    bgtouch->y = a._H / 2;

    groupMain = platform::make<platform::Group>(v);
    groupMain->x = a._W / 2;
    groupMain->y = a._H / 2;
    app::fitToScreen(*groupMain);
    frame = picture(groupMain.get(), "images/frameleader.png", 825, 576);
    btnClose = makeButton("close", "images/button/btn_close.png", 68, 69, 375, -237);
    btnLeft = makeButton("left", "images/button/btn_left.png", 116, 118, -400, -20);
    btnRight = makeButton("right", "images/button/btn_right.png", 116, 118, 400, -20);

    gScrollBar = platform::make<platform::Group>(groupMain.get());
    gScrollBar->x = 300;
    gScrollBar->y = 25;
    scrollTrack = picture(gScrollBar.get(), "images/scroll1.png", 19, 391);
    scrollThumb = picture(gScrollBar.get(), "images/scroll2.png", 27, 72);
    // The rest position is -334 / 2 + 7 = -160, the top of the thumb's way.
    scrollThumb->y = thumbRestY();

    // The titles lie on top of each other in the order of kTabs, and showTitle makes only the
    // current tab's visible.
    for (const leaderboard::Tab& tab : leaderboard::kTabs) {
        auto title = libBmf::newText(language::get(tab.titleKey), g.bmf.pleasantly,
                                     {.size = 60, .base = -4, .space = 15, .align = "center"});
        title->y = -235;
        groupMain->insert(title);
        title_leader.push_back(title);
    }

    choicelevel::Pager::Options pager;
    pager.width = kBoardWidth;
    pager.height = kBoardHeight;
    pager.pages = int(leaderboard::kTabs.size());
    pager.navY = 255;
    pager.dotWidth = 21;
    pager.dotHeight = 22;
    pager.dotGap = 31;
    pager.tag = animationTag();
    pager.surface = bgtouch;
    pager.navParent = groupMain.get();
    groupScroll = std::make_unique<choicelevel::Pager>(*groupMain, pager);
    groupScroll->container->x = -20;
    groupScroll->container->y = 30;
    // The title changes as soon as a turn begins, whereas the list left behind is reset only when
    // the pager has landed.
    groupScroll->onTurn = [this] { showTitle(); };
    groupScroll->onLanded = [this](int left) { onListLeft(left); };
    for (size_t i = 0; i < board.size(); ++i) {
        Board& b = board[i];
        b.group = platform::make<platform::Group>(groupScroll->groupScroll.get());
        // The boards stand at 0, 580 and 1160 in the strip, one page width apart, so this step
        // must match pager.width.
        b.group->x = kBoardWidth * float(i);
        b.area = platform::make<platform::Rect>(b.group.get(), kBoardWidth, kBoardHeight);
        b.area->isVisible = false;
        b.loading =
            libBmf::newText(language::get("txt_loading"), g.bmf.amameleta, {.size = 35, .align = "center"});
        b.group->insert(b.loading);
    }
    showTitle();

    boxMessage = Box::newMessage(v, "", "", 1);

    // Close is the only button in the focus, so the handler can ignore the index. Keys count as
    // inside because they have no position that could leave the button.
    keyFocus_.buttons = {btnClose};
    keyFocus_.onPress = [this](int, const std::string& phase) { press(*btnClose, phase, true); };

    // Comes last because an answer uses the loading texts, the boards and the message box, which
    // must exist by then.
    for (int tab = 1; tab <= int(board.size()); ++tab) fetch(tab);
}

void LeaderboardScene::onShown(platform::SceneEvent&) {
    groupScroll->attach();
    // The bar is updated by looking at the list on each frame, so finger and key scrolling need no
    // calls of their own. Returning false lets other frame listeners run.
    frameListener_ = Runtime::current().addEventListener(
        "frame",
        [this](platform::Event&) {
            updateScrollBar();
            return false;
        },
        view());
    keyFocus_.attach();
}

void LeaderboardScene::onHiding() {
    // Set before the requests are cancelled, so that an answer which still arrives finds the flag
    // and changes nothing on a screen that is closing.
    leaving_ = true;
    auto& http = Runtime::current().http();
    for (Board& b : board) {
        if (b.request) http.cancel(b.request);
        b.request = 0;
    }
    if (groupScroll) groupScroll->detach();
    Runtime::current().removeEventListener(frameListener_);
    keyFocus_.detach();
}

void LeaderboardScene::onDestroy() {
    if (boxMessage) boxMessage->destroy();
}

// ---- Lists

void LeaderboardScene::fetch(int tab) {
    platform::HttpOptions o;
    o.timeoutMs = 0;  // a slow network still brings the list; a stalled one trips the low-speed limit
    o.maxBodyBytes = kMaxListBytes;
    // The id is kept so that onHiding can cancel the request; answered sets it back to 0.
    board[size_t(tab - 1)].request = Runtime::current().http().get(
        requestUrl[size_t(tab - 1)],
        guarded([this, tab](const platform::HttpResponse& r) { answered(tab, r); }), o);
}

void LeaderboardScene::answered(int tab, const platform::HttpResponse& r) {
    Board& b = board[size_t(tab - 1)];
    // Cleared ahead of the leaving_ test, because the request is over either way and must not be
    // cancelled later.
    b.request = 0;
    if (leaving_) return;
    platform::Files& files = Runtime::current().files();
    const char* cacheFile = leaderboard::kTabs[size_t(tab - 1)].cacheFile;
    std::string text;
    // isError means that no proper answer came, and a status other than 200 that the service
    // refused. Both fall back to the cached list without a notice; the dialog appears only when
    // there is no file, with a text that tells the two cases apart.
    if (r.isError || r.status != 200) {
        if (files.exists(cacheFile, platform::BaseDir::Documents)) {
            text = files.read(cacheFile, platform::BaseDir::Documents).value_or("");
        } else {
            boxMessage->setMessage(language::get("txt_notice"),
                                   language::get(r.isError ? "network_error" : "server_error"));
            boxMessage->show();
        }
    } else if (!r.body.empty()) {
        files.save(cacheFile, r.body);  // without the file the list is still shown this time
        text = r.body;
    }
    // Runs for success and failure alike, so "Loading..." doesn't stay on a board that gets no
    // list.
    b.loading->setText("");
    b.loading->isVisible = false;
    if (!text.empty()) showList(tab, text);
}

void LeaderboardScene::showList(int tab, std::string_view text) {
    Board& b = board[size_t(tab - 1)];
    // The rows are stored before the list view is made, since rowCount comes from them and the
    // render callback reads them from the board. Rows are drawn on demand, so they must live as
    // long as the list.
    b.rows = leaderboard::scoreRows(text);
    platform::ListViewOptions o;
    o.width = kBoardWidth;
    o.height = kBoardHeight;
    o.rowHeight = kRowHeight;
    o.rowCount = int(b.rows.size());
    o.onRowRender = [this, tab](platform::Group& row, int index) {
        leaderboard::drawRow(row, board[size_t(tab - 1)].rows.at(size_t(index)));
    };
    o.handsTouchOver = [this](const platform::TouchEvent& e) { return handsSwipeOver(e); };
    b.listView = platform::make<platform::ListView>(b.group.get(), std::move(o));
    // Starts invisible so that the tween to 1 fades the list in over 400 ms.
    b.listView->alpha = 0;
    platform::Tween fade;
    fade.alpha = 1;
    fade.time = kFadeMs;
    fade.tag = animationTag();
    Runtime::current().animations().animate(b.listView, fade);
}

// ---- Paging and scrolling

void LeaderboardScene::showTitle() {
    // Tabs count from 1 and the vector from 0, hence the + 1.
    for (size_t i = 0; i < title_leader.size(); ++i) title_leader[i]->isVisible = int(i) + 1 == currentTab();
}

void LeaderboardScene::changeTab(int direction) {
    groupScroll->turn(direction);
}

void LeaderboardScene::onListLeft(int tab) {
    // Puts the list back at its top for the next visit. A tab whose list hasn't come has nothing
    // to reset, but the shared thumb still returns to rest.
    if (auto& list = board[size_t(tab - 1)].listView) list->scrollToY(0);
    scrollThumb->y = thumbRestY();
}

// A finger that set off sideways on a list is swiping the boards, not scrolling the list.
bool LeaderboardScene::handsSwipeOver(const platform::TouchEvent& e) {
    // More than 30 sideways and less than 20 up or down makes a swipe. A move of 40 and 10 goes to
    // the pager; one of 40 and 25, or of exactly 30 sideways, stays with the list.
    if (std::fabs(e.x - e.xStart) <= kHandOverSideways || std::fabs(e.y - e.yStart) >= kHandOverUpDown)
        return false;
    groupScroll->takeOver(e);
    return true;
}

void LeaderboardScene::startKeyScroll(float step) {
    // The tab is fixed when the key goes down, so a held arrow keeps scrolling the same list even
    // if the page turns meanwhile.
    const int tab = currentTab();
    every(
        1,
        [this, tab, step](platform::TimerEvent&) {
            // Looked up again on each tick, because the list may arrive while the key is held.
            if (auto& list = board[size_t(tab - 1)].listView)
                list->guardedScrollToY(list->getContentPosition() + step);
        },
        0, kScrollTimer);
}

void LeaderboardScene::updateScrollBar() {
    const Board& b = board[size_t(currentTab() - 1)];
    if (!b.listView) return;
    const float y = b.listView->getContentPosition();
    // Skips the work while nothing moved. As lastPosition_ begins empty, the first look at a list
    // always goes through.
    if (lastPosition_ == y) return;
    const float content = float(b.rows.size()) * kRowHeight, T = kThumbTravel;
    // The content position is negative when scrolled down. Ten rows give 1400, which is 1010 more
    // than the board shows, so y = -505 puts the thumb at -167 + 505 * 334 / 1010 = 0, the middle.
    // The clamp keeps it between -160 and 167. Content no taller than the board skips this, which
    // also avoids dividing by zero.
    if (content > kBoardHeight)
        scrollThumb->y = std::clamp(-T / 2 + (-y * T) / (content - kBoardHeight), thumbRestY(), T / 2);
    lastPosition_ = y;
}

// ---- Buttons and keys

void LeaderboardScene::press(platform::ImageButton& b, const std::string& phase, bool inside) {
    // The other steps of a press only change the button's look; the click and the action wait for
    // Released.
    if (libUI::press(b, libUI::PressLook::at(b), phase, inside) != libUI::PressStep::Released) return;
    playClick("click");
    if (b.name == "close")
        Runtime::current().scenes().open("scripts.menu");
    else
        changeTab(b.name == "right" ? 1 : -1);
}

bool LeaderboardScene::onKeyAction(const keyController::KeyAction& e) {
    // The platform's back key comes through backPressed; acting on it here too would leave twice.
    if (!e.key || (e.isBackKey && e.action() == "back")) return true;
    const std::string& action = e.action();
    if (e.phase == "began") {
        if (action == "right" || action == "left") {
            playClick("click2");
            changeTab(action == "right" ? 1 : -1);
        } else if (action == "up" || action == "down") {
            playClick("click2");
            startKeyScroll(action == "up" ? kKeyScrollStep : -kKeyScrollStep);
        } else if (action == "select") {
            // Only "select" goes to the focus. The arrows are used up here for tabs and scrolling,
            // so they never move the cursor.
            keyFocus_.handle(action, e.phase);
        } else if (action == "back") {
            // A mapped back key presses the close button in two halves, so it gets the same look,
            // sound and exit as a finger.
            press(*btnClose, "began", true);
        }
    } else if (e.phase == "ended") {
        // Releasing either arrow stops the scrolling, as both directions share one timer name.
        if (action == "up" || action == "down")
            cancelTimer(kScrollTimer);
        else if (action == "select")
            keyFocus_.handle(action, e.phase);
        else if (action == "back")
            press(*btnClose, "ended", true);
    }
    return true;
}

// A dialog that takes the keys takes the held arrow's release with them.
void LeaderboardScene::keysTaken() {
    cancelTimer(kScrollTimer);
}

// The platform's back key leaves at once, without the close button's pressed look, and true
// reports it as used.
bool LeaderboardScene::backPressed() {
    playClick("click");
    Runtime::current().scenes().open("scripts.menu");
    return true;
}

}  // namespace scripts
