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
        s.count = static_cast<int>(s.frames.size());
        s.time = time;
        s.loopCount = loops;
        s.sheet = std::move(sheet);
        seqs.push_back(std::move(s));
    };
    add("anim", {1, 2, 3, 4, 5}, 400, 2, nullptr);
    add("clear", {6}, 0, 1, nullptr);
    add("explosion", {1, 2, 3, 4, 5}, 800, 0, nullptr);
    add("special", {1, 2, 3, 4, 5, 6}, 400, 0, jewel_sheets::sheet_tiles_special());
    for (int i = 1; i <= 6; ++i)
        add("effect_break_" + std::to_string(i), {1, 2, 3, 4, 5, 6}, 400, 1,
            jewel_sheets::sheet_break_tiles(i));
    return seqs;
}

// The sequences of one run, built on first use from the run's sheets.
struct Sequences {
    std::vector<platform::SpriteSequence> list = buildSequences();
};

}  // namespace

const std::vector<platform::SpriteSequence>& jewelSequences() {
    return platform::Runtime::current().state<Sequences>().list;
}

Jewel::Jewel() : platform::Sprite(jewel_sheets::sheet_tiles(), jewelSequences()) {}

void Jewel::setType(int v) {
    value = v;
    const jewel_kind::Kind& kind = jewel_kind::of(v);
    if (*kind.sequence == '\0') return;
    setSequence(kind.sequence);
    if (kind.frame > 0)
        setFrame(kind.frame);
    else
        play();
}

void Jewel::playBreak(int c) {
    if (isRemoved()) return;
    setSequence("effect_break_" + std::to_string(c));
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

std::shared_ptr<Preview> newNext(const Preview* source) {
    platform::Runtime& rt = platform::Runtime::current();
    auto& random = rt.device().random();
    // The clock alone would give the same colours to two previews made in one frame (the window fills
    // both places at once), so the generator's own state is folded in.
    const auto carry = static_cast<uint32_t>(random.next() * 4294967296.0);
    random.seed(static_cast<uint32_t>(rt.now()) ^ carry);
    auto preview = std::make_shared<Preview>();
    preview->childrenFollowAnchor = true;
    const int colours = jewel_kind::kColours;
    for (int i = 2; i >= 0; --i)
        preview->arrStatus[static_cast<size_t>(i)] =
            source ? source->arrStatus[static_cast<size_t>(i)] : random.integer(1, colours);
    platform::SpriteSequence still;
    still.name = "still";
    still.count = 6;
    for (int i = 0; i < 3; ++i) {
        auto img = platform::make<platform::Sprite>(preview.get(), jewel_sheets::sheet_tiles(),
                                                    std::vector<platform::SpriteSequence>{still});
        img->setFrame(preview->arrStatus[static_cast<size_t>(i)]);
        img->y = static_cast<float>(rules::kCellHeight * i);
    }
    return preview;
}

bool Column::canMove(int dr, int dc) const {
    auto board = board_.lock();
    if (!board) return false;
    for (int i = 0; i < 3; ++i) {
        int r = row + i, c = col;
        if (!board->isInside(r, c) || !board->isInside(r + dr, c + dc)) return false;
        if (board->cell(r + dr, c + dc)->value != 0) return false;
    }
    return true;
}

int Column::checkLeft() const {
    return canMove(0, -1) ? 1 : 0;
}
int Column::checkRight() const {
    return canMove(0, 1) ? 1 : 0;
}
int Column::checkDown() const {
    return canMove(1, 0) ? 1 : 0;
}

int Column::shiftLeft() {
    if (!checkLeft()) return 0;
    --col;
    return 1;
}
int Column::shiftRight() {
    if (!checkRight()) return 0;
    ++col;
    return 1;
}
int Column::shiftDown() {
    if (!checkDown()) return 0;
    ++row;
    return 1;
}

void Column::setPosition() {
    auto board = board_.lock();
    if (!board) return;
    for (int i = 0; i < 3; ++i) {
        auto& t = tiles[static_cast<size_t>(i)];
        if (!t || t->isRemoved() || !board->isInside(row + i, col)) continue;
        const auto& cell = *board->cell(row + i, col);
        t->x = cell.x, t->y = cell.y;
        t->alpha = visibleAlpha(row + i);
    }
}

void Column::moveLeft() {
    if (shiftLeft()) setPosition();
}
void Column::moveRight() {
    if (shiftRight()) setPosition();
}
bool Column::moveDown() {
    if (!shiftDown()) return false;
    setPosition();
    return true;
}

void Column::change() {
    auto board = board_.lock();
    auto swap = [&](int a, int b) {  // places, 0-based
        auto& ta = tiles[static_cast<size_t>(a)];
        auto& tb = tiles[static_cast<size_t>(b)];
        std::swap(ta, tb);
        for (int p : {a, b}) {
            auto& t = tiles[static_cast<size_t>(p)];
            if (!t || t->isRemoved()) continue;
            if (board && board->isInside(row + p, col)) t->y = board->cell(row + p, col)->y;
            t->moveToTop();
            t->alpha = visibleAlpha(row + p);
        }
    };
    swap(2, 1);
    swap(1, 0);
}

void Column::setValueToGrid() {
    auto board = board_.lock();
    if (!board) return;
    for (int i = 2; i >= 0; --i) {
        auto& t = tiles[static_cast<size_t>(i)];
        if (!t || t->isRemoved()) {  // the board was torn down under a falling column
            t = nullptr;
            continue;
        }
        int r = row + i;
        if (board->isInside(r, col)) {
            auto& cell = *board->cell(r, col);
            cell.value = t->value;
            cell.tiles = t;
            t->row = r, t->col = col;
        }
        t = nullptr;
    }
}

void Column::setTypeTiles(int value) {
    for (auto& t : tiles)
        if (t) t->setType(value);
}

std::shared_ptr<Jewel> Column::getTilesBelow() {
    auto board = board_.lock();
    int r = row + 3;
    if (!board || !board->isInside(r, col)) return nullptr;
    auto& cell = *board->cell(r, col);
    if (cell.value == 0 || !cell.tiles) return nullptr;
    cell.tiles->row = r, cell.tiles->col = col;
    return cell.tiles;
}

std::shared_ptr<Jewel> Column::getTilesLast() {
    auto& t = tiles[2];
    if (!t) return nullptr;
    t->row = row + 2, t->col = col;
    return t;
}

std::unique_ptr<Column> create(board::Board& board, const Preview& next, bool clearing) {
    auto column = std::make_unique<Column>();
    column->board_ = std::static_pointer_cast<board::Board>(board.shared_from_this());
    column->isClear = clearing;
    for (int i = 2; i >= 0; --i) {
        auto jewel = platform::make<Jewel>(board.group_tiles.get());
        jewel->followClock(board.clock());
        int r = column->row + i;
        const auto& cell = *board.cell(r, column->col);
        jewel->x = cell.x, jewel->y = cell.y;
        jewel->alpha = visibleAlpha(r);
        jewel->setType(clearing ? rules::kClearingJewel : next.arrStatus[static_cast<size_t>(i)]);
        column->tiles[static_cast<size_t>(i)] = jewel;
    }
    return column;
}

std::shared_ptr<Jewel> newOneTiles(board::Board& board, int value, int row, int col) {
    if (!board.isInside(row, col)) return nullptr;
    auto jewel = platform::make<Jewel>(board.group_tiles.get());
    jewel->followClock(board.clock());
    const auto& cell = *board.cell(row, col);
    jewel->x = cell.x, jewel->y = cell.y;
    jewel->row = row, jewel->col = col;
    jewel->setType(value);
    return jewel;
}

PreviewWindow::PreviewWindow() : platform::Container(151, 240) {
    platform::Runtime& rt = platform::Runtime::current();
    frameBack = platform::make<platform::Image>(this, rt.resourcePath("images/framehit1.png"), 151.f, 240.f);
    frameBack->setFillColor(platform::Color{0, 0, 0, 0.8f});
    frameBack->alpha = 0.6f;
    frameFront = platform::make<platform::Image>(this, rt.resourcePath("images/framehit2.png"), 151.f, 240.f);
    frameFront->alpha = 0.9f;
}

void PreviewWindow::newTilesNext(bool instant) {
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
    if (auto old = std::move(tiles_next2)) {
        tiles_next2 = nullptr;
        if (instant) {
            old->remove();
        } else {
            std::weak_ptr<Preview> weak = old;
            slide(old, kOutRight, 1, [weak] {
                if (auto p = weak.lock()) p->remove();
            });
        }
    }
    tiles_next2 = tiles_next1 ? tiles_next1 : newNext();
    if (!tiles_next1) insert(tiles_next2);
    tiles_next1 = newNext();
    insert(tiles_next1);
    place(*tiles_next1, kOutLeft, kAfterScale);
    frameFront->moveToTop();
    tiles_next2->moveToTop();
    place(*tiles_next2, kAfterX, kAfterScale);
    if (instant) {
        place(*tiles_next1, kAfterX, kAfterScale);
        place(*tiles_next2, kNextX, 1);
    } else {
        slide(tiles_next1, kAfterX, kAfterScale);
        slide(tiles_next2, kNextX, 1);
    }
}

}  // namespace jewels
