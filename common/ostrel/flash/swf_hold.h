// SwfHold: a counted hold on an asset file (HalvaneSWF). Every object that the file hands out
// (createMovieClip, createDisplayObject) keeps one, because it draws with the file's textures
// and plays the timelines its templates own. When the resource manager unloads or reloads the
// file while such objects live, the file is not freed under them: it is orphaned and freed when
// the last hold goes. The children an object owns are covered by its hold; a child detached
// and kept after its owner is deleted is not.
#pragma once

namespace ostrel {

class HalvaneSWF;

class SwfHold {
 public:
  SwfHold() = default;
  explicit SwfHold(HalvaneSWF* file);
  SwfHold(const SwfHold&) = delete;
  SwfHold& operator=(const SwfHold&) = delete;
  SwfHold(SwfHold&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
  SwfHold& operator=(SwfHold&& other) noexcept;
  ~SwfHold() { reset(); }

  // Lets go of the file (an orphaned file whose last hold this was is freed).
  void reset();
  // The held file, or null. Valid while this hold is kept.
  HalvaneSWF* get() const { return m_file; }

 private:
  HalvaneSWF* m_file = nullptr;
};

}  // namespace ostrel
