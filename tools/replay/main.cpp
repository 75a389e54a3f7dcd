// gemfall-replay: proves a replay file's score by playing it again headless, prints its header, or records
// a play of the automatic player (the service's tests and benchmarks make genuine plays with it).
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/level_catalogue.h"
#include "game/replay_file.h"
#include "platform/files.h"
#include "replay/recorded_play.h"
#include "replay/replay_check.h"

namespace {

using json = nlohmann::ordered_json;

// Printed on standard output for --help, and on standard error when the command line is wrong.
constexpr const char* kUsage =
    R"(Usage: gemfall-replay verify FILE
  or:  gemfall-replay info FILE
  or:  gemfall-replay record WORLD LEVEL FILE [--seed N]
  or:  gemfall-replay --help
Proves a recorded level play by playing it again headless, prints its header,
or records a play of the game's own automatic player.

Commands:
  verify FILE   plays FILE again headless (no window, no sound, no network) as
                fast as the machine can, and prints one JSON line:
                {"file":F,"match":M,"world":W,"level":L,"seed":S,"rules":R,
                "startedAt":SECONDS,"recorded":OUTCOME,"replayed":OUTCOME,
                "differs":[NAMES]}
                OUTCOME is {"score":N,"won":B,"jewels":N,"frames":N,
                "board":"16 hex digits"}, or null for a replay that did not end
                within 600 play frames (10 s) past the recorded end. "differs"
                names the outcome's fields that differ.
  info FILE     prints FILE's header as one JSON line:
                {"file":F,"bytes":N,"rules":R,"world":W,"level":L,"seed":S,
                "startedAt":SECONDS,"inputs":N,"recorded":OUTCOME}
  record WORLD LEVEL FILE  plays level LEVEL of world WORLD headless
                           from its start to its end with the automatic
                           player at the keys, writes the play's replay
                           file to FILE (replacing it whole, or not at
                           all) and prints the line of info for it
  --help        prints this text

Options:
  --seed N      record: the device's random seed, from which the play draws
                its jewels (0 to 4294967295, default 1); the same seed gives
                the same play

FILE may be - for standard input (verify, info).

Exit status:
  0             verify: the replay reached the recorded outcome; info, record:
                done
  1             verify: the replay did not reach the recorded outcome; record:
                the play did not end within an hour of play, or FILE could not
                be written
  2             FILE cannot be read or played (the reason on stderr, and as
                "error" in the JSON line), or the command line, the world or
                the level is wrong
)";

// Sixteen digits and the closing zero byte fill the 17 characters exactly. Leading zeros are kept,
// so 255 gives 00000000000000ff.
std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// A missing outcome becomes JSON null, so the member is still present in the line.
json outcomeJson(const std::optional<replay::Outcome>& o) {
    if (!o) return nullptr;
    return {{"score", o->score},
            {"won", o->won},
            {"jewels", o->jewelsCleared},
            {"frames", o->frames},
            {"board", hex(o->boardDigest)}};
}

// One line of JSON; a path's bytes that are no UTF-8 (file names may hold any) print as U+FFFD.
void print(const json& line) {
    std::printf("%s\n", line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
}

// Prints the line and its error, and gives the exit status of a file that cannot be used.
int unusable(json line, const std::string& error) {
    // The line must already hold "file", which run puts in before anything can fail. The reason
    // goes to both streams: plain text on standard error, and "error" in the JSON line.
    std::fprintf(stderr, "gemfall-replay: %s: %s\n", line["file"].get<std::string>().c_str(), error.c_str());
    line["error"] = error;
    print(line);
    return 2;
}

// The header's fields, as info prints them.
void putHeader(json& line, const replay::Recording& recording, size_t bytes) {
    // The ordered JSON type prints members in the order they were first set, so the order of these
    // assignments is the order of the output.
    line["bytes"] = bytes;
    line["rules"] = recording.rulesVersion;
    line["world"] = recording.world;
    line["level"] = recording.level;
    line["seed"] = recording.seed;
    line["startedAt"] = recording.startedAt;
    line["inputs"] = recording.inputs.size();
    line["recorded"] = outcomeJson(recording.outcome);
}

int run(std::string_view command, const std::string& path) {
    json line = {{"file", path}};
    // Set before the file is read, so that every verify line that ends early through unusable
    // still says false. It also fixes the member's place right after "file"; the later assignment
    // changes only the value.
    if (command == "verify") line["match"] = false;
    std::string error;
    size_t bytes = 0;
    std::optional<replay::Recording> recording = replay_check::readFile(path, error, &bytes);
    if (!recording) return unusable(line, error);

    // info stops here without playing anything, and accepts a recording without an outcome, which
    // it prints as null.
    if (command == "info") {
        putHeader(line, *recording, bytes);
        print(line);
        return 0;
    }

    line["world"] = recording->world;
    line["level"] = recording->level;
    line["seed"] = recording->seed;
    line["rules"] = recording->rulesVersion;
    line["startedAt"] = recording->startedAt;
    line["recorded"] = outcomeJson(recording->outcome);
    // Without a recorded outcome there is nothing to compare with, so this ends with status 2
    // before the costly replay.
    if (!recording->outcome) return unusable(line, "the recording holds no outcome to verify");
    replay_check::Check check = replay_check::play(*recording);
    // No replayed recording means the play could not be run, which gives status 2. A replay that
    // ran but reached no outcome goes on to the comparison and prints "replayed" as null.
    if (!check.replayed) return unusable(line, check.error);
    const std::vector<std::string> differs =
        replay_check::differences(recording->outcome, check.replayed->outcome);
    line["match"] = differs.empty();
    line["replayed"] = outcomeJson(check.replayed->outcome);
    line["differs"] = differs;
    print(line);
    // Status 1 is kept for a replay that ran and differed, apart from the 2 of a file that could
    // not be used.
    return differs.empty() ? 0 : 1;
}

// A whole decimal number from `min` to `max`, none otherwise.
std::optional<int64_t> wholeNumber(std::string_view text, int64_t min, int64_t max) {
    // from_chars skips no spaces and takes no plus sign. It stops at the first character that does
    // not fit, so the end must be compared too: "12x" parses as 12 but is refused. Empty text and
    // numbers too large for 64 bits come back as an error code.
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// The arguments come without the word "record" itself: three for WORLD LEVEL FILE, or five when
// --seed N follows them. The option is accepted only after FILE.
int record(const std::vector<std::string_view>& args) {
    const bool seeded = args.size() == 5 && args[3] == "--seed";
    if (args.size() != 3 && !seeded) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::optional<int64_t> world = wholeNumber(args[0], 1, 255), level = wholeNumber(args[1], 1, 255);
    // Without the option the seed is 1. With it, an empty optional means the text was not a valid
    // seed, which the check below reports.
    const std::optional<int64_t> seed = seeded ? wholeNumber(args[4], 0, UINT32_MAX) : 1;
    const std::string path(args[2]);
    if (!seed) {
        std::fprintf(stderr, "gemfall-replay: the seed is a whole number from 0 to 4294967295\n");
        return 2;
    }
    // The order matters: world and level are dereferenced for the catalogue only once both are
    // known to hold a number.
    if (!world || !level || !level_catalogue::find(static_cast<int>(*world), static_cast<int>(*level))) {
        // The arguments are printed as typed, since the parsed numbers may be absent. Each is a
        // string_view, so its length is passed with it.
        std::fprintf(stderr, "gemfall-replay: there is no level %.*s in world %.*s\n",
                     static_cast<int>(args[1].size()), args[1].data(), static_cast<int>(args[0].size()),
                     args[0].data());
        return 2;
    }
    // The play runs to its end here, before the file is touched, with the default hands at the
    // keys.
    const replay::Recording recording =
        recorded_play::record(static_cast<int>(*world), static_cast<int>(*level),
                              static_cast<uint32_t>(*seed))
            .recording;
    json line = {{"file", path}};
    // A play cut off at the frame limit has no outcome. It is reported on standard error alone,
    // with status 1, no JSON line and no file written.
    if (!recording.outcome) {
        std::fprintf(stderr, "gemfall-replay: the play did not end within an hour of play\n");
        return 1;
    }
    const std::string bytes = replay_file::encode(recording);
    if (!platform::atomicWrite(path, bytes)) {
        std::fprintf(stderr, "gemfall-replay: %s: cannot write the file\n", path.c_str());
        return 1;
    }
    // The size of the encoded bytes stands in for a file size, so the line matches what info
    // prints without reading the file back.
    putHeader(line, recording, bytes.size());
    print(line);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lasts as long as the program, so they can be handed on
    // without copying.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const std::string_view first = args.empty() ? "" : args[0];
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // args cannot be empty here, because first equals "record", so stepping past the first element
    // is valid.
    if (first == "record") return record({args.begin() + 1, args.end()});
    // verify and info take exactly one FILE; anything else, including no arguments at all, prints
    // the usage and gives status 2.
    if (args.size() != 2 || (first != "verify" && first != "info")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return run(first, std::string(args[1]));
}
