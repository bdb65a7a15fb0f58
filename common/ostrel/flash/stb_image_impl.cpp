// The one definition of stb_image's decoder in the engine (PNG and the other formats it reads).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
