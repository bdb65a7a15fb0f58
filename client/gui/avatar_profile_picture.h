// AvatarProfilePicture: a friend's social-network profile picture inside a list row. The path
// of the local picture file comes from the social-network manager (which queues its download
// when the friend's picture address is known); once the file exists the image cache loads it,
// and the picture draws one textured quad in place of a placeholder child of the row's clip,
// replacing the placeholder exactly once, at the first frame the texture is there. Until then
// the placeholder stays. The row calls prepareDraw, then update, every frame.
#pragma once

#include "common/ostrel/flash/shape.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {

class ImageCache;

// Where the profile pictures of friends are stored (the social-network manager answers it).
class ProfilePicturePaths {
 public:
  virtual ~ProfilePicturePaths() = default;
  // The local file of the friend's picture ("profile_pic_<high>-<low>" in the picture folder);
  // queues its download when the picture address is known.
  virtual String getPicturePath(const LogicLong& userId) = 0;
};

class AvatarProfilePicture : public Shape {
 public:
  // paths is not owned and outlives the picture; placeholder is a child of the row's clip
  // (deleted when the picture takes its place).
  AvatarProfilePicture(ProfilePicturePaths* paths, const LogicLong& userId,
                       DisplayObject* placeholder);
  ~AvatarProfilePicture() override;

  // Asks for the picture's path once.
  void requestPath();
  // Not visible: the quad draws without texture. Visible: waits for the path and the file, then
  // asks the cache for the picture every frame.
  void update(ImageCache& cache, bool visible);
  // Builds the quad over the placeholder's bounds at the first frame the texture is there and
  // takes the placeholder's place; keeps the quad's texture current.
  void prepareDraw(ImageCache& cache, bool visible);
  // Takes the placeholder's place in its parent clip (index, matrix, colour transform) and
  // deletes it.
  void replacePlaceholder();

  bool isRequested() const { return m_requested; }
  bool isLoaded() const { return m_loaded; }
  bool hasQuad() const { return m_quadBuilt; }
  const String& getPicturePath() const { return m_picturePath; }
  DisplayObject* getPlaceholder() const { return m_placeholder; }

 private:
  ProfilePicturePaths* m_paths;
  bool m_requested = false;
  LogicLong m_userId;
  String m_picturePath;
  bool m_loaded = false;
  bool m_quadBuilt = false;
  // Borrowed: a child of its clip, which owns it until replacePlaceholder takes its place and
  // deletes it.
  DisplayObject* m_placeholder;
};

}  // namespace ostrel
