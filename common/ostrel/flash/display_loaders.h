// The loaders of GL content, which the display target adds to the resource manager's loader
// factory (common/ostrel/data_loader.h has the base loaders and the factory):
//
//   suffix            loader             product (getData)
//   "png", "pvr"      DataLoaderTexture  Texture*
//   "fnt"             DataLoaderFont     Font*
//   ".sc"             DataLoaderFlash    HalvaneSWF* (the asset file; empty when rejected)
//
// This target also defines ResourceManager::getFont, getSWF and getMovieClip, the resource
// manager's typed answers for this content: a program that calls them links ostrel_display.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/data_loader.h"

namespace ostrel {

class Font;
class HalvaneSWF;
class Texture;

// Registers the texture, font and asset-file loaders into factory.
void registerDisplayLoaders(DataLoaderFactory& factory);

// A factory with the base loaders and the display loaders.
class DisplayLoaderFactory : public DataLoaderFactory {
 public:
  DisplayLoaderFactory() { registerDisplayLoaders(*this); }
};

class DataLoaderTexture : public ResourceDataLoader {
 public:
  ~DataLoaderTexture() override;
  // Clamp-to-edge wrapping and linear filtering. A file that cannot be decoded warns
  // "cant create texture: %s"; the empty texture stays the product.
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeTexture; }
  // Owned by the loader; lives until the file is unloaded.
  void* getData() const override { return m_texture; }
  Texture* getTexture() const { return m_texture; }

 private:
  Texture* m_texture = nullptr;
};

class DataLoaderFont : public ResourceDataLoader {
 public:
  ~DataLoaderFont() override;
  // Loads the font and adds it to the FontManager when there is one. A font that does not load
  // warns "Can't load font: %s".
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeFont; }
  // Owned by the loader; lives until the file is unloaded.
  void* getData() const override { return m_font; }
  Font* getFont() const { return m_font; }

 private:
  Font* m_font = nullptr;
};

class DataLoaderFlash : public ResourceDataLoader {
 public:
  ~DataLoaderFlash() override;
  // Reads the asset file once (a second load does nothing). A file the reader rejects leaves
  // an empty asset file (its warning names the file).
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeFlash; }
  void* getData() const override { return m_swf.get(); }
  // The asset file, owned by the loader; it lives until the file is unloaded or reloaded and
  // then until the last object it handed out is deleted (see SwfHold).
  HalvaneSWF* getSWF() const { return m_swf.get(); }

 private:
  struct GiveUpFile {
    void operator()(HalvaneSWF* file) const;
  };
  std::unique_ptr<HalvaneSWF, GiveUpFile> m_swf;
};

}  // namespace ostrel
