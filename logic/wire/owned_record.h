// OwnedRecord: a unique_ptr for the logic's objects that are released the way every owner
// releases them (destruct, then delete): records, avatars, listeners, timers of a game.
#pragma once

#include <memory>

namespace ostrel {

// Releases a record: destruct, then delete.
template <class T>
struct RecordRelease {
  void operator()(T* record) const {
    record->destruct();
    delete record;
  }
};
template <class T>
using OwnedRecord = std::unique_ptr<T, RecordRelease<T>>;

// Releases what a holder owns while the holder still answers with it, then empties the holder:
// for parts whose release reaches back through their owner (a level's objects ask the level for
// its component manager and tile map as they are destroyed). unique_ptr's reset empties the
// holder first.
template <class T, class D>
void releaseHeld(std::unique_ptr<T, D>& held) {
  if (!held) return;
  held.get_deleter()(held.get());
  static_cast<void>(held.release());
}

}  // namespace ostrel
