// The start-up load and its repair fed arbitrary bytes as one saved file (the first byte picks which), the
// others left as a good earlier run saved them. Every file must load afterwards, and the good ones keep
// what they held.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "app/application.h"
#include "common/key_controller.h"
#include "platform/files.h"
#include "game/saved_state.h"

namespace {

namespace fs = std::filesystem;

const std::string kNames[] = {"setting.sys", "data_game.sys", "data_level.sys", key_controller::keySetupFile};
const std::string kGood[] = {
    R"({"isGamepad":true,"isMusic":false,"isSound":true,"isVibrate":true,"language":"vi","volumeMusic":0.5,"volumeSound":1.0})",
    R"({"Username":"Ann"})",
    R"([{"isActive":true,"level":[{"idLevel":1,"idWorld":1,"isActive":true,"score":120,"star":2}]}])",
    R"([{"keyName":"a","name":"left"},{"keyName":"d","name":"right"},{"keyName":"w","name":"up"},)"
    R"({"keyName":"s","name":"down"},{"keyName":"center","name":"select"},{"keyName":"buttonB","name":"back"}])",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    platform::Runtime& rt = fuzz_support::runtime();
    const fs::path& docs = fuzz_support::documentsDir();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(docs, ec)) fs::remove_all(entry.path(), ec);
    const size_t bad = data[0] % 4;
    for (size_t i = 0; i < 4; ++i) {
        std::ofstream out(docs / kNames[i], std::ios::binary);
        if (i == bad)
            out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        else
            out << kGood[i];
    }
    game::Application app;
    saved_state::loadSavedState({1});
    key_controller::installKeys(app.global.key_controller);
    key_controller::saveMapping();
    for (size_t i = 0; i < 4; ++i) {
        const nlohmann::json now =
            platform::parseJson(rt.files().read(kNames[i], platform::BaseDir::Documents).value_or(""));
        if (now.is_discarded()) fuzz_support::fail("a saved file does not load after start-up");
        if (i != bad && now != platform::parseJson(kGood[i])) fuzz_support::fail("a good file was changed");
    }
    return 0;
}
