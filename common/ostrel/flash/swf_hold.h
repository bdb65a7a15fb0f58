// SwfHold: a counted hold on an asset file (HalvaneSWF). Every object that the file hands out
// (createMovieClip, createDisplayObject) keeps one, because it draws with the file's textures
// and plays the timelines its templates own. When the resource manager unloads or reloads the
// file while such objects live, the file is not freed under them: it is orphaned and freed when
// the last hold goes. The children an object owns are covered by its hold; a child detached
// and kept after its owner is deleted is not.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class HalvaneSWF;

// What a file and its holds share: the file (null once it is deleted, so a hold that outlives
// a file deleted directly does nothing), the number of holds, and whether the file was given up.
struct SwfHoldBlock {
  HalvaneSWF* file = nullptr;
  int32_t holds = 0;
  bool orphaned = false;
};

class SwfHold {
 public:
  SwfHold() = default;
  explicit SwfHold(HalvaneSWF* file);
  SwfHold(const SwfHold&) = delete;
  SwfHold& operator=(const SwfHold&) = delete;
  SwfHold(SwfHold&& other) noexcept = default;
  SwfHold& operator=(SwfHold&& other) noexcept;
  ~SwfHold() { reset(); }

  // Lets go of the file (an orphaned file whose last hold this was is freed).
  void reset();
  // The held file, or null (also once the file was deleted). Valid while this hold is kept.
  HalvaneSWF* get() const { return m_block != nullptr ? m_block->file : nullptr; }

 private:
  std::shared_ptr<SwfHoldBlock> m_block;
};

}  // namespace ostrel
