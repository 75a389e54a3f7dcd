// A leaderboard answer of arbitrary bytes, kept in a tab's cache file and read back as an offline visit
// does: the rows it gives, their plays, and the rows that come into view drawn from them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "app/application.h"
#include "app/service_client.h"
#include "ui/bitmap_text.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "screens/leaderboard.h"

namespace {

using service_client::Row;

// No field may hold one of these: '~' parts rows, '#' parts fields and '*' ends the head. '|'
// counts as a row cut too.
constexpr std::string_view kCuts = "*~#|";
constexpr size_t kRowsInView = 4;

// Writes rows back in the form scoreRows reads: {"Ann","1"} and {"Bo","2"} become "0*Ann#1~Bo#2".
std::string listText(const std::vector<Row>& rows) {
    std::string text = "0*";
    for (const Row& row : rows) {
        if (row.empty()) continue;
        // A length of 2 means that only the head is there, so the first row written gets no '~'
        // before it, even when empty rows were skipped.
        if (text.size() > 2) text += '~';
        for (size_t i = 0; i < row.size(); ++i) text += (i ? "#" : "") + row[i];
    }
    return text;
}

// A drawn text is the field's beginning, with dots after it where the field was cut.
bool showsBeginningOf(std::string_view shown, std::string_view field) {
    if (field.starts_with(shown)) return true;
    return shown.ends_with("...") && field.starts_with(shown.substr(0, shown.size() - 3));
}

void checkDrawn(const Row& fields) {
    auto row = std::make_shared<platform::Group>();
    leaderboard::drawRow(*row, fields);
    std::vector<bitmap_text::Text*> texts;
    for (const auto& child : row->children())
        if (auto* t = dynamic_cast<bitmap_text::Text*>(child.get())) texts.push_back(t);
    if (texts.size() != 5) fuzz_support::fail("a row does not hold its five texts");
    // Rank, name, score, date, location; any of them may be cut to stay inside the row's frame.
    const size_t field[] = {1, 0, 2, 3, 4};
    const float frameLeft = (580 - 525) / 2.f, frameRight = frameLeft + 525;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& shown = texts[i]->text();
        const std::string source = field[i] < fields.size() ? fields[field[i]] : std::string();
        if (!showsBeginningOf(shown, source)) fuzz_support::fail("a row text is not its field");
        const platform::Bounds box = texts[i]->screenBounds();
        if (!box.empty() && (box.xMin < frameLeft - 0.5f || box.xMax > frameRight + 0.5f))
            fuzz_support::fail("a row text runs outside the row");
        if (platform::utf8Length(shown) > 64 + 3) fuzz_support::fail("a row text is not shortened");
        for (const bitmap_text::Letter& letter : texts[i]->letters())
            if (!std::isfinite(letter.pen) || !std::isfinite(letter.width))
                fuzz_support::fail("a letter off the line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Runtime& rt = fuzz_support::runtime();
    static game::Application app;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const char* cacheFile = leaderboard::kTabs[0].cacheFile;
    if (!rt.files().save(cacheFile, answer)) fuzz_support::fail("the cache file is not written");
    const std::string body = rt.files().read(cacheFile, platform::BaseDir::Documents).value_or("");
    if (body != answer) fuzz_support::fail("the cache file does not give the answer back");

    const std::vector<Row> rows = service_client::scoreRows(body);
    size_t cuts = 0;
    for (char c : body) cuts += c == '~' || c == '|';
    if (rows.size() > cuts + 1) fuzz_support::fail("more rows than the text has pieces");
    for (const Row& row : rows)
        for (const std::string& field : row)
            if (field.empty() || field.find_first_of(kCuts) != std::string::npos)
                fuzz_support::fail("an empty field or one holding a cut");
    std::vector<Row> kept;
    for (const Row& row : rows)
        if (!row.empty()) kept.push_back(row);
    if (service_client::scoreRows(listText(rows)) != kept) fuzz_support::fail("the rows do not read back");

    // A list is what the service writes: rows of seven fields, and the same list when written again.
    if (service_client::isScoreList(body)) {
        for (const Row& row : rows)
            if (row.size() != 7) fuzz_support::fail("a list with a row that is not seven fields");
        if (!service_client::isScoreList(listText(rows)))
            fuzz_support::fail("a list written again is no list");
    }
    // The rows' plays: none, or one entry per row, each no id or a whole one.
    const std::vector<std::string> ids = service_client::playsIds(body);
    if (!ids.empty() && ids.size() != rows.size()) fuzz_support::fail("plays marks that are not one per row");
    for (const std::string& id : ids)
        if (!id.empty() && (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos))
            fuzz_support::fail("a plays id that is no id");

    for (size_t i = 0; i < rows.size() && i < kRowsInView; ++i) checkDrawn(rows[i]);
    if (rows.size() > kRowsInView) checkDrawn(rows.back());
    return 0;
}
