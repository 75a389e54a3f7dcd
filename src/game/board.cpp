// The board: cells, layers, gravity, timers, the game-over curtain and tearing down between levels.
#include "game/board.h"

#include "platform/animation.h"
#include "platform/particles.h"
#include "platform/runtime.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "game/jewel_sheets.h"
#include "game/lightning.h"
#include "game/rules.h"

namespace board {

namespace {
constexpr double kCurtainStepMs = 25;
}  // namespace

Board::Board() : clock_(platform::Runtime::current().newClock()) {
    for (int r = 1; r <= max_row; ++r)
        for (int c = 1; c <= max_col; ++c) {
            Cell& cell = cells_[static_cast<size_t>((r - 1) * max_col + c - 1)];
            cell.row = r, cell.col = c;
            cell.x = static_cast<float>(width_cell) *
                     (static_cast<float>(c) - (static_cast<float>(max_col) / 2 + 0.5f));
            cell.y = static_cast<float>(height_cell) *
                     (static_cast<float>(r) - (static_cast<float>(max_row) / 2 + 0.5f));
        }
    group_emitter_back = platform::make<platform::Group>(this);
    group_tiles = platform::make<platform::Group>(this);
    group_emitter_front = platform::make<platform::Group>(this);
    group_effect = platform::make<platform::Group>(this);
}

bool Board::isInside(int row, int col) const {
    return row >= 1 && row <= max_row && col >= 1 && col <= max_col;
}

Cell* Board::cell(int row, int col) {
    if (!isInside(row, col)) return nullptr;
    return &cells_[static_cast<size_t>((row - 1) * max_col + col - 1)];
}

const Cell* Board::cell(int row, int col) const {
    return const_cast<Board*>(this)->cell(row, col);
}

void Board::setValue(jewels::Column* column) {
    if (column) column->setValueToGrid();
}

void Board::setTypeTiles(int value, int row, int col) {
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
    return Guard{std::static_pointer_cast<Board>(shared_from_this()), epoch_};
}

std::shared_ptr<Board> Board::Guard::lock() const {
    auto b = board.lock();
    if (!b || b->isRemoved() || b->epoch_ != epoch) return nullptr;
    return b;
}

ScoreEvent Board::eventAt(int row, int col, int n) const {
    const Cell& c = *cell(row, col);
    return ScoreEvent{n, x + c.x, y + c.y};
}

std::shared_ptr<platform::DisplayObject> Board::startEmitter(platform::Group* layer, const char* file,
                                                             float ex, float ey, float alpha) {
    auto emitter = platform::Emitter::load(file);
    if (!emitter) return nullptr;
    layer->insert(emitter);
    emitter->x = ex, emitter->y = ey;
    emitter->alpha = alpha;
    emitter->start();
    return emitter;
}

void Board::move(std::function<void()> onDone) {
    for (int c = 1; c <= max_col; ++c)
        for (int r = max_row; r >= 1; --r) {
            Cell& cell = *this->cell(r, c);
            if (cell.value == 0) {
                for (int above = r - 1; above >= 1; --above) {
                    Cell& up = *this->cell(above, c);
                    if (up.value == 0) continue;
                    cell.value = up.value;
                    cell.tiles = std::move(up.tiles);
                    up.value = 0;
                    up.tiles = nullptr;
                    if (cell.tiles) cell.tiles->row = r, cell.tiles->col = c, cell.tiles->moved = true;
                    break;
                }
            }
            if (cell.tiles && cell.tiles->moved) {
                cell.tiles->moved = false;
                cell.tiles->x = cell.x, cell.tiles->y = cell.y;
                if (r > rules::kHiddenRows) cell.tiles->alpha = 1;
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

void Board::clearEmitter() {
    removeChildren(*group_emitter_back);
    removeChildren(*group_emitter_front);
}

void Board::destroy() {
    removeChildren(*group_emitter_back);
    removeChildren(*group_tiles);
    removeChildren(*group_emitter_front);
    removeChildren(*group_effect);
    for (Cell& c : cells_) c.value = 0, c.tiles = nullptr;
    stop();
}

void Board::newEffectGameover() {
    platform::SpriteSequence still;
    still.name = "still";
    still.count = 6;
    for (int r = max_row; r > rules::kHiddenRows; --r)
        for (int c = max_col; c >= 1; --c) {
            auto img = platform::make<platform::Sprite>(group_effect.get(), jewel_sheets::sheet_tiles(),
                                                        std::vector<platform::SpriteSequence>{still});
            img->setFrame(rules::kClearingJewel);
            img->x = cell(r, c)->x, img->y = cell(r, c)->y;
            img->alpha = 0;
        }
}

void Board::runEffectGameover(std::function<void()> onDone) {
    auto images = group_effect->children();
    int k = 0;
    for (auto& img : images) {
        platform::Tween tw;
        tw.alpha = 1;
        tw.time = 0;
        tw.delay = kCurtainStepMs * k;
        // Each row starts in column 9, so one sound per row.
        if (k % max_col == 0) {
            tw.onComplete = [] { sounds::playSound(sounds::sound("gameover")); };
        }
        clock_->animations().animate(img, std::move(tw));
        ++k;
    }
    Guard g = guard();
    timers_.add(
        after(kCurtainStepMs * (max_row - rules::kHiddenRows) * max_col, [g, onDone = std::move(onDone)] {
            if (g.lock() && onDone) onDone();
        }));
}

std::shared_ptr<Board> create(platform::Group* parent, float x, float y) {
    auto board = platform::make<Board>(parent);
    board->x = x;
    board->y = y - static_cast<float>(rules::kCellHeight * rules::kHiddenRows) / 2;
    return board;
}

}  // namespace board
