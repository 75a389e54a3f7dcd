// gemfall-replay: proves a replay file's score by playing it again headless, or prints its header.
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "replay/replay_check.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kUsage =
    R"(Usage: gemfall-replay verify FILE
  or:  gemfall-replay info FILE
  or:  gemfall-replay --help
Proves a recorded level play by playing it again headless, or prints its header.

Commands:
  verify FILE   plays FILE again headless (no window, no sound, no network) as
                fast as the machine can, and prints one JSON line:
                {"file":F,"match":M,"world":W,"level":L,"seed":S,"rules":R,
                "recorded":OUTCOME,"replayed":OUTCOME,"differs":[NAMES]}
                OUTCOME is {"score":N,"won":B,"jewels":N,"frames":N,
                "board":"16 hex digits"}, or null for a replay that did not end
                within 600 play frames (10 s) past the recorded end. "differs"
                names the outcome's fields that differ.
  info FILE     prints FILE's header as one JSON line:
                {"file":F,"bytes":N,"rules":R,"world":W,"level":L,"seed":S,
                "startedAt":SECONDS,"inputs":N,"recorded":OUTCOME}
  --help        prints this text

Exit status:
  0             verify: the replay reached the recorded outcome; info: done
  1             verify: the replay did not reach the recorded outcome
  2             FILE cannot be read or played (the reason on stderr, and as
                "error" in the JSON line), or the command line is wrong
)";

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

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
    std::fprintf(stderr, "gemfall-replay: %s: %s\n", line["file"].get<std::string>().c_str(), error.c_str());
    line["error"] = error;
    print(line);
    return 2;
}

int run(std::string_view command, const std::string& path) {
    json line = {{"file", path}};
    if (command == "verify") line["match"] = false;
    std::string error;
    size_t bytes = 0;
    std::optional<replay::Recording> recording = replay_check::readFile(path, error, &bytes);
    if (!recording) return unusable(line, error);

    if (command == "info") {
        line["bytes"] = bytes;
        line["rules"] = recording->rulesVersion;
        line["world"] = recording->world;
        line["level"] = recording->level;
        line["seed"] = recording->seed;
        line["startedAt"] = recording->startedAt;
        line["inputs"] = recording->inputs.size();
        line["recorded"] = outcomeJson(recording->outcome);
        print(line);
        return 0;
    }

    line["world"] = recording->world;
    line["level"] = recording->level;
    line["seed"] = recording->seed;
    line["rules"] = recording->rulesVersion;
    line["recorded"] = outcomeJson(recording->outcome);
    if (!recording->outcome) return unusable(line, "the recording holds no outcome to verify");
    replay_check::Check check = replay_check::play(*recording);
    if (!check.replayed) return unusable(line, check.error);
    const std::vector<std::string> differs =
        replay_check::differences(recording->outcome, check.replayed->outcome);
    line["match"] = differs.empty();
    line["replayed"] = outcomeJson(check.replayed->outcome);
    line["differs"] = differs;
    print(line);
    return differs.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3 || (first != "verify" && first != "info")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return run(first, argv[2]);
}
