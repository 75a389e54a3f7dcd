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

// How large a picture may decode.
struct PictureLimit {
    int maxSide = kMaxPictureSide;
    long maxPixels = long(kMaxPictureSide) * kMaxPictureSide;
};

// A picture fetched from the web for an ad is shown at most a screen's size, so it may hold no more than a
// screenful of the game's logical screen, either way up: 3.5 MiB decoded.
constexpr PictureLimit kDownloadedPicture{1280, 1280L * 720};

// The size a PNG or JPEG file declares in its header; nullopt for any other file or a damaged header.
std::optional<PictureSize> readPictureSize(const std::filesystem::path& path);

// True for a PNG or JPEG within kMaxPictureSide on both sides.
bool isAcceptablePicture(const std::filesystem::path& path);

// True for a PNG or JPEG within the limit that also decodes whole, to the size its header declares: a file
// cut short or a header with nothing behind it is refused. Costs a full decode.
bool decodesWithin(const std::filesystem::path& path, PictureLimit limit);

// Decodes an acceptable picture with the one decoder its header names; nullptr, with SDL_image's error set,
// for anything else.
SDL_Surface* loadPicture(const std::filesystem::path& path);

}  // namespace platform
