// What a picture file says about itself before it is decoded, and the loading that trusts it.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>

namespace platform {

// Decoding costs width x height x 4 bytes whatever the file's own size, so a small file can ask for
// gigabytes: pictures wider or taller than this are refused unread.
constexpr int kMaxPictureSide = 4096;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size a PNG or JPEG file declares in its header; nullopt for any other file or a damaged header.
std::optional<PictureSize> readPictureSize(const std::filesystem::path& path);

// True for a PNG or JPEG within kMaxPictureSide on both sides.
bool isAcceptablePicture(const std::filesystem::path& path);

// Decodes an acceptable picture; nullptr, with SDL_image's error set, for anything else.
SDL_Surface* loadPicture(const std::filesystem::path& path);

}  // namespace platform
