// The jewel sprite sheets, built once per resource directory.
#include "game/jewel_sheets.h"

#include <map>
#include <string>

#include "app/application.h"
#include "platform/runtime.h"

namespace jewel_sheets {

namespace {

std::shared_ptr<const platform::FrameSheet> sheet(const std::string& file, int frameSize) {
    // Keyed by absolute path: tests build runtimes one after another, possibly on other directories.
    static std::map<std::string, std::shared_ptr<const platform::FrameSheet>> cache;
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    std::string path = rt ? rt->resourcePath(file) : file;
    auto& entry = cache[path];
    if (!entry)
        entry = std::make_shared<platform::FrameSheet>(platform::FrameSheet{path, frameSize, frameSize, 6});
    return entry;
}

}  // namespace

std::shared_ptr<const platform::FrameSheet> jewelSheet() {
    return sheet("images/jewelry_sheet.png", game::Global::WIDTH_CELL);
}

std::shared_ptr<const platform::FrameSheet> colourBombSheet() {
    return sheet("images/jewelry_special_sheet.png", game::Global::WIDTH_CELL);
}

std::shared_ptr<const platform::FrameSheet> breakSheet(int i) {
    if (i < 1 || i > 6) return nullptr;
    return sheet("images/break_" + std::to_string(i) + "_sheet.png", 150);
}

}  // namespace jewel_sheets
