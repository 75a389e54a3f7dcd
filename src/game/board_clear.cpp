// Clearing passes and chains, the two colour clears and the final break of a won level.
#include <cmath>

#include "platform/device.h"
#include "platform/particles.h"
#include "platform/runtime.h"
#include "app/sounds.h"
#include "game/saved_state.h"
#include "ui/blink.h"
#include "game/board.h"
#include "game/jewel_kind.h"
#include "game/lightning.h"
#include "game/rules.h"

namespace board {

namespace {

// Clears jewels in delayed steps on the board's clock. A normal pass searches, blinks, spins and
// breaks its jewels, waits, applies gravity and then calls clearLines again, until a search finds
// nothing and onChainEnd is called. The colour clears choose their cells by value instead and join
// that same chain once their jewels are gone. The continuations check a Guard, so stopping the
// board cuts a chain short without onChainEnd. Counters that several callbacks share live in
// shared state, because the method that started them has returned by then.
constexpr double kBreakDelayMs = 2;      // after the blink, before the spins start
constexpr double kAfterSpinMs = 1;       // after a spin, before its break
constexpr double kCompleteMs = 300;      // after the last break, before the pass goes on
constexpr double kGravityDelayMs = 100;  // after a pass, before gravity and the next pass
constexpr double kMarkSpecialMs = 30;    // the glow on the cell where a special jewel will appear
constexpr double kStrikeMs = 320;        // one lightning strike: 4 drawings 80 ms apart

void sound(const char* name, std::optional<int> channel = {}, bool replace = false) {
    sound_channels::PlayOptions options;
    options.channel = channel;
    sounds::playSound(sounds::sound(name), options, replace);
}

// Colour bombs and exploding jewels have no break of their own: they take a random colour's.
int breakColour(int value, platform::Random& random) {
    // A break colour of 0 means the value has none. Only then is a number drawn from the stream,
    // so the order in which jewels break affects later draws.
    if (int c = jewel_kind::of(value).breakColour) return c;
    return random.integer(1, jewel_kind::kColours);
}

void stopEffect(const std::weak_ptr<platform::DisplayObject>& weak) {
    // The effect may have been freed or never loaded; the pointer and the cast are then null and
    // nothing is done.
    auto object = weak.lock();
    if (auto* e = dynamic_cast<platform::Emitter*>(object.get())) e->stop();
}

}  // namespace

void Board::breakJewel(const std::shared_ptr<jewels::Jewel>& jewel, int row, int col) {
    // The position must be on the board; the cell is used unchecked.
    Cell& c = *cell(row, col);
    if (jewel && !jewel->isRemoved()) {
        if (jewel_kind::of(jewel->value).explodes) {
            startEmitter(backEffectLayer.get(), "data/burm.json", c.x, c.y, 1);
            sound("electro_explode", sound_channels::channel::explode, false);
        }
        jewel->playBreak(breakColour(jewel->value, random()));
    }
    // Emptied even when there is no jewel to break. The sprite, if any, plays on without its cell,
    // which is free for another jewel from here on.
    c.value = 0;
    c.jewel = nullptr;
}

void Board::blink(const CellList& cells, BreakKind kind, float effectX, float effectY,
                  std::function<void(std::shared_ptr<platform::DisplayObject>)> onDone) {
    std::shared_ptr<platform::DisplayObject> effect;
    if (kind == BreakKind::colourClear) {
        effect = startEmitter(backEffectLayer.get(), "data/ef_eat_2.json", effectX, effectY, 0.7f);
    } else if (kind == BreakKind::explosivePass) {
        // One effect serves the whole pass: the first exploding jewel in list order gets it, even
        // if the list holds several.
        for (auto [r, c] : cells)
            if (jewel_kind::of(cell(r, c)->value).explodes) {
                effect = startEmitter(backEffectLayer.get(), "data/ef_eat_1.json", cell(r, c)->x,
                                      cell(r, c)->y, 0.7f);
                break;
            }
    }
    struct State {
        int left = 0;
        std::shared_ptr<platform::DisplayObject> effect;
        std::function<void(std::shared_ptr<platform::DisplayObject>)> onDone;
    };
    auto state = std::make_shared<State>();
    state->effect = effect;
    state->onDone = std::move(onDone);
    // All sprites are counted before a fade starts. Counting while starting them would let an
    // early finish bring the count to zero and call onDone too soon.
    for (auto [r, c] : cells)
        if (cell(r, c)->jewel) ++state->left;
    // Without sprites no fade would report back, so onDone is called here, before blink returns.
    if (state->left == 0) {
        state->onDone(state->effect);
        return;
    }
    for (auto [r, c] : cells) {
        if (!cell(r, c)->jewel) continue;
        blink::fadeThree(clock_->animations(), cell(r, c)->jewel, [state] {
            if (--state->left == 0) state->onDone(state->effect);
        });
    }
}

void Board::breakCells(CellList cells, float effectX, float effectY, BreakKind kind, int carried,
                       std::function<void()> onDone) {
    // With nothing to break, onDone runs before this method returns. The code below relies on a
    // first cell being there.
    if (cells.empty()) {
        if (onDone) onDone();
        return;
    }
    Guard g = guard();
    auto spin = [g, cells, kind, carried, onDone](std::shared_ptr<platform::DisplayObject> effectObj) {
        auto b = g.lock();
        if (!b) return;
        struct State {
            size_t left;
            std::weak_ptr<platform::DisplayObject> effect;
        };
        // The effect is held weakly, so that waiting for the last jewel doesn't keep it alive.
        auto state = std::make_shared<State>(State{cells.size(), effectObj});
        auto finishOne = [g, state, onDone] {
            // Only the last report goes on: with 3 cells the first two calls leave 2 and 1, and
            // the third starts the wait. A cell that reported twice would end the pass early.
            if (--state->left > 0) return;
            auto b = g.lock();
            if (!b) return;
            sound("crack", sound_channels::channel::crack, true);
            stopEffect(state->effect);
            b->timers_.set("passDone", b->after(kCompleteMs, [g, onDone] {
                if (g.lock() && onDone) onDone();
            }));
        };
        for (auto [r, c] : cells) {
            auto jewel = b->cell(r, c)->jewel;
            // A cell without a sprite has no spin to wait for, but it must still report, or the
            // count would never reach zero.
            if (!jewel) {
                b->cell(r, c)->value = 0;
                finishOne();
                continue;
            }
            // The jewel's own listener captures this pointer; a shared one would make the jewel
            // keep itself alive.
            std::weak_ptr<jewels::Jewel> wj = jewel;
            auto fired = std::make_shared<bool>(false);
            jewel->addEventListener("sprite", [g, wj, r, c, fired, finishOne](platform::Event& e) {
                // The listener is not taken off again, so a later "ended" phase of the same sprite
                // must not break the jewel a second time.
                if (*fired || static_cast<platform::SpriteEvent&>(e).phase != "ended") return false;
                *fired = true;
                // Not kept in the collection: a short hop out of the sprite's own event.
                auto board = g.lock();
                if (!board) return false;
                board->after(kAfterSpinMs, [g, wj, r, c, finishOne] {
                    auto b = g.lock();
                    auto j = wj.lock();
                    // The jewel can be removed during the short delay, so it is looked at again
                    // before its break.
                    if (!b || !j || j->isRemoved()) return;
                    b->breakJewel(j, r, c);
                    finishOne();
                });
                return false;
            });
            // Started only after the listener is in place, so that the end of the spin can't be
            // missed.
            jewel->setSequence("anim");
            jewel->play();
        }
        auto [firstRow, firstCol] = cells.front();
        for (size_t i = 0; i < cells.size(); ++i) {
            b->timers_.set("markSpecial", b->after(kMarkSpecialMs, [g, kind, carried, firstRow, firstCol] {
                auto b = g.lock();
                // The glow is for a plain pass whose running count has reached the threshold.
                // Colour clears pass 0 as carried and an explosive pass is of another kind, so
                // neither shows it.
                if (!b || kind != BreakKind::plainPass || carried < rules::kJewelsForExplosive) return;
                sound("boost_boost", sound_channels::channel::effect, true);
                const Cell& first = *b->cell(firstRow, firstCol);
                b->startEmitter(b->frontEffectLayer.get(), "data/ef_tiles_effect.json", first.x, first.y, 1);
            }));
        }
    };
    blink(cells, kind, effectX, effectY, [g, spin](std::shared_ptr<platform::DisplayObject> effectObj) {
        auto b = g.lock();
        if (!b) return;
        b->timers_.set("breakDelay", b->after(kBreakDelayMs, [spin, effectObj] { spin(effectObj); }));
    });
}

void Board::clearLines(Callbacks cb, std::optional<int> depth, std::optional<int> carried) {
    // The first pass has depth 0 and each later one adds 1. If two passes clear jewels, the third
    // search finds nothing and onChainEnd gets 2; if the first search finds nothing it gets 0.
    const int passDepth = depth ? *depth + 1 : 0;
    SearchResult found = search();
    if (found.cells.empty()) {
        if (cb.onChainEnd) cb.onChainEnd(passDepth);
        return;
    }
    const int n = static_cast<int>(found.cells.size());
    // The count runs through the chain: passes of 3 and then 4 jewels give 3 and 7. The score
    // event still gets only this pass's n.
    const int count = carried ? *carried + n : n;
    int sumRow = 0, sumCol = 0;
    for (auto [r, c] : found.cells) sumRow += r, sumCol += c;
    // The points show at the average cell, rounded down by integer division: rows 10, 11 and 11
    // give 32 / 3 = 10. n can't be zero, as the empty search has returned above.
    ScoreEvent event = eventAt(sumRow / n, sumCol / n, n);
    if (cb.onScore) cb.onScore(event);
    // A special jewel the pass makes appears in the first cell of the list.
    auto [firstRow, firstCol] = found.cells.front();
    const bool explosive = found.explosive;
    Guard g = guard();
    breakCells(found.cells, cell(firstRow, firstCol)->x, cell(firstRow, firstCol)->y,
               explosive ? BreakKind::explosivePass : BreakKind::plainPass, count,
               [g, cb, event, passDepth, count, explosive, firstRow, firstCol] {
                   auto b = g.lock();
                   if (!b) return;
                   std::optional<int> next = count;
                   // An explosive pass makes no special jewel, but its jewels stay in the count
                   // for the next pass.
                   if (!explosive) {
                       if (const int special = jewel_kind::madeByChain(count)) {
                           auto jewel = jewels::newJewel(*b, special, firstRow, firstCol);
                           // Like every jewel, it stays hidden until it stands in the visible rows.
                           if (jewel && firstRow <= rules::kHiddenRows) jewel->alpha = 0;
                           // The break has emptied this cell. The special jewel is put in before
                           // gravity runs, so it falls with the others and the next search sees
                           // it.
                           b->cell(firstRow, firstCol)->jewel = jewel;
                           b->cell(firstRow, firstCol)->value = special;
                           // A special jewel uses up the count, and the next pass starts again
                           // from its own jewels.
                           next.reset();
                       }
                   }
                   b->timers_.set("gravityDelay", b->after(kGravityDelayMs, [g, cb, event, passDepth, next] {
                       auto b = g.lock();
                       if (!b) return;
                       // Gravity comes first, because onCleared is promised a settled board and
                       // the next search must see the jewels where they have landed.
                       b->applyGravity({});
                       if (cb.onCleared) cb.onCleared(event);
                       // This runs from a timer, so a long chain doesn't nest its passes on the
                       // call stack.
                       b->clearLines(cb, passDepth, next);
                   }));
               });
}

void Board::afterColourClear(const ScoreEvent& event, const Callbacks& cb) {
    applyGravity({});
    if (cb.onCleared) cb.onCleared(event);
    // Passing depth 0 counts the colour clear as the first pass, so the search that follows has
    // depth 1. Without a carried count, the jewels of the colour clear don't help to make a
    // special jewel.
    clearLines(cb, 0, std::nullopt);
}

void Board::clearColourWithBomb(int value, int row, int col, Callbacks cb) {
    const Cell* bomb = cell(row, col);
    CellList cells;
    for (const Cell& c : cells_)
        if (c.value == value) cells.emplace_back(c.row, c.col);
    // If the value is not on the board, or the bomb's position is off it, the chain ends at depth
    // 0 without a score event.
    if (cells.empty() || !bomb) {
        if (cb.onChainEnd) cb.onChainEnd(0);
        return;
    }
    // The points show at a fixed cell, row 12 / 2 = 6 and column (9 + 1) / 2 = 5. The size is read
    // here because the list is moved away below.
    ScoreEvent event = eventAt(rowCount / 2, (columnCount + 1) / 2, static_cast<int>(cells.size()));
    if (cb.onScore) cb.onScore(event);
    Guard g = guard();
    breakCells(std::move(cells), bomb->x, bomb->y, BreakKind::colourClear, 0, [g, event, cb] {
        if (auto b = g.lock()) b->afterColourClear(event, cb);
    });
}

void Board::clearColourWithLightning(int value, int row, int col, Callbacks cb) {
    const Cell* landing = cell(row, col);
    if (!landing) {
        if (cb.onChainEnd) cb.onChainEnd(0);
        return;
    }
    CellList cells;
    // The landing cell is left out here and added after the loop, so it is struck last and exactly
    // once, whatever its value. The list therefore has at least one cell, and it counts towards
    // the score.
    for (const Cell& c : cells_)
        if (c.value == value && !(c.row == row && c.col == col)) cells.emplace_back(c.row, c.col);
    cells.emplace_back(row, col);
    ScoreEvent event = eventAt(rowCount / 2, (columnCount + 1) / 2, static_cast<int>(cells.size()));
    if (cb.onScore) cb.onScore(event);
    Guard g = guard();
    const float fromX = landing->x, fromY = landing->y;
    // Goes to blink directly, not through breakCells, because here each jewel breaks when its own
    // bolt ends and there is no spin.
    blink(cells, BreakKind::colourClear, fromX, fromY,
          [g, cells, fromX, fromY, event, cb](std::shared_ptr<platform::DisplayObject> effectObj) {
              auto b = g.lock();
              if (!b) return;
              std::weak_ptr<platform::DisplayObject> effect = effectObj;
              for (size_t i = 0; i < cells.size(); ++i) {
                  auto [r, c] = cells[i];
                  const bool last = i + 1 == cells.size();
                  // All strikes are queued at once, spaced by their place in the list: three cells
                  // are struck at 0, 320 and 640 ms.
                  b->timers_.add(b->after(
                      kStrikeMs * static_cast<double>(i), [g, r, c, last, fromX, fromY, effect, event, cb] {
                          auto b = g.lock();
                          if (!b) return;
                          sound("laser_lp");
                          lightning::Options bolt;
                          bolt.outlineWidth = 5;
                          bolt.bolts = 1;
                          bolt.drawings = 4;
                          // The divisor must match the number of drawings above, so that a bolt
                          // lasts as long as its strike.
                          bolt.period = kStrikeMs / 4;
                          bolt.color = platform::Color{252 / 255.f, 252 / 255.f, 227 / 255.f, 1};
                          // On the board's clock a pause freezes the bolt together with the
                          // strikes still to come.
                          bolt.clock = b->clock_;
                          lightning::drawLightning(
                              b->frontEffectLayer.get(), fromX, fromY, b->cell(r, c)->x, b->cell(r, c)->y,
                              bolt, [g, r, c, last, effect, event, cb] {
                                  auto b = g.lock();
                                  if (!b) return;
                                  sound("laser_start");
                                  sound("crack", sound_channels::channel::crack, true);
                                  // The jewel is read from the cell at this moment; if there is
                                  // none, breakJewel still empties the cell.
                                  b->breakJewel(b->cell(r, c)->jewel, r, c);
                                  // Only the bolt to the landing cell ends the effect and lets the
                                  // chain go on.
                                  if (!last) return;
                                  stopEffect(effect);
                                  b->timers_.set("passDone", b->after(kCompleteMs, [g, event, cb] {
                                      if (auto b = g.lock()) b->afterColourClear(event, cb);
                                  }));
                              });
                      }));
              }
          });
}

void Board::breakAllJewels() {
    auto children = jewelLayer->children();
    int broken = 0;
    // Goes by the layer's children rather than the cells, from the last to the first. The cells
    // keep their values and pointers, as only the sprites are broken here.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto jewel = std::dynamic_pointer_cast<jewels::Jewel>(*it);
        if (!jewel || jewel->isRemoved()) continue;
        jewel->playBreak(breakColour(jewel->value, random()));
        ++broken;
    }
    if (broken > 0) sound("crack", sound_channels::channel::crack, true);
}

}  // namespace board
