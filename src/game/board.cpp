// The board: cells, layers, gravity, timers, the game-over curtain and tearing down between levels.
#include "game/board.h"

#include "platform/animation.h"
#include "platform/device.h"
#include "platform/particles.h"
#include "platform/runtime.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/jewel_sheets.h"
#include "game/lightning.h"
#include "game/rules.h"

namespace board {

namespace {
// Keeps the grid of cells, the sprites in its layers and the clock that the board's timers and
// animations run on. A cell holds a value and a jewel side by side, and gravity moves the two
// together before it places the sprite. Delayed work takes a Guard first; stop raises the epoch,
// so a Guard from before no longer locks and its continuation ends there. The grid is centred on
// the group's origin, and create shifts the group to allow for the hidden rows.
constexpr double kCurtainStepMs = 25;
}  // namespace

Board::Board() : clock_(platform::Runtime::current().newClock()) {
    for (int r = 1; r <= rowCount; ++r)
        for (int c = 1; c <= columnCount; ++c) {
            // Row-major index from 1-based coordinates: row 2, column 1 gives (2 - 1) * 9 + 1 - 1
            // = 9.
            Cell& cell = cells_[static_cast<size_t>((r - 1) * columnCount + c - 1)];
            cell.row = r, cell.col = c;
            // With 9 columns, column 5 lies at x = 0 and column 1 at 70 * (1 - 5) = -280. With 12
            // rows the origin falls between rows 6 and 7, so row 1 lies at 70 * (1 - 6.5) = -385.
            cell.x = static_cast<float>(cellWidth) *
                     (static_cast<float>(c) - (static_cast<float>(columnCount) / 2 + 0.5f));
            cell.y = static_cast<float>(cellHeight) *
                     (static_cast<float>(r) - (static_cast<float>(rowCount) / 2 + 0.5f));
        }
    backEffectLayer = platform::make<platform::Group>(this);
    jewelLayer = platform::make<platform::Group>(this);
    frontEffectLayer = platform::make<platform::Group>(this);
    curtainLayer = platform::make<platform::Group>(this);
}

bool Board::isInside(int row, int col) const {
    return row >= 1 && row <= rowCount && col >= 1 && col <= columnCount;
}

Cell* Board::cell(int row, int col) {
    if (!isInside(row, col)) return nullptr;
    return &cells_[static_cast<size_t>((row - 1) * columnCount + col - 1)];
}

const Cell* Board::cell(int row, int col) const {
    return const_cast<Board*>(this)->cell(row, col);
}

void Board::placeColumn(jewels::FallingColumn* column) {
    if (column) column->writeToBoard();
}

void Board::setCellValue(int value, int row, int col) {
    // A position off the board is ignored.
    if (Cell* c = cell(row, col)) c->value = value;
}

Values Board::values() const {
    Values v{};
    for (const Cell& c : cells_) v[static_cast<size_t>(c.row - 1)][static_cast<size_t>(c.col - 1)] = c.value;
    return v;
}

SearchResult Board::search() const {
    return board::search(values());
}

Board::Guard Board::guard() {
    // Needs a board that a shared pointer already owns, so it can't be called from the
    // constructor.
    return Guard{std::static_pointer_cast<Board>(shared_from_this()), epoch_};
}

std::shared_ptr<Board> Board::Guard::lock() const {
    auto b = board.lock();
    // Fails when the board is freed, removed, or stopped since the guard was taken.
    if (!b || b->isRemoved() || b->epoch_ != epoch) return nullptr;
    return b;
}

ScoreEvent Board::eventAt(int row, int col, int n) const {
    // The position must be on the board, since the result of cell is used unchecked.
    const Cell& c = *cell(row, col);
    return ScoreEvent{n, x + c.x, y + c.y};
}

std::shared_ptr<platform::DisplayObject> Board::startEmitter(platform::Group* layer, const char* file,
                                                             float ex, float ey, float alpha) {
    auto emitter = platform::Emitter::load(file);
    // Callers can get nullptr here and must manage without the effect.
    if (!emitter) return nullptr;
    layer->insert(emitter);
    emitter->x = ex, emitter->y = ey;
    emitter->alpha = alpha;
    emitter->start();
    return emitter;
}

void Board::applyGravity(std::function<void()> onDone) {
    for (int c = 1; c <= columnCount; ++c)
        for (int r = rowCount; r >= 1; --r) {
            Cell& cell = *this->cell(r, c);
            if (cell.value == 0) {
                for (int above = r - 1; above >= 1; --above) {
                    Cell& up = *this->cell(above, c);
                    if (up.value == 0) continue;
                    cell.value = up.value;
                    cell.jewel = std::move(up.jewel);
                    up.value = 0;
                    up.jewel = nullptr;
                    if (cell.jewel) cell.jewel->row = r, cell.jewel->col = c, cell.jewel->moved = true;
                    break;
                }
            }
            // Tested for full cells too, so a jewel marked as moved before this call is also put
            // in its place.
            if (cell.jewel && cell.jewel->moved) {
                cell.jewel->moved = false;
                cell.jewel->x = cell.x, cell.jewel->y = cell.y;
                // A jewel that is still in the hidden rows keeps its alpha.
                if (r > rules::kHiddenRows) cell.jewel->alpha = 1;
            }
        }
    if (onDone) onDone();
}

void Board::pause() {
    clock_->pause();
}

void Board::resume() {
    clock_->resume();
}

void Board::stop() {
    clock_->timers().cancelAll();
    clock_->animations().cancelAll();
    clock_->resume();
    timers_ = {};
    // Cancelling doesn't reach a continuation that is running right now; with the new epoch its
    // next lock fails.
    ++epoch_;
}

platform::TimerHandle Board::after(double ms, std::function<void()> fn) {
    return clock_->timers().after(ms, [fn = std::move(fn)](platform::TimerEvent&) { fn(); });
}

namespace {
void removeChildren(platform::Group& layer) {
    // Copy first: removing a child changes the list being walked.
    auto children = layer.children();
    for (auto& child : children) {
        if (auto* e = dynamic_cast<platform::Emitter*>(child.get())) e->stop();
        if (auto* b = dynamic_cast<lightning::Bolt*>(child.get())) b->stop();
        child->remove();
    }
}
}  // namespace

void Board::clearEffects() {
    removeChildren(*backEffectLayer);
    removeChildren(*frontEffectLayer);
}

void Board::destroy() {
    removeChildren(*backEffectLayer);
    removeChildren(*jewelLayer);
    removeChildren(*frontEffectLayer);
    removeChildren(*curtainLayer);
    // Cells share ownership of the jewels with the layer, so their pointers must go too before the
    // sprites can be freed.
    for (Cell& c : cells_) c.value = 0, c.jewel = nullptr;
    stop();
}

void Board::buildGameOverCurtain() {
    platform::SpriteSequence still;
    still.name = "still";
    still.count = 6;
    // runGameOverCurtain reveals the images in the order they are made here: bottom row first,
    // each row from right to left.
    for (int r = rowCount; r > rules::kHiddenRows; --r)
        for (int c = columnCount; c >= 1; --c) {
            auto img = platform::make<platform::Sprite>(curtainLayer.get(), jewel_sheets::jewelSheet(),
                                                        std::vector<platform::SpriteSequence>{still});
            img->setFrame(rules::kClearingJewel);
            img->x = cell(r, c)->x, img->y = cell(r, c)->y;
            img->alpha = 0;
        }
}

void Board::runGameOverCurtain(std::function<void()> onDone) {
    auto images = curtainLayer->children();
    int k = 0;
    for (auto& img : images) {
        platform::Tween tw;
        tw.alpha = 1;
        tw.time = 0;
        // With no fade time each image appears at once when its delay ends: image 0 at 0 ms, image
        // 9, the first of the second row, at 225 ms.
        tw.delay = kCurtainStepMs * k;
        // Each row starts in column 9, so one sound per row.
        if (k % columnCount == 0) {
            tw.onComplete = [] { sounds::playSound(sounds::sound("gameover")); };
        }
        clock_->animations().animate(img, std::move(tw));
        ++k;
    }
    Guard g = guard();
    // Fires one step after the last image: for N images that one appears at 25 * (N - 1) ms and
    // the timer ends at 25 * N.
    timers_.add(after(kCurtainStepMs * (rowCount - rules::kHiddenRows) * columnCount,
                      [g, onDone = std::move(onDone)] {
                          if (g.lock() && onDone) onDone();
                      }));
}

platform::Random& Board::random() {
    return random_ ? *random_ : platform::Runtime::current().device().random();
}

uint64_t boardDigest(const Board& board) {
    uint64_t hash = 14695981039346656037ull;
    for (int r = 1; r <= board.rowCount; ++r)
        for (int c = 1; c <= board.columnCount; ++c) {
            const auto value = static_cast<uint32_t>(board.cell(r, c)->value);
            for (int byte = 0; byte < 4; ++byte) {
                // The XOR must stay ahead of the multiplication: the other order is a different
                // hash and would not match digests made this way.
                hash ^= (value >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

std::shared_ptr<Board> create(platform::Group* parent, float x, float y) {
    auto board = platform::make<Board>(parent);
    board->x = x;
    // Raises the group by half the height of the hidden rows, so that the centre of the visible
    // rows, not of all twelve, lies at y.
    board->y = y - static_cast<float>(rules::kCellHeight * rules::kHiddenRows) / 2;
    return board;
}

}  // namespace board
