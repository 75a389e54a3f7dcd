// The plays bundle that proves a score: its form, its digests, and whether the replayed plays make one game.
#include "plays.h"

#include <openssl/evp.h>

namespace service {

namespace {

// Reads `bytes` bytes, at most 4, lowest byte first: 2C 01 gives 0x2C + 0x01 * 256 = 300. It
// checks no bounds, so callers make sure that `at + bytes` lies within `s`.
uint32_t little(std::string_view s, size_t at, size_t bytes) {
    uint32_t v = 0;
    // Where char is signed, a byte of 0x80 or more would sign-extend without the unsigned char
    // cast and set the higher bits of `v`.
    for (size_t i = 0; i < bytes; ++i) v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// Indexes count from 0, messages from 1.
std::string playName(size_t index) {
    return "play " + std::to_string(index + 1);
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    return out;
}

// Takes the bundle by value so that it can be moved into the result. `why` is written only on
// failure.
std::optional<Plays> readPlays(std::string bundle, std::string& why) {
    std::string_view b = bundle;
    if (b.size() > kMaxBundleBytes) {
        why = "the bundle is over 4 MiB";
        return std::nullopt;
    }
    // The header takes 7 bytes: 4 of tag, 1 of version and 2 of play count. This test makes the
    // fixed reads at offsets 4 to 6 valid.
    if (b.size() < 7 || b.substr(0, 4) != "GFPB") {
        why = "not a plays bundle";
        return std::nullopt;
    }
    if (b[4] != 1) {
        why = "bundle version " + std::to_string(static_cast<unsigned char>(b[4])) + " is unknown";
        return std::nullopt;
    }
    size_t count = little(b, 5, 2);
    if (count < 1 || count > kMaxPlays) {
        why = "it holds " + std::to_string(count) + " plays (1 to 128)";
        return std::nullopt;
    }
    Plays plays;
    size_t at = 7;
    for (size_t i = 0; i < count; ++i) {
        // `at` never passes `b.size()`, so the unsigned subtraction cannot wrap; `at + length >
        // b.size()` is avoided in the same way below.
        if (b.size() - at < 4) {
            why = "it ends before " + playName(i);
            return std::nullopt;
        }
        size_t length = little(b, at, 4);
        at += 4;
        if (length < 1 || length > kMaxPlayBytes) {
            why = playName(i) + " is " + std::to_string(length) + " bytes long (1 to 262144)";
            return std::nullopt;
        }
        if (b.size() - at < length) {
            why = playName(i) + " is cut short";
            return std::nullopt;
        }
        plays.spans.emplace_back(at, length);
        at += length;
    }
    // Header and plays must cover the bundle exactly, so no unread bytes can change its id.
    if (at != b.size()) {
        why = "bytes follow the last play";
        return std::nullopt;
    }
    plays.id = sha256Hex(b).substr(0, 32);
    for (auto [offset, length] : plays.spans) plays.digests.push_back(sha256Hex(b.substr(offset, length)));
    // Moved last, because `b` views this string and the digests read through it. The spans are
    // offsets, so they stay valid after the move.
    plays.bundle = std::move(bundle);
    return plays;
}

std::string verdictFault(const PlayVerdict& v, size_t index) {
    using R = PlayVerdict::Result;
    std::string which = playName(index);
    switch (v.result) {
        case R::Match:
            return "";
        case R::Mismatch:
            return which + " does not reach its recorded outcome" + (v.reason.empty() ? "" : ": " + v.reason);
        case R::Unusable:
            return which + " cannot be used" + (v.reason.empty() ? "" : ": " + v.reason);
        case R::Crashed:
            return "the verifier crashed on " + which;
        case R::TimedOut:
            return "the verifier ran out of its limits on " + which;
        case R::NotRun:
            return "the verifier could not be run on " + which;
    }
    // Reached only by a value that no case lists, which thus counts as a fault and not as a match.
    return which + " is not proven";
}

// Stops at the first fault in play order. With no verdicts the sum stays 0, so only a score of 0
// passes.
std::string gameFault(const std::vector<PlayVerdict>& verdicts, int64_t score) {
    int64_t sum = 0;
    for (size_t i = 0; i < verdicts.size(); ++i) {
        const PlayVerdict& v = verdicts[i];
        if (std::string fault = verdictFault(v, i); !fault.empty()) return fault;
        // The last play is exempt: a game may end on a loss.
        if (i + 1 < verdicts.size() && !v.won) return playName(i) + " was lost, yet the game went on";
        if (i > 0) {
            const PlayVerdict& before = verdicts[i - 1];
            // After world 1 level 4, only world 1 level 5 or world 2 level 1 passes. How many
            // levels a world has is not checked here.
            bool next = (v.world == before.world && v.level == before.level + 1) ||
                        (v.world == before.world + 1 && v.level == 1);
            if (!next)
                return playName(i) + " (world " + std::to_string(v.world) + " level " + std::to_string(v.level) +
                       ") is not the level after world " + std::to_string(before.world) + " level " +
                       std::to_string(before.level);
            // Equal start times pass.
            if (v.startedAt < before.startedAt) return playName(i) + " started before the play it follows";
        }
        sum += v.score;
    }
    if (sum != score)
        return "the plays add up to " + std::to_string(sum) + ", not " + std::to_string(score);
    return "";
}

}  // namespace service
