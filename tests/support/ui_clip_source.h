// The UI tests' clip source: asset files loaded through the resource manager, as the game loads
// them, so GUIHelpers::getMovieClip, ResourceManager::getMovieClip and the windows built on them
// find their clips. Over the built content folder (the project's own art and fonts), or over
// small generated ".sc" files (contentkit::scCompile of an ScFile) in a temporary content folder.
// It makes the Stage and the FontManager for its life; without a GL context of the test's own
// (HeadlessGl), it records GL calls instead (RecordingGl).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/resource_manager.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
class MovieClip;
}

namespace ostrel::test {

class RecordingGl;

class UiClipSource {
 public:
  // The fonts of the built content and the named asset files of it ("sc/ui.sc", ...). False
  // from ok() when the program runs outside a build directory.
  static std::unique_ptr<UiClipSource> overBuiltContent(const std::vector<std::string>& files,
                                                        bool recordGl = true);
  // Generated files: name ("sc/test.sc") -> the file's bytes. withBuiltFonts adds the built
  // content's fonts (text fields then measure and draw).
  static std::unique_ptr<UiClipSource> overGeneratedFiles(
      const std::map<std::string, std::vector<uint8_t>>& files, bool withBuiltFonts = false,
      bool recordGl = true);

  ~UiClipSource();
  UiClipSource(const UiClipSource&) = delete;
  UiClipSource& operator=(const UiClipSource&) = delete;

  // Every file loaded.
  bool ok() const { return m_ok; }
  // A new clip (owned by the caller), or null with the resource manager's warning.
  MovieClip* getMovieClip(const char* file, const char* exportName) const;
  // Sets the Stage's size in stage units (what windows fit and centre to) with an empty frame.
  void setStageSize(int32_t width, int32_t height);
  // Where the files are (the built content folder or the temporary one).
  const std::string& folder() const { return m_folder; }

 private:
  UiClipSource(std::string folder, const std::vector<std::string>& files, bool recordGl);

  struct Listener : ResourceListener {
    void onResourcesLoaded() override {}
  };
  std::unique_ptr<ScopedTempDir> m_temp;
  std::unique_ptr<RecordingGl> m_gl;
  std::unique_ptr<Listener> m_listener;
  std::string m_folder;
  bool m_ok = false;
};

}  // namespace ostrel::test
