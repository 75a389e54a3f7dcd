// Jewel sprites, the falling column, single jewels and the preview column and window.
#include "game/jewels.h"

#include <string>

#include "platform/animation.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "game/board.h"
#include "game/jewel_sheets.h"
#include "game/jewel_kind.h"
#include "game/rules.h"

namespace jewels {

namespace {

// A hard step without a fade, so code that moves a column's jewel to another row has to set its
// alpha again.
float visibleAlpha(int row) {
    return row > rules::kHiddenRows ? 1.f : 0.f;
}

std::vector<platform::SpriteSequence> buildSequences() {
    std::vector<platform::SpriteSequence> seqs;
    auto add = [&](std::string name, std::vector<int> frames, double time, int loops,
                   std::shared_ptr<const platform::FrameSheet> sheet) {
        platform::SpriteSequence s;
        s.name = std::move(name);
        s.frames = std::move(frames);
        // Counted from s.frames, because the parameter has just been moved from.
        s.count = static_cast<int>(s.frames.size());
        s.time = time;
        s.loopCount = loops;
        s.sheet = std::move(sheet);
        seqs.push_back(std::move(s));
    };
    add("anim", {1, 2, 3, 4, 5}, 400, 2, nullptr);
    // The clearing kind's frame 1 is a place in this list, which holds only sheet frame 6.
    add("clear", {6}, 0, 1, nullptr);
    add("explosion", {1, 2, 3, 4, 5}, 800, 0, nullptr);
    add("special", {1, 2, 3, 4, 5, 6}, 400, 0, jewel_sheets::colourBombSheet());
    // One loop, so the sequence comes to an end, which playBreak waits for before it removes the
    // sprite.
    for (int i = 1; i <= 6; ++i)
        add("effect_break_" + std::to_string(i), {1, 2, 3, 4, 5, 6}, 400, 1, jewel_sheets::breakSheet(i));
    return seqs;
}

// The sequences of one run, built on first use from the run's sheets.
struct Sequences {
    std::vector<platform::SpriteSequence> list = buildSequences();
};

}  // namespace

// The list belongs to the current runtime's state, so the reference must not be kept beyond that
// runtime.
const std::vector<platform::SpriteSequence>& jewelSequences() {
    return platform::Runtime::current().state<Sequences>().list;
}

Jewel::Jewel() : platform::Sprite(jewel_sheets::jewelSheet(), jewelSequences()) {}

// The value is stored even when it is no kind: 9 stays 9 in the jewel, while its look is read from
// the empty kind. Value 3 stands on frame 3 of "anim"; the explosive jewel has frame 0 and so
// plays its sequence.
void Jewel::setKind(int newValue) {
    value = newValue;
    const jewel_kind::Kind& kind = jewel_kind::of(newValue);
    // The empty kind names no sequence: the sprite keeps its former look, though its value has
    // already changed.
    if (*kind.sequence == '\0') return;
    setSequence(kind.sequence);
    if (kind.frame > 0)
        setFrame(kind.frame);
    else
        play();
}

void Jewel::playBreak(int colour) {
    if (isRemoved()) return;
    setSequence("effect_break_" + std::to_string(colour));
    // The sprite holds this listener, so a shared pointer in it would make the sprite keep itself
    // alive.
    std::weak_ptr<DisplayObject> weak = weak_from_this();
    addEventListener("sprite", [weak](platform::Event& e) {
        auto& se = static_cast<platform::SpriteEvent&>(e);
        if (se.phase != "ended") return false;
        if (auto self = weak.lock()) self->remove();
        return true;
    });
    moveToTop();
    play();
}

std::shared_ptr<Preview> newPreview(const Preview* source, platform::Random* stream) {
    platform::Random& random = stream ? *stream : platform::Runtime::current().device().random();
    auto preview = std::make_shared<Preview>();
    preview->childrenFollowAnchor = true;
    const int colourCount = jewel_kind::kColours;
    // Drawn from the bottom place up, so the order decides which column a seeded stream gives:
    // draws of 4, 1, 2 make top 2, middle 1, bottom 4.
    for (int i = 2; i >= 0; --i)
        preview->colours[static_cast<size_t>(i)] =
            source ? source->colours[static_cast<size_t>(i)] : random.integer(1, colourCount);
    // Never played: each sprite only picks the frame whose number is its colour.
    platform::SpriteSequence still;
    still.name = "still";
    still.count = 6;
    for (int i = 0; i < 3; ++i) {
        auto img = platform::make<platform::Sprite>(preview.get(), jewel_sheets::jewelSheet(),
                                                    std::vector<platform::SpriteSequence>{still});
        img->setFrame(preview->colours[static_cast<size_t>(i)]);
        img->y = static_cast<float>(rules::kCellHeight * i);
    }
    return preview;
}

// Tests the present and the target cell of all three jewels. The falling jewels are not in the
// board's cells until writeToBoard, so a column cannot block itself: at row 4, a step down looks
// for empty cells in rows 5, 6 and 7. Without a board nothing can move.
bool FallingColumn::canShift(int rows, int cols) const {
    auto board = board_.lock();
    if (!board) return false;
    for (int i = 0; i < kLength; ++i) {
        const int r = row + i;
        if (!board->isInside(r, col) || !board->isInside(r + rows, col + cols)) return false;
        if (board->cell(r + rows, col + cols)->value != 0) return false;
    }
    return true;
}

bool FallingColumn::canMoveLeft() const {
    return canShift(0, -1);
}
bool FallingColumn::canMoveRight() const {
    return canShift(0, 1);
}
bool FallingColumn::canMoveDown() const {
    return canShift(1, 0);
}

bool FallingColumn::shiftLeft() {
    if (!canMoveLeft()) return false;
    --col;
    return true;
}
bool FallingColumn::shiftRight() {
    if (!canMoveRight()) return false;
    ++col;
    return true;
}
bool FallingColumn::shiftDown() {
    if (!canMoveDown()) return false;
    ++row;
    return true;
}

void FallingColumn::placeJewels() {
    auto board = board_.lock();
    if (!board) return;
    for (int i = 0; i < kLength; ++i) {
        auto& jewel = jewels[static_cast<size_t>(i)];
        // Removed sprites and places outside the board are passed over, so the remaining jewels
        // are still placed.
        if (!jewel || jewel->isRemoved() || !board->isInside(row + i, col)) continue;
        const auto& cell = *board->cell(row + i, col);
        jewel->x = cell.x, jewel->y = cell.y;
        jewel->alpha = visibleAlpha(row + i);
    }
}

void FallingColumn::moveLeft() {
    if (shiftLeft()) placeJewels();
}
void FallingColumn::moveRight() {
    if (shiftRight()) placeJewels();
}
// False means that the column stays where it is: a jewel or the floor is under it, or the board is
// gone.
bool FallingColumn::moveDown() {
    if (!shiftDown()) return false;
    placeJewels();
    return true;
}

// The jewels change places within the array while `row` and `col` stay, so a turn needs no free
// cells and cannot be refused. If the board is gone, the order still turns but the heights stay.
void FallingColumn::rotate() {
    auto board = board_.lock();
    auto swap = [&](int a, int b) {  // places, 0-based
        std::swap(jewels[static_cast<size_t>(a)], jewels[static_cast<size_t>(b)]);
        for (int place : {a, b}) {
            auto& jewel = jewels[static_cast<size_t>(place)];
            if (!jewel || jewel->isRemoved()) continue;
            // Only the height is set, as the three places share one board column.
            if (board && board->isInside(row + place, col)) jewel->y = board->cell(row + place, col)->y;
            jewel->moveToTop();
            jewel->alpha = visibleAlpha(row + place);
        }
    };
    // The order of the swaps sets the direction: A B C from the top becomes A C B, then C A B.
    // Swapping 1 and 0 first would give B C A, a turn the other way.
    swap(2, 1);
    swap(1, 0);
}

// Writes over the cells without checking that they are empty. Every place is let go of afterwards,
// so a second call changes nothing and bottomJewel then returns nullptr.
void FallingColumn::writeToBoard() {
    auto board = board_.lock();
    if (!board) return;
    for (int i = kLength - 1; i >= 0; --i) {
        auto& jewel = jewels[static_cast<size_t>(i)];
        if (!jewel || jewel->isRemoved()) {  // the board was torn down under a falling column
            jewel = nullptr;
            continue;
        }
        const int r = row + i;
        if (board->isInside(r, col)) {
            auto& cell = *board->cell(r, col);
            // Value and sprite are set together, since jewelBelow reports a jewel only where the
            // cell has both.
            cell.value = jewel->value;
            cell.jewel = jewel;
            jewel->row = r, jewel->col = col;
        }
        jewel = nullptr;
    }
}

void FallingColumn::setKind(int value) {
    for (auto& jewel : jewels)
        if (jewel) jewel->setKind(value);
}

std::shared_ptr<Jewel> FallingColumn::jewelBelow() {
    auto board = board_.lock();
    // The first row past the column: with the top jewel in row 4 the column fills rows 4 to 6, and
    // this is 7.
    const int r = row + kLength;
    if (!board || !board->isInside(r, col)) return nullptr;
    auto& cell = *board->cell(r, col);
    if (cell.value == 0 || !cell.jewel) return nullptr;
    cell.jewel->row = r, cell.jewel->col = col;
    return cell.jewel;
}

std::shared_ptr<Jewel> FallingColumn::bottomJewel() {
    auto& jewel = jewels[kLength - 1];
    if (!jewel) return nullptr;
    // Shifts change only the column's own place, so the jewel's row and col are worked out here,
    // when asked for: top row 4 gives 6.
    jewel->row = row + kLength - 1, jewel->col = col;
    return jewel;
}

// The board must already be owned by a shared_ptr, or shared_from_this throws. The column keeps
// only a weak pointer, so it does not hold the board alive.
std::unique_ptr<FallingColumn> newFallingColumn(board::Board& board, const Preview& colours, bool clearing) {
    auto column = std::make_unique<FallingColumn>();
    column->board_ = std::static_pointer_cast<board::Board>(board.shared_from_this());
    column->clearing = clearing;
    for (int i = FallingColumn::kLength - 1; i >= 0; --i) {
        auto jewel = platform::make<Jewel>(board.jewelLayer.get());
        // Set before setKind, which may start an animation at once.
        jewel->followClock(board.clock());
        const int r = column->row + i;
        // Read without an isInside test: the board must have the three cells from the column's
        // default place down.
        const auto& cell = *board.cell(r, column->col);
        jewel->x = cell.x, jewel->y = cell.y;
        jewel->alpha = visibleAlpha(r);
        jewel->setKind(clearing ? rules::kClearingJewel : colours.colours[static_cast<size_t>(i)]);
        column->jewels[static_cast<size_t>(i)] = jewel;
    }
    return column;
}

// Outside the board nothing is created. Unlike newFallingColumn, this stamps the jewel's row and
// col and leaves its alpha alone, so it shows in the hidden rows too.
std::shared_ptr<Jewel> newJewel(board::Board& board, int value, int row, int col) {
    if (!board.isInside(row, col)) return nullptr;
    auto jewel = platform::make<Jewel>(board.jewelLayer.get());
    jewel->followClock(board.clock());
    const auto& cell = *board.cell(row, col);
    jewel->x = cell.x, jewel->y = cell.y;
    jewel->row = row, jewel->col = col;
    jewel->setKind(value);
    return jewel;
}

// Makes only the two frames; the columns come with the first refill or advance.
PreviewWindow::PreviewWindow() : platform::Container(151, 240) {
    platform::Runtime& rt = platform::Runtime::current();
    frameBack = platform::make<platform::Image>(this, rt.resourcePath("images/framehit1.png"), 151.f, 240.f);
    frameBack->setFillColor(platform::Color{0, 0, 0, 0.8f});
    frameBack->alpha = 0.6f;
    frameFront = platform::make<platform::Image>(this, rt.resourcePath("images/framehit2.png"), 151.f, 240.f);
    frameFront->alpha = 0.9f;
}

void PreviewWindow::advance(bool instant) {
    // The column after next waits behind the smoked glass left of the divider, smaller, and whole: a column
    // cut by the window's edge would hide a colour the player plans with.
    constexpr float kNextX = 30, kAfterX = -41, kAfterScale = 0.7f, kOutRight = 120, kOutLeft = -150;
    constexpr double kSlideMs = 150;
    auto& anim = clock ? clock->animations() : platform::Runtime::current().animations();
    auto slide = [&](const std::shared_ptr<Preview>& p, float x, float scale,
                     std::function<void()> done = {}) {
        platform::Tween tw;
        tw.x = x;
        tw.scaleX = scale;
        tw.scaleY = scale;
        tw.time = kSlideMs;
        tw.onComplete = std::move(done);
        anim.animate(p, std::move(tw));
    };
    auto place = [](Preview& p, float x, float scale) {
        p.x = x;
        p.scaleX = p.scaleY = scale;
    };
    // The member is emptied first, so the old column is now reachable only as a child of the
    // window until its slide ends; refill relies on that to find it.
    if (auto old = std::move(nextPreview)) {
        nextPreview = nullptr;
        if (instant) {
            old->remove();
        } else {
            // The callback does not keep the old column alive; if it is gone by then, there is
            // nothing to remove.
            std::weak_ptr<Preview> weak = old;
            slide(old, kOutRight, 1, [weak] {
                if (auto p = weak.lock()) p->remove();
            });
        }
    }
    // The waiting column moves up with its colours, so a usual call draws one new column. With
    // none waiting, two are drawn, the next one first.
    nextPreview = afterNextPreview ? afterNextPreview : newPreview(nullptr, random.get());
    // A column that moves up is already a child of the window; only a fresh one has to be
    // inserted.
    if (!afterNextPreview) insert(nextPreview);
    afterNextPreview = newPreview(nullptr, random.get());
    insert(afterNextPreview);
    place(*afterNextPreview, kOutLeft, kAfterScale);
    // The order of these two calls makes the layers: the glass covers the column after next, and
    // the next column then goes above the glass.
    frameFront->moveToTop();
    nextPreview->moveToTop();
    // The slide starts from the waiting place, even if the column had not finished sliding there.
    place(*nextPreview, kAfterX, kAfterScale);
    if (instant) {
        place(*afterNextPreview, kAfterX, kAfterScale);
        place(*nextPreview, kNextX, 1);
    } else {
        slide(afterNextPreview, kAfterX, kAfterScale);
        slide(nextPreview, kNextX, 1);
    }
}

void PreviewWindow::refill() {
    // Columns still sliding out of the window go too.
    const auto all = children();  // removing changes the list
    // The cast picks out the columns and spares the two frames, which are children as well.
    for (const auto& child : all)
        if (std::dynamic_pointer_cast<Preview>(child)) child->remove();
    // Both must be empty before advance: otherwise it would move up a column that has just been
    // removed, instead of drawing two new ones.
    nextPreview = afterNextPreview = nullptr;
    advance(true);
}

}  // namespace jewels
