// Records on disk: existence, whole-file saves that survive a failed write, and reads of bad files.
#include "common/json_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include "platform/runtime.h"
#include "support/harness.h"

namespace {

using nlohmann::json;
using platform::BaseDir;
namespace fs = std::filesystem;

class JsonFilesTest : public ::testing::Test {
  protected:
    // The two helpers below reach the documents directory directly, not through json_files, so a
    // fault there cannot hide itself. Binary mode keeps the bytes exact.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(h.docs() / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(h.docs() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Lists everything in the directory, so a temporary file left by a failed save would show up.
    std::vector<std::string> docsEntries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(h.docs())) names.push_back(e.path().filename().string());
        return names;
    }
    testing_support::Harness h;
};

TEST_F(JsonFilesTest, FileExistsOnlyForReadableFilesUnderTheDirectory) {
    write("setting.sys", "{}");
    fs::create_directory(h.docs() / "folder");
    // The same name is found or not depending on the base directory. A folder is not a file, and a
    // path with .. is refused even though the last one leads back to a file that exists.
    struct Case {
        std::string name;
        BaseDir base;
        bool exists;
    } cases[] = {
        {"setting.sys", BaseDir::Documents, true},
        {"setting.sys", BaseDir::Resource, false},  // the resource directory is the default place
        {"data/burm.json", BaseDir::Resource, true},
        {"missing.sys", BaseDir::Documents, false},
        {"", BaseDir::Documents, false},
        {"folder", BaseDir::Documents, false},
        {"../" + h.docs().filename().string() + "/setting.sys", BaseDir::Documents, false},
    };
    for (const Case& c : cases) EXPECT_EQ(json_files::fileExists(c.name, c.base), c.exists) << c.name;
    EXPECT_TRUE(json_files::fileExists("data/burm.json"));
    // Without a base the resource directory is searched, so a file in the documents directory is
    // not found. Loading has the opposite default, as the load test below shows.
    EXPECT_FALSE(json_files::fileExists("setting.sys"));
}

TEST_F(JsonFilesTest, SaveWritesTablesWholeAndRefusesOtherValues) {
    ASSERT_TRUE(
        json_files::saveJsonFile(json{{"Username", "a much longer name than the next one"}}, "g.sys"));
    ASSERT_TRUE(json_files::saveJsonFile(json{{"Username", "Bo"}}, "g.sys"));
    EXPECT_EQ(json::parse(read("g.sys")), json({{"Username", "Bo"}}));  // no tail of the longer text
    // Arrays count as tables too. The null and scalar values below are refused, and no file is
    // created for them.
    ASSERT_TRUE(json_files::saveJsonFile(json::array({1, 2}), "list.sys"));
    EXPECT_EQ(read("list.sys"), "[1,2]");

    for (const json& notTable : {json(), json(3), json("text"), json(true)}) {
        EXPECT_FALSE(json_files::saveJsonFile(notTable, "other.sys")) << notTable;
        EXPECT_FALSE(fs::exists(h.docs() / "other.sys"));
    }
    EXPECT_FALSE(json_files::saveJsonFile(json::object(), "../escape.sys"));
}

// A write that fails halfway, as on a full disk, must neither cut the old file short nor leave litter.
TEST_F(JsonFilesTest, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = R"([{"isActive":true,"level":[]}])";
    write("data_level.sys", old);
    // Two hundred entries make a text far longer than the 16 bytes allowed below, so the write is
    // certain to fail.
    json big = json::array();
    for (int i = 0; i < 200; ++i) big.push_back({{"isActive", true}, {"level", json::array()}});

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;  // only the soft limit, so it can be raised again without privileges
    // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the save can handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = json_files::saveJsonFile(big, "data_level.sys");
    // Limit and handler are restored before the first check, because the limit covers the whole
    // process, including files the test runner may write.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(read("data_level.sys"), old);
    EXPECT_EQ(docsEntries(), std::vector<std::string>{"data_level.sys"});
    EXPECT_EQ(json_files::loadJsonFile("data_level.sys"), json::parse(old));
}

TEST_F(JsonFilesTest, LoadJsonFileDecodesOrGivesNothing) {
    write("ok.sys", R"({"isMusic": false})");
    // The text breaks off inside the number. The pair that was complete survives and volumeMusic
    // is left out.
    write("broken.sys", R"({"isMusic": false, "volumeMusic": 0.)");
    write("empty.sys", "");
    EXPECT_EQ(json_files::loadJsonFile("ok.sys"), json({{"isMusic", false}}));
    EXPECT_EQ(json_files::loadJsonFile("broken.sys"), json({{"isMusic", false}}));  // what was whole
    // An empty file gives no value at all, not an empty table.
    EXPECT_EQ(json_files::loadJsonFile("empty.sys"), std::nullopt);
    // A load from the resource directory does not fall back to the documents directory, where the
    // file does exist.
    EXPECT_EQ(json_files::loadJsonFile("ok.sys", BaseDir::Resource), std::nullopt);
    EXPECT_TRUE(json_files::loadJsonFile("data/burm.json", BaseDir::Resource).has_value());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(json_files::loadJsonFile("missing.sys"), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "missing.sys file not found\n");
}

}  // namespace
