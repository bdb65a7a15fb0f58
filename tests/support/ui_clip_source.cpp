/*
 * Builds a UiClipSource over a content folder. The factories choose the folder and the file list,
 * and the constructor creates the Stage and the FontManager, loads every file synchronously
 * through the ResourceManager and records whether all of them loaded. The destructor tears
 * everything down in reverse order.
 */
#include "tests/support/ui_clip_source.h"

#include <filesystem>
#include <utility>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"
#include "tests/support/recording_gl.h"

namespace ostrel::test {

namespace {

const std::vector<std::string> kFonts = {"font/font_0.fnt", "font/font_1.fnt"};

}  // namespace

std::unique_ptr<UiClipSource> UiClipSource::overBuiltContent(const std::vector<std::string>& files,
                                                             bool recordGl) {
  const std::string folder = test_support::builtContentDir();
  // Outside a build directory there is no built content, so the folder is left empty. The
  // constructor then skips loading and ok() stays false.
  if (test_support::projectSourceDir().empty()) {
    return std::unique_ptr<UiClipSource>(new UiClipSource(std::string(), {}, recordGl));
  }
  std::vector<std::string> all = kFonts;
  all.insert(all.end(), files.begin(), files.end());
  return std::unique_ptr<UiClipSource>(new UiClipSource(folder, all, recordGl));
}

std::unique_ptr<UiClipSource> UiClipSource::overGeneratedFiles(
    const std::map<std::string, std::vector<uint8_t>>& files, bool withBuiltFonts, bool recordGl) {
  // The directory is moved into the source at the end, so the generated files live until the
  // source is destroyed.
  auto temp = std::make_unique<ScopedTempDir>();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    writeFile(temp->path() / name, bytes);
    names.push_back(name);
  }
  const std::string built = test_support::builtContentDir();
  if (withBuiltFonts && !test_support::projectSourceDir().empty()) {
    for (const std::string& font : kFonts) {
      const std::filesystem::path from = std::filesystem::path(built) / font;
      std::filesystem::create_directories((temp->path() / font).parent_path());
      std::error_code ec;
      // Copy errors land in ec and are not checked here.
      std::filesystem::copy_file(from, temp->path() / font, ec);
      // The font's page beside it ("font_<n>_0.png").
      const std::string page = font.substr(0, font.size() - 4) + "_0.png";
      std::filesystem::copy_file(std::filesystem::path(built) / page, temp->path() / page, ec);
      // Each font is inserted at the front, so fonts are queued before the generated files, with
      // font_1 ahead of font_0.
      names.insert(names.begin(), font);
    }
  }
  const std::string folder = temp->path().string();
  std::unique_ptr<UiClipSource> source(new UiClipSource(folder, names, recordGl));
  source->m_temp = std::move(temp);
  return source;
}

UiClipSource::UiClipSource(std::string folder, const std::vector<std::string>& files, bool recordGl)
    : m_folder(std::move(folder)) {
  if (recordGl) m_gl = std::make_unique<RecordingGl>();
  Stage::createInstance();
  FontManager::createInstance();
  // The Stage and the FontManager exist even without a folder, so the destructor's teardown
  // applies in both cases.
  if (m_folder.empty()) return;
  ResourceManager::init(new DisplayLoaderFactory(), m_folder.c_str());
  m_listener = std::make_unique<Listener>();
  for (const std::string& f : files) m_listener->addFile(f.c_str());
  m_listener->startLoading();
  while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  m_ok = true;
  // m_ok is ANDed over every file, so a single file that failed to load makes ok() false.
  for (const std::string& f : files) {
    m_ok &= ResourceManager::isResourceLoaded(f.c_str());
    // An asset file that broke a rule counts as loaded but holds nothing.
    if (m_ok && f.size() > 3 && f.compare(f.size() - 3, 3, ".sc") == 0) {
      m_ok &= ResourceManager::getSWF(f.c_str())->isLoaded();
    }
  }
}

UiClipSource::~UiClipSource() {
  if (Stage* stage = Stage::getInstance()) stage->getRoot()->removeAllChildren();
  m_listener.reset();
  // The resource manager is destroyed only when the constructor initialised it, which it does only
  // for a non-empty folder.
  if (!m_folder.empty()) ResourceManager::destroy();
  FontManager::destroyInstance();
  Stage::destroyInstance();
  m_gl.reset();
}

MovieClip* UiClipSource::getMovieClip(const char* file, const char* exportName) const {
  return ResourceManager::getMovieClip(file, exportName);
}

void UiClipSource::setStageSize(int32_t width, int32_t height) {
  Stage* stage = Stage::getInstance();
  // An empty frame at the given size sets the stage's dimensions.
  stage->beginFrame(0, 0, width, height);
  stage->endFrame();
}

}  // namespace ostrel::test
