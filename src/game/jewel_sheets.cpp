// The jewel sprite sheets, built once per resource directory.
#include "game/jewel_sheets.h"

#include <map>
#include <string>

#include "platform/runtime.h"
#include "game/rules.h"

namespace jewel_sheets {

namespace {

// The sheets of one run, by picture file: every jewel of the run shares them.
struct Sheets {
    std::map<std::string, std::shared_ptr<const platform::FrameSheet>> byPath;
};

std::shared_ptr<const platform::FrameSheet> sheet(const std::string& file, int frameSize) {
    auto made = [frameSize](const std::string& path) {
        return std::make_shared<platform::FrameSheet>(platform::FrameSheet{path, frameSize, frameSize, 6});
    };
    platform::Runtime* rt = platform::Runtime::currentOrNull();
    if (!rt) return made(file);
    std::string path = rt->resourcePath(file);
    auto& entry = rt->state<Sheets>().byPath[path];
    if (!entry) entry = made(path);
    return entry;
}

}  // namespace

std::shared_ptr<const platform::FrameSheet> jewelSheet() {
    return sheet("images/jewelry_sheet.png", rules::kCellWidth);
}

std::shared_ptr<const platform::FrameSheet> colourBombSheet() {
    return sheet("images/jewelry_special_sheet.png", rules::kCellWidth);
}

std::shared_ptr<const platform::FrameSheet> breakSheet(int i) {
    if (i < 1 || i > 6) return nullptr;
    return sheet("images/break_" + std::to_string(i) + "_sheet.png", 150);
}

}  // namespace jewel_sheets
