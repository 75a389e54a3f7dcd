// Ordered listener lists that tolerate changes during delivery.
#include "platform/events.h"

#include <algorithm>

#include "platform/display.h"

namespace platform {

// Keeps callbacks in one ordered list and calls those whose name matches the event. Removal,
// whether asked for or because the owner has left the tree, first only marks an entry. Erasing
// waits until no dispatch is running, so a listener may add, remove or dispatch again on the same
// list.
bool isInTree(const std::weak_ptr<DisplayObject>& owner) {
    auto o = owner.lock();
    return o && !o->isRemoved();
}

ListenerId Listeners::add(std::string name, Listener fn, std::weak_ptr<DisplayObject> owner) {
    ListenerId id = nextId_++;
    // Noted now, because a weak_ptr that never had an owner later looks the same as one whose
    // owner has died.
    bool hasOwner = !owner.expired();
    entries_.push_back(
        {id, std::move(name), std::make_shared<Listener>(std::move(fn)), hasOwner, std::move(owner)});
    return id;
}

bool Listeners::remove(ListenerId id) {
    for (auto& e : entries_) {
        if (e.id == id && !e.removed) {
            e.removed = true;
            compact();
            return true;
        }
    }
    return false;
}

void Listeners::removeAll(const std::string& name) {
    for (auto& e : entries_)
        if (e.name == name) e.removed = true;
    compact();
}

void Listeners::clear() {
    for (auto& e : entries_) e.removed = true;
    compact();
}

bool Listeners::has(const std::string& name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return !e.removed && e.name == name; });
}

bool Listeners::dispatch(Event& e, bool stopWhenConsumed) {
    bool consumed = false;
    ++walking_;
    // Entries added during the walk sit past `count` and wait for the next event.
    size_t count = entries_.size();
    for (size_t i = 0; i < count && i < entries_.size(); ++i) {
        if (entries_[i].removed || entries_[i].name != e.name) continue;
        if (entries_[i].hasOwner && !isInTree(entries_[i].owner)) {
            entries_[i].removed = true;
            continue;
        }
        auto fn = entries_[i].fn;
        if ((*fn)(e)) {
            consumed = true;
            if (stopWhenConsumed) break;
        }
    }
    --walking_;
    compact();
    return consumed;
}

void Listeners::compact() {
    // A count, not a flag, since dispatches can nest. If an inner one erased entry 0 while the
    // outer one stood at index 2, the outer one would skip an entry.
    if (walking_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

}  // namespace platform
