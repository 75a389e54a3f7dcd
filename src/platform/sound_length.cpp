// Sound lengths from file headers, so that the headless mixer keeps real timing without a decoder.
#include "platform/sound_length.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
uint64_t le64(const uint8_t* p) {
    return le32(p) | uint64_t(le32(p + 4)) << 32;
}

bool hasTag(const Bytes& b, size_t pos, const char* tag) {
    size_t n = std::strlen(tag);
    return pos + n <= b.size() && std::memcmp(b.data() + pos, tag, n) == 0;
}

// The reason a file was refused, or the length.
struct Result {
    std::optional<double> ms;
    std::string error;
};
Result fail(std::string why) {
    return {std::nullopt, std::move(why)};
}

// ---- WAV: the data chunk's size over the byte rate from the fmt chunk.
Result wavLength(const Bytes& b) {
    uint32_t formatTag = 0, sampleRate = 0, byteRate = 0, blockAlign = 0;
    std::optional<uint64_t> dataBytes, factFrames;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        uint32_t size = le32(&b[pos + 4]);
        size_t body = pos + 8;
        if (hasTag(b, pos, "fmt ") && size >= 16 && body + 16 <= b.size()) {
            formatTag = le16(&b[body]);
            sampleRate = le32(&b[body + 4]);
            byteRate = le32(&b[body + 8]);
            blockAlign = le16(&b[body + 12]);
        } else if (hasTag(b, pos, "fact") && size >= 4 && body + 4 <= b.size()) {
            factFrames = le32(&b[body]);
        } else if (hasTag(b, pos, "data")) {
            // Streamed or cut-short files have a size that overshoots the file: count what is there.
            dataBytes = std::min<uint64_t>(size, b.size() - body);
        }
        pos = body + uint64_t(size) + (size & 1);
    }
    if (!dataBytes || sampleRate == 0 || byteRate == 0 || blockAlign == 0)
        return fail("WAV without fmt or data");
    const uint32_t kPcm = 1;
    if (factFrames && formatTag != kPcm) return {*factFrames * 1000.0 / sampleRate, ""};
    return {(*dataBytes - *dataBytes % blockAlign) * 1000.0 / byteRate, ""};
}

// ---- Ogg Vorbis: the last page's granule position counts the samples of the whole stream.
Result oggLength(const Bytes& b) {
    const size_t kPageHeader = 27;
    if (b.size() < kPageHeader) return fail("truncated Ogg page");
    size_t packet = kPageHeader + b[26];
    if (!hasTag(b, packet, "\x01vorbis") || packet + 16 > b.size())
        return fail("Ogg stream that is not Vorbis");
    uint32_t sampleRate = le32(&b[packet + 12]);
    uint32_t serial = le32(&b[14]);
    if (sampleRate == 0) return fail("Vorbis header without a sample rate");
    for (size_t pos = b.size() - kPageHeader + 1; pos-- > 0;) {
        if (!hasTag(b, pos, "OggS") || le32(&b[pos + 14]) != serial) continue;
        uint64_t granule = le64(&b[pos + 6]);
        if (granule != ~uint64_t(0)) return {granule * 1000.0 / sampleRate, ""};
    }
    return fail("Ogg stream without a granule position");
}

// ---- MP3: MPEG audio frame headers.
struct Frame {
    int version;  // header bits: 0 = MPEG 2.5, 2 = MPEG 2, 3 = MPEG 1
    int layer;    // 1, 2 or 3
    uint32_t sampleRate;
    uint32_t samples;
    uint32_t bytes;
    bool mono;
    bool sameStream(const Frame& o) const {
        return version == o.version && layer == o.layer && sampleRate == o.sampleRate;
    }
};

std::optional<Frame> parseFrame(const Bytes& b, size_t pos) {
    if (pos + 4 > b.size()) return std::nullopt;
    const uint8_t* h = &b[pos];
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    int version = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
    int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    // Free-format bitrate (index 0) gives no frame size to walk by; such files are not worth supporting.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static const uint16_t kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5, II and III
    };
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    Frame f{};
    f.version = version;
    f.layer = 4 - layerBits;
    bool mpeg1 = version == 3;
    f.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    uint32_t bitrate = 1000u * kBitrates[mpeg1 ? f.layer - 1 : (f.layer == 1 ? 3 : 4)][bitrateIndex];
    if (f.layer == 1) {
        f.samples = 384;
        f.bytes = (12 * bitrate / f.sampleRate + padding) * 4;
    } else {
        f.samples = (f.layer == 3 && !mpeg1) ? 576 : 1152;
        f.bytes = f.samples / 8 * bitrate / f.sampleRate + padding;
    }
    f.mono = (h[3] >> 6) == 3;
    return f;
}

// A frame header is only believed when the next frame follows it (or the data ends), so stray sync bits
// inside tags or damaged data are not taken for audio.
std::optional<Frame> frameAt(const Bytes& b, size_t pos, size_t end, const Frame* stream) {
    auto f = parseFrame(b, pos);
    if (!f || pos + f->bytes > end || (stream && !f->sameStream(*stream))) return std::nullopt;
    size_t next = pos + f->bytes;
    if (next == end) return f;
    auto g = parseFrame(b, next);
    return g && g->sameStream(*f) ? f : std::nullopt;
}

size_t findFrame(const Bytes& b, size_t pos, size_t end, const Frame* stream) {
    while (pos + 4 <= end && !frameAt(b, pos, end, stream)) ++pos;
    return pos;
}

size_t skipId3v2(const Bytes& b) {
    size_t pos = 0;
    while (hasTag(b, pos, "ID3") && pos + 10 <= b.size()) {
        const uint8_t* h = &b[pos];
        size_t size = (h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F);
        bool footer = h[5] & 0x10;
        pos += 10 + size + (footer ? 10 : 0);
    }
    return pos;
}

// Total samples from the encoder's Info/Xing header in the first frame, if it says how many frames follow.
std::optional<uint64_t> infoHeaderSamples(const Bytes& b, size_t frame, const Frame& f, bool* isInfoFrame) {
    *isInfoFrame = false;
    if (f.layer != 3) return std::nullopt;
    size_t sideInfo = f.version == 3 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
    size_t pos = frame + 4 + sideInfo;
    if (!hasTag(b, pos, "Xing") && !hasTag(b, pos, "Info")) return std::nullopt;
    *isInfoFrame = true;
    if (pos + 8 > b.size()) return std::nullopt;
    uint32_t flags = be32(&b[pos + 4]);
    pos += 8;
    if (!(flags & 1) || pos + 4 > b.size()) return std::nullopt;
    uint64_t samples = uint64_t(be32(&b[pos])) * f.samples;
    pos += 4 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The encoder's extension stores the delay it added in front and the padding at the end.
    const size_t kDelayOffset = 21;
    if (pos + kDelayOffset + 3 <= b.size() && (hasTag(b, pos, "LAME") || hasTag(b, pos, "Lavc"))) {
        const uint8_t* d = &b[pos + kDelayOffset];
        uint32_t delay = d[0] << 4 | d[1] >> 4, padding = (d[1] & 0x0F) << 8 | d[2];
        if (delay + padding < samples) samples -= delay + padding;
    }
    return samples;
}

Result mp3Length(const Bytes& b) {
    size_t end = b.size();
    if (end >= 128 && hasTag(b, end - 128, "TAG")) end -= 128;  // ID3v1 at the end
    size_t pos = findFrame(b, skipId3v2(b), end, nullptr);
    auto first = frameAt(b, pos, end, nullptr);
    if (!first) return fail("no MPEG audio frames");
    const double msPerSample = 1000.0 / first->sampleRate;
    bool isInfoFrame = false;
    if (auto samples = infoHeaderSamples(b, pos, *first, &isInfoFrame)) return {*samples * msPerSample, ""};
    if (isInfoFrame) pos += first->bytes;  // the header frame holds no audio
    uint64_t samples = 0;
    while (pos + 4 <= end) {
        if (auto f = frameAt(b, pos, end, &*first)) {
            samples += f->samples;
            pos += f->bytes;
        } else {
            pos = findFrame(b, pos + 1, end, &*first);
        }
    }
    return {samples * msPerSample, ""};
}

bool readFile(const std::filesystem::path& file, Bytes& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool looksLikeMp3(const Bytes& b, const std::filesystem::path& file) {
    return hasTag(b, 0, "ID3") || parseFrame(b, 0) || file.extension() == ".mp3";
}

}  // namespace

std::optional<double> soundLengthMs(const std::filesystem::path& file) {
    Bytes b;
    Result r;
    if (!readFile(file, b)) {
        r = fail("cannot read the file");
    } else if (hasTag(b, 0, "RIFF") && hasTag(b, 8, "WAVE")) {
        r = wavLength(b);
    } else if (hasTag(b, 0, "OggS")) {
        r = oggLength(b);
    } else if (looksLikeMp3(b, file)) {
        r = mp3Length(b);
    } else {
        r = fail("not a sound format the mixer knows (MP3, WAV, Ogg Vorbis)");
    }
    if (!r.ms) std::fprintf(stderr, "sound: %s: %s\n", file.string().c_str(), r.error.c_str());
    return r.ms;
}

}  // namespace platform
