/*
 * Connects file suffixes to the loaders of textures, bitmap fonts and asset files, and implements
 * those loaders and the resource manager's typed lookups for them. Each loader owns its product:
 * the texture and font loaders delete theirs directly, the font one also keeping the FontManager's
 * list in step, while the asset-file loader hands its file to HalvaneSWF::destroyWhenUnused
 * through a custom deleter. The lookups fetch a loader by name, report a missing or mistyped one
 * through the Debugger, and cast it to the loader type.
 */
#include "common/ostrel/flash/display_loaders.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

template <class Loader>
ResourceDataLoader* makeLoader() {
  // One generic creator per loader class, so the factory can store plain function pointers.
  return new Loader();
}

}  // namespace

void registerDisplayLoaders(DataLoaderFactory& factory) {
  factory.registerLoader("png", &makeLoader<DataLoaderTexture>);
  factory.registerLoader("pvr", &makeLoader<DataLoaderTexture>);
  factory.registerLoader("fnt", &makeLoader<DataLoaderFont>);
  factory.registerLoader(".sc", &makeLoader<DataLoaderFlash>);
}

// --- Loaders -----------------------------------------------------------------------------------

DataLoaderTexture::~DataLoaderTexture() {
  if (m_texture != nullptr) {
    m_texture->release();
    delete m_texture;
    m_texture = nullptr;
  }
}

void DataLoaderTexture::loadFile(const char* path) {
  delete m_texture;
  m_texture = new Texture();
  // A failed load still leaves the new empty texture as the product, so getData is not null after
  // a load.
  if (path == nullptr || m_texture->loadFromFile(path, 1, 1) == 0) {
    Debugger::warning(String::format("cant create texture: %s", path != nullptr ? path : "(null)"));
  }
}

DataLoaderFont::~DataLoaderFont() {
  if (m_font != nullptr) {
    if (FontManager* manager = FontManager::getInstance()) manager->removeFont(m_font);
    delete m_font;
    m_font = nullptr;
  }
}

void DataLoaderFont::loadFile(const char* path) {
  if (m_font != nullptr) {
    // The old font leaves the manager before it is deleted, so the manager holds no pointer to
    // freed memory.
    if (FontManager* manager = FontManager::getInstance()) manager->removeFont(m_font);
    delete m_font;
  }
  m_font = Font::load(path);
  if (m_font == nullptr) {
    Debugger::warning(String::format("Can't load font: %s", path != nullptr ? path : "(null)"));
    // On failure m_font stays null and nothing is added to the manager.
    return;
  }
  if (FontManager* manager = FontManager::getInstance()) manager->addFont(m_font);
}

void DataLoaderFlash::GiveUpFile::operator()(HalvaneSWF* file) const {
  // The file is not deleted here; destroyWhenUnused decides when, as objects it handed out may
  // still refer to it.
  HalvaneSWF::destroyWhenUnused(file);
}

DataLoaderFlash::~DataLoaderFlash() = default;

void DataLoaderFlash::loadFile(const char* path) {
  if (m_swf != nullptr) return;
  m_swf.reset(new HalvaneSWF());
  m_swf->load(path);
}

// --- The resource manager's answers for display content ------------------------------------------

Font* ResourceManager::getFont(const char* name) {
  ResourceDataLoader* loader = getResource(name);
  if (loader == nullptr || loader->getType() != ResourceDataLoader::kTypeFont) {
    Debugger::error(String::format("No such font loaded: %s", name != nullptr ? name : "(null)"));
  }
  return static_cast<DataLoaderFont*>(loader)->getFont();
}

HalvaneSWF* ResourceManager::getSWF(const char* name) {
  ResourceDataLoader* loader = getResource(name);
  if (loader == nullptr || loader->getType() != ResourceDataLoader::kTypeFlash) {
    Debugger::error(
        String::format("Trying to load MovieClip from resource which is not yet loaded: %s",
                       name != nullptr ? name : "(null)"));
  }
  return static_cast<DataLoaderFlash*>(loader)->getSWF();
}

MovieClip* ResourceManager::getMovieClip(const char* fileName, const char* exportName) {
  HalvaneSWF* swf = getSWF(fileName);
  // A missing asset file and a missing export both end in the same warning and a null result.
  MovieClip* clip = swf != nullptr ? swf->createMovieClip(exportName) : nullptr;
  if (clip == nullptr) {
    Debugger::warning(String::format("Unable to create MovieClip, export name %s, file name %s",
                                     exportName != nullptr ? exportName : "(null)",
                                     fileName != nullptr ? fileName : "(null)"));
  }
  return clip;
}

}  // namespace ostrel
