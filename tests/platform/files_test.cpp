// Saves survive failures whole, hostile names stay inside the directories, and JSON reads never throw.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using platform::BaseDir;
using platform::Files;

namespace {

// Each test gets its own temporary root, with Files working on res and docs below it. The
// constructor makes docs but not res, so a test that reads resources has to create res first, and
// the test of hostile names can expect docs as the sole entry of the root.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in the buffer it is given, so the pattern has to be a
        // writable string; afterwards it holds the real directory name.
        std::string tmpl = (fs::temp_directory_path() / "gemfall-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        files.emplace(root / "res", root / "docs");
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link to /dev/zero
    // that one test leaves behind goes away like a plain file.
    void TearDown() override { fs::remove_all(root); }

    // Lists one level, dot files included, so a leftover temporary with a leading dot makes a
    // comparison fail. The set takes directory order out of the comparison.
    std::set<std::string> entries(const fs::path& dir) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    // Reads from the disk without going through Files, so a test can check what was stored apart
    // from what Files reports. A file that cannot be opened gives an empty string, so matching
    // non-empty text also proves that the file exists.
    static std::string contentsOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    // Optional because the paths are known only once mkdtemp has run in SetUp.
    std::optional<Files> files;
};

TEST_F(FilesTest, SaveReadAndRemoveRoundTrip) {
    ASSERT_TRUE(fs::is_directory(root / "docs"));  // created by the constructor
    // The explicit length keeps all five bytes; built from the bare literal, the string would end
    // at the NUL after "a". The 0xff byte and the newline would show up any text conversion on the
    // way to the disk.
    std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(files->save("state.bin", binary));
    EXPECT_EQ(files->read("state.bin", BaseDir::Documents), binary);
    ASSERT_TRUE(files->save("state.bin", "second"));
    EXPECT_EQ(files->read("state.bin", BaseDir::Documents), "second");

    nlohmann::json j = {{"name", "Zoë"}, {"levels", {1, 2, 3}}};
    ASSERT_TRUE(files->saveJson("settings.json", j));
    EXPECT_EQ(files->readJson("settings.json", BaseDir::Documents), j);
    EXPECT_EQ(contentsOf(root / "docs" / "settings.json"), j.dump());  // compact

    // No temporary files are left beside the saves.
    EXPECT_EQ(entries(root / "docs"), (std::set<std::string>{"state.bin", "settings.json"}));

    EXPECT_TRUE(files->exists("state.bin", BaseDir::Documents));
    EXPECT_FALSE(files->exists("state.bin", BaseDir::Resource));
    EXPECT_TRUE(files->remove("state.bin"));
    EXPECT_FALSE(files->exists("state.bin", BaseDir::Documents));
    EXPECT_FALSE(files->remove("state.bin"));
    EXPECT_EQ(files->read("state.bin", BaseDir::Documents), std::nullopt);
}

TEST_F(FilesTest, ReadsResourcesFromTheResourceDir) {
    fs::create_directories(root / "res" / "data");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(root / "res" / "data" / "level.json") << R"({"speed": 3})";
    EXPECT_EQ(files->readJson("data/level.json", BaseDir::Resource), nlohmann::json({{"speed", 3}}));
    EXPECT_EQ(files->read("data/level.json", BaseDir::Documents), std::nullopt);
    EXPECT_EQ(files->read("data", BaseDir::Resource), std::nullopt);  // a directory is not a file
}

TEST_F(FilesTest, ResourceJsonThatDoesNotParseYieldsNullopt) {
    fs::create_directories(root / "res");
    const char* broken[] = {"", "{", "{\"a\": 1,}", "not json", "[1, 2", "{\"a\": \"\xff\"}", "nul"};
    for (const char* text : broken) {
        std::ofstream(root / "res" / "bad.json", std::ios::binary) << text;
        EXPECT_EQ(files->readJson("bad.json", BaseDir::Resource), std::nullopt) << text;
    }
    EXPECT_EQ(entries(root / "res"), std::set<std::string>{"bad.json"});  // resources are never copied
    EXPECT_EQ(files->readJson("missing.json", BaseDir::Documents), std::nullopt);
}

// A damaged save may be the only copy of the player's progress, and the repair saves over it next.
TEST_F(FilesTest, DamagedDocumentsKeepOneCopyAndGiveWhatCanStillBeRead) {
    using nlohmann::json;
    const json nothing(json::value_t::discarded);
    const struct {
        std::string text;
        json readable;
    } cases[] = {
        {R"({"Username":"Ann","best":{"score":150,"star":2},"last":{"sco)",
         {{"Username", "Ann"}, {"best", {{"score", 150}, {"star", 2}}}, {"last", json::object()}}},
        {"{\"Username\":\"Zo\xeb Ann\",\"coins\":3}", {{"Username", "Zo\uFFFD Ann"}, {"coins", 3}}},
        {"[1, 2, }", {1, 2}},
        {"{\"a\": 1,}", {{"a", 1}}},
        {"not json", nothing},
        {"", nothing},
    };
    const fs::path copy = root / "docs" / "data_game.sys.damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(root / "docs" / "data_game.sys", std::ios::binary) << c.text;
        EXPECT_EQ(files->readJson("data_game.sys", BaseDir::Documents), std::nullopt) << "strict reading";
        auto got = files->readSavedRecord("data_game.sys");
        EXPECT_EQ(got.value_or(nothing).dump(), c.readable.dump());
        EXPECT_EQ(contentsOf(copy), c.text) << "one copy, the latest damage";
        EXPECT_EQ(contentsOf(root / "docs" / "data_game.sys"), c.text)
            << "the file itself is left to the save";
    }

    // Past the size cap only the first kMaxReadBytes bytes are read and kept.
    const fs::path big = root / "docs" / "setting.sys";
    std::ofstream(big, std::ios::binary) << R"({"isMusic":false})";
    fs::resize_file(big, Files::kMaxReadBytes + 100);  // sparse, NUL bytes after the record
    EXPECT_EQ(files->readSavedRecord("setting.sys"), json({{"isMusic", false}}));
    EXPECT_EQ(fs::file_size(root / "docs" / "setting.sys.damaged"), Files::kMaxReadBytes);
}

TEST(SalvageJson, NestingPastTheLimitEndsTheReadingWithoutDeepRecursion) {
    const std::string deep(1'000'000, '[');
    nlohmann::json j = platform::salvageJson(deep);
    int depth = 0;
    for (const nlohmann::json* at = &j; at->is_array(); at = &at->front()) {
        ++depth;
        if (at->empty()) break;
    }
    EXPECT_EQ(depth, platform::kMaxJsonDepth);
}

TEST_F(FilesTest, HostileNamesAreRefused) {
    // Some names are absolute, some climb out, also after first going down as in "a/../../escape",
    // and some, such as the empty one, "." and "a/..", mean the directory itself and not a file in
    // it. The last one needs its length of 3, or it would shrink to a harmless "x".
    const std::string hostile[] = {"",       "/etc/passwd", "..", "../escape", "a/../../escape",      "a/..",
                                   "./../x", ".",           "./", "//x",       std::string("x\0y", 3)};
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files->path(name, BaseDir::Documents), std::nullopt);
        EXPECT_EQ(files->path(name, BaseDir::Resource), std::nullopt);
        // Each operation is tried by itself and not just path(), so one that built its file name
        // without the check would fail here.
        EXPECT_FALSE(files->save(name, "pwned"));
        EXPECT_FALSE(files->exists(name, BaseDir::Documents));
        EXPECT_EQ(files->read(name, BaseDir::Documents), std::nullopt);
        EXPECT_FALSE(files->remove(name));
    }
    // Nothing was written next to the documents directory or inside it.
    EXPECT_EQ(entries(root), (std::set<std::string>{"docs"}));
    EXPECT_TRUE(entries(root / "docs").empty());

    // Names that only look odd stay inside and work.
    for (std::string name : {"..a", "a..b", "./c.png", "pictures/d.png"}) {
        SCOPED_TRACE(name);
        // Paths compare element by element without being normalised, so "./c.png" must come back
        // joined as it was given, with its dot still there.
        EXPECT_EQ(files->path(name, BaseDir::Documents), root / "docs" / name);
    }
}

// Root ignores permission bits, so the failures below are ones root cannot override: a file-size limit
// (which binds root too) makes the write itself fail half-way, and a non-empty directory cannot be
// renamed over.
TEST_F(FilesTest, FailedWriteLeavesTheOldFileWhole) {
    // The old version has to be stored before the limit drops, as it is what the failed save must
    // leave untouched.
    ASSERT_TRUE(files->save("save.json", "old contents"));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // Only the soft limit goes down. The hard limit stays as it was, so that a process without
    // privileges may raise the soft one again afterwards.
    tiny.rlim_cur = 1024;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of being killed
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // With 65536 bytes to write and a limit of 1024, the write breaks off part-way. The result is
    // kept in a variable and checked later, because the limit binds the whole process, a test log
    // written to a file included.
    bool ok = files->save("save.json", std::string(64 * 1024, 'x'));
    // The limit goes back before the signal handler; the other way round, a write in between could
    // still raise SIGXFSZ with its default action, which ends the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(files->read("save.json", BaseDir::Documents), "old contents");
    EXPECT_EQ(entries(root / "docs"), (std::set<std::string>{"save.json"}));
}

TEST_F(FilesTest, FailedRenameLeavesTargetAndNoTemporaryFile) {
    // A file cannot be renamed over a directory, so this save gets as far as its last step and
    // fails there. No read of "slot" comes before it, unlike in the test of unreadable documents,
    // where each save follows a read.
    fs::create_directories(root / "docs" / "slot");
    std::ofstream(root / "docs" / "slot" / "inside") << "kept";
    EXPECT_FALSE(files->save("slot", "new"));
    EXPECT_EQ(contentsOf(root / "docs" / "slot" / "inside"), "kept");
    EXPECT_EQ(entries(root / "docs"), (std::set<std::string>{"slot"}));
}

TEST_F(FilesTest, UnwritableDocumentsDirMakesSavesFail) {
    // A regular file where a parent directory should be: nothing can be created below it, not even by root.
    std::ofstream(root / "blocker") << "x";
    // Constructing Files must not throw even though its documents directory cannot be made; the
    // failure shows up in the saves below.
    Files blocked(root / "res", root / "blocker" / "docs");
    EXPECT_FALSE(blocked.save("settings.json", "{}"));
    EXPECT_FALSE(blocked.saveJson("settings.json", nlohmann::json::object()));
    EXPECT_EQ(blocked.readJson("settings.json", BaseDir::Documents), std::nullopt);

    // Neither level of the new directory exists yet. The save that follows succeeds, so the same
    // object recovers once it is pointed at a usable place.
    blocked.setDocumentsDir(root / "elsewhere" / "docs");
    EXPECT_TRUE(blocked.save("settings.json", "{}"));
    EXPECT_EQ(contentsOf(root / "elsewhere" / "docs" / "settings.json"), "{}");
}

// An installed game reads the resources installed with it, found from its own folder, so that an
// installation under any root reads its own files; anywhere else it reads the build's.
TEST_F(FilesTest, ResourcesComeFromTheInstallationTheProgramSitsInOrElseFromTheBuild) {
    const fs::path build = GEMFALL_RESOURCE_DIR;
    const fs::path programDir = root / "usr" / "games";
    const fs::path installed = (programDir / GEMFALL_INSTALLED_RESOURCES).lexically_normal();
    fs::create_directories(programDir);
    EXPECT_EQ(Files::resourceDirFor(programDir), build) << "no installation";
    fs::create_directories(installed);
    EXPECT_EQ(Files::resourceDirFor(programDir), build) << "an empty folder is no installation";
    std::ofstream(installed / "settings.json") << "{}";
    EXPECT_EQ(Files::resourceDirFor(programDir), installed);
    EXPECT_EQ(Files::resourceDirFor({}), build) << "a program that cannot tell its folder";
    EXPECT_EQ(Files::defaultResourceDir(), build) << "the tests run from the build";
}

// The player's files live in one folder, "gemfall" in the user's data directory, where a local service keeps
// its scores too. The first start after the move brings the files of the old "Gemfall/Gemfall" folder over.
TEST_F(FilesTest, TheDocumentsLiveInOneFolderAndTheOldFolderIsBroughtOverOnce) {
    // On Linux SDL puts the per-user directory under XDG_DATA_HOME; point it here to keep $HOME clean.
    const char* before = std::getenv("XDG_DATA_HOME");
    std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    const fs::path old = root / "Gemfall" / "Gemfall";
    fs::create_directories(old / "cache");
    for (const char* name : {"setting.sys", "data_level.sys", "ads1.png", "cache/score1.sys"})
        std::ofstream(old / name) << "old " << name;
    const fs::path dir = Files::defaultDocumentsDir();
    Files::moveDocuments(Files::formerDocumentsDir(dir), dir);
    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dir, root / "gemfall");
    for (const char* name : {"setting.sys", "data_level.sys", "ads1.png", "cache/score1.sys"})
        EXPECT_EQ(contentsOf(dir / name), std::string("old ") + name);
    EXPECT_FALSE(fs::exists(root / "Gemfall")) << "the emptied old folders are gone";

    // A file both places hold: the new one stays in use and the old one is left where it was, whole.
    fs::create_directories(old);
    std::ofstream(old / "setting.sys") << "older";
    std::ofstream(old / "key_setup.sys") << "keys";
    Files::moveDocuments(old, dir);
    EXPECT_EQ(contentsOf(dir / "setting.sys"), "old setting.sys");
    EXPECT_EQ(contentsOf(old / "setting.sys"), "older");
    EXPECT_EQ(contentsOf(dir / "key_setup.sys"), "keys");
    EXPECT_EQ(entries(old), std::set<std::string>{"setting.sys"});
}

}  // namespace

namespace {

// Arrays inside arrays: nested(2) is "[[]]", so the depth equals the argument.
std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

TEST(ParseJson, RefusesNestingPastTheLimitBeforeBuildingAnything) {
    // Both sides of the boundary are checked: exactly the limit parses, one level more is refused.
    // A refusal is a discarded value and not an exception.
    const int limit = platform::kMaxJsonDepth;
    EXPECT_FALSE(platform::parseJson(nested(limit)).is_discarded());
    EXPECT_TRUE(platform::parseJson(nested(limit + 1)).is_discarded());
    // The 140 KB file that overflowed the stack when its value was copied.
    EXPECT_TRUE(platform::parseJson(R"({"a":)" + nested(70000) + "}").is_discarded());
    // Brackets inside strings, escaped quotes included, are text.
    const nlohmann::json text = platform::parseJson(R"([")"
                                                    "\\\"" +
                                                    std::string(500, '[') + R"("])");
    // This must hold before the next line, since at() throws on a value that is not an array.
    ASSERT_TRUE(text.is_array());
    // The escaped quote comes back as a bare one, followed by the 500 brackets. A depth count that
    // took that quote for the end of the string would go on to count the brackets as nesting.
    EXPECT_EQ(text.at(0), "\"" + std::string(500, '['));
}

}  // namespace

TEST_F(FilesTest, OversizeFilesAreNotRead) {
    const fs::path big = root / "docs" / "setting.sys";
    {
        // The inner block closes the stream, so its two bytes are on disk before the file is
        // resized.
        std::ofstream out(big, std::ios::binary);
        out << "{}";
    }
    fs::resize_file(big, Files::kMaxReadBytes + 1);  // sparse: costs no disk
    EXPECT_EQ(files->read("setting.sys", BaseDir::Documents), std::nullopt);
    EXPECT_TRUE(fs::exists(big)) << "too large is corrupt, not unreadable: the next save replaces it";
    fs::resize_file(big, Files::kMaxReadBytes);
    // The limit is inclusive: one byte less than before and the file is read whole, the zeros
    // after "{}" included.
    EXPECT_EQ(files->read("setting.sys", BaseDir::Documents)->size(), Files::kMaxReadBytes);
}

TEST_F(FilesTest, DocumentsThatCannotBeReadAreMovedAsideBeforeASave) {
    const fs::path docs = root / "docs";
    fs::create_directory(docs / "setting.sys");
    std::ofstream(docs / "setting.sys" / "inside") << "kept";
    // /dev/zero has no end, so a read that followed this link and waited for the end of the file
    // would not return.
    fs::create_symlink("/dev/zero", docs / "data_game.sys");
    fs::create_directory(docs / "data_level.sys");
    fs::create_directory(docs / "data_level.sys.unreadable");  // an earlier one is never replaced
    for (const char* name : {"setting.sys", "data_game.sys", "data_level.sys"}) {
        // Every round goes read, save, read: the first read is refused, the save then has to
        // succeed under the same name, and the last read must return the fresh value.
        EXPECT_EQ(files->readJson(name, BaseDir::Documents), std::nullopt) << name;
        EXPECT_TRUE(files->saveJson(name, {{"fresh", true}})) << name;
        EXPECT_EQ(files->readJson(name, BaseDir::Documents), nlohmann::json({{"fresh", true}})) << name;
    }
    EXPECT_EQ(contentsOf(docs / "setting.sys.unreadable" / "inside"), "kept");
    // read_symlink looks at the link and not at what it points to, which shows that the link
    // itself was moved.
    EXPECT_EQ(fs::read_symlink(docs / "data_game.sys.unreadable"), "/dev/zero");
    // The plain ".unreadable" name was taken beforehand, so this directory gets a number after it.
    EXPECT_TRUE(fs::is_directory(docs / "data_level.sys.unreadable.2"));
    // A resource is never moved.
    fs::create_directories(root / "res" / "settings.json");
    EXPECT_EQ(files->read("settings.json", BaseDir::Resource), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "res" / "settings.json"));
}

TEST_F(FilesTest, StaleTemporariesOfOurOwnNamingAreRemovedAtStartUp) {
    const fs::path docs = root / "docs";
    // Two patterns count as stale: a leading dot with ".tmp-" and six characters at the end, and a
    // number between the name and ".part".
    const std::vector<std::string> stale = {".setting.sys.tmp-Ab3xY9", ".data_level.sys.tmp-000000",
                                            "ad1.png.7.part", "ads.json.123.part"};
    // Each of these misses a pattern: no leading dot, five characters instead of six, no number
    // before ".part", a letter in its place, no marker at all, or ".part" not at the end.
    const std::vector<std::string> kept = {"setting.sys",   "notes.tmp-abcdef", ".x.tmp-short", "a.part",
                                           "ad.png.x.part", ".hidden",          "song.part.txt"};
    for (const auto& n : stale) std::ofstream(docs / n) << "half";
    for (const auto& n : kept) std::ofstream(docs / n) << "mine";
    // The name fits the second pattern, but it belongs to a directory, which has to stay.
    fs::create_directory(docs / "dir.1.part");
    // The fixture built Files before these entries existed, so what disappears is the work of this
    // call and not of the constructor.
    files->removeStaleTemporaries();
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("dir.1.part");
    EXPECT_EQ(entries(docs), expected);
}
