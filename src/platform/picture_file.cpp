// Picture headers read by hand: the PNG header chunk and the JPEG frame marker.
#include "platform/picture_file.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {

namespace {

// Finds a picture's pixel size from the first bytes of its file, without decoding it, and puts
// that check in front of the decoder. readPictureSize tries the PNG layout, rewinds and tries
// JPEG; loadPicture reaches IMG_Load only when both sides are within the limit. Both formats store
// numbers with the most significant byte first, which bigEndian turns into an integer.
uint32_t bigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

std::optional<PictureSize> checked(uint32_t w, uint32_t h) {
    // INT32_MAX is the most an int field can hold, so the casts below cannot change a size that
    // gets through.
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return std::nullopt;
    return PictureSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<PictureSize> pngSize(std::istream& in) {
    // Signature, then the header chunk's length and type, then width and height.
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    if (!std::equal(std::begin(kSignature), std::end(kSignature), head.begin())) return std::nullopt;
    // Bytes 8 to 11, the chunk length, are not compared.
    if (!std::equal(head.begin() + 12, head.begin() + 16, "IHDR")) return std::nullopt;
    return checked(bigEndian(&head[16], 4), bigEndian(&head[20], 4));
}

// Walks the marker segments up to the first start-of-frame, which holds the size.
std::optional<PictureSize> jpegSize(std::istream& in) {
    unsigned char soi[2] = {};
    if (!in.read(reinterpret_cast<char*>(soi), 2) || soi[0] != 0xff || soi[1] != 0xd8) return std::nullopt;
    // The cap ends the walk on a file made of endless tiny segments.
    for (int segments = 0; segments < 1000; ++segments) {
        int c = in.get();
        while (c == 0xff) c = in.get();  // fill bytes
        if (c == EOF) return std::nullopt;
        const int marker = c;
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        unsigned char len[2] = {};
        if (!in.read(reinterpret_cast<char*>(len), 2)) return std::nullopt;
        const uint32_t length = bigEndian(len, 2);
        if (length < 2) return std::nullopt;
        // 0xc4, 0xc8 and 0xcc lie in the range of the frame markers but do not start a frame.
        const bool startOfFrame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (startOfFrame) {
            unsigned char frame[5] = {};
            // The length counts its own two bytes, so 7 covers those and the five read here:
            // precision, height, width.
            if (length < 7 || !in.read(reinterpret_cast<char*>(frame), 5)) return std::nullopt;
            return checked(bigEndian(&frame[3], 2), bigEndian(&frame[1], 2));
        }
        if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end of picture or of the headers
        // The two length bytes are already read: a length of 16 skips 14.
        in.seekg(length - 2, std::ios::cur);
        if (!in) return std::nullopt;
    }
    return std::nullopt;
}

// A JPEG cut short still decodes, grey below the cut: its end-of-picture marker tells it whole. A few bytes
// after the marker are allowed, as some writers leave them.
bool jpegEndsWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size < 4) return false;
    const std::streamoff tail = std::min<std::streamoff>(size, 64);
    std::string end(static_cast<size_t>(tail), '\0');
    in.seekg(size - tail);
    if (!in.read(end.data(), tail)) return false;
    return end.find("\xff\xd9") != std::string::npos;
}

struct Header {
    PictureSize size;
    bool png = false;  // else a JPEG
};

std::optional<Header> readHeader(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    if (auto size = pngSize(in)) return Header{*size, true};
    in.clear();
    in.seekg(0);
    if (auto size = jpegSize(in)) return Header{*size, false};
    return std::nullopt;
}

// Decoded by the one decoder its header names: left to guess, SDL_image would try every format it knows on
// a file that only begins like a PNG or a JPEG.
SDL_Surface* decodeAs(const std::filesystem::path& path, const Header& header) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* s = header.png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    return s;
}

}  // namespace

std::optional<PictureSize> readPictureSize(const std::filesystem::path& path) {
    if (auto header = readHeader(path)) return header->size;
    return std::nullopt;
}

bool isAcceptablePicture(const std::filesystem::path& path) {
    auto size = readPictureSize(path);
    return size && size->width <= kMaxPictureSide && size->height <= kMaxPictureSide;
}

bool decodesWithin(const std::filesystem::path& path, PictureLimit limit) {
    const auto header = readHeader(path);
    if (!header) return false;
    const PictureSize size = header->size;
    if (size.width > limit.maxSide || size.height > limit.maxSide ||
        long(size.width) * size.height > limit.maxPixels)
        return false;
    if (!header->png && !jpegEndsWhole(path)) return false;
    SDL_Surface* s = decodeAs(path, *header);
    const bool whole = s && s->w == size.width && s->h == size.height;
    SDL_FreeSurface(s);
    return whole;
}

SDL_Surface* loadPicture(const std::filesystem::path& path) {
    const auto header = readHeader(path);
    if (!header || header->size.width > kMaxPictureSide || header->size.height > kMaxPictureSide) {
        IMG_SetError("not a PNG or JPEG of at most %d x %d pixels", kMaxPictureSide, kMaxPictureSide);
        return nullptr;
    }
    return decodeAs(path, *header);
}

}  // namespace platform
