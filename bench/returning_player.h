// What a returning player has saved: the keys set up on the first run, so that start-up goes to the menu.
#pragma once

#include <filesystem>
#include <fstream>

namespace bench_support {

inline void saveKeySetup(const std::filesystem::path& docs) {
    std::ofstream(docs / "key_setup.sys")
        << R"([{"keyCode":0,"keyName":"left","name":"left"},{"keyCode":0,"keyName":"right","name":"right"},)"
           R"({"keyCode":0,"keyName":"up","name":"up"},{"keyCode":0,"keyName":"down","name":"down"},)"
           R"({"keyCode":0,"keyName":"center","name":"select"},{"keyCode":0,"keyName":"buttonX","name":"back"}])";
}

}  // namespace bench_support
