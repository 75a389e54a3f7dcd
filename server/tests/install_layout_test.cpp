// Where the service finds the files it starts from: an installed copy takes its configuration and ad files
// from the installation it sits in, found from its own folder; a copy outside one takes the build's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support.h"

namespace testing_service {
namespace {

namespace fs = std::filesystem;

struct LayoutCase {
    const char* name;
    bool dataFolder;  // the installation's ad pictures beside the program
    bool configFile;  // the installation's service.json and ads.json
    bool servesInstalledPicture;
    int adsStatus;
    int adsCount;  // of the house-ads configuration the service answers with
};

class InstallLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(InstallLayout, TheServiceStartsFromTheFilesOfItsOwnInstallation) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    const fs::path sbin = fs::path(dir.path()) / "usr/sbin";
    const fs::path data = (sbin / GEMFALL_SERVICE_INSTALLED_DATA).lexically_normal();
    const fs::path config = (sbin / GEMFALL_SERVICE_INSTALLED_CONFIG).lexically_normal();
    fs::create_directories(sbin);
    fs::copy_file(GEMFALL_SERVICE_BIN, sbin / "gemfall-service");
    if (c.dataFolder) {
        fs::create_directories(data / "ads");
        std::ofstream(data / "ads/installed.png") << "installed picture";
    }
    if (c.configFile) {
        fs::create_directories(config);
        // The installation's own ads.json, one ad, found from service.json's folder like every relative path.
        nlohmann::json ads = nlohmann::json::parse(std::ifstream(std::string(GEMFALL_SERVICE_HOME) + "/config/ads.json"));
        ads["count"] = 1;
        ads["img"] = {"installed.png"};
        ads["link"] = {"/about"};
        std::ofstream(config / "ads.json") << ads.dump();
        std::ofstream(config / "service.json")
            << nlohmann::json{{"adsConfig", "ads.json"}, {"adsDir", (data / "ads").string()}}.dump();
    }
    Launch launch;
    launch.program = (sbin / "gemfall-service").string();
    Service svc({"--database", "sqlite:" + dir.path() + "/scores.db"}, launch);
    ASSERT_TRUE(svc.running());

    Response picture = get(svc.port(), "/ads/installed.png");
    EXPECT_EQ(picture.status, c.servesInstalledPicture ? 200 : 404);
    if (c.servesInstalledPicture) {
        EXPECT_EQ(picture.body, "installed picture");
    }
    Response ads = get(svc.port(), "/api/getphone/ads.php?appid=4030");
    ASSERT_EQ(ads.status, c.adsStatus);
    if (c.adsStatus == 200) {
        EXPECT_EQ(nlohmann::json::parse(ads.body, nullptr, false).value("count", -1), c.adsCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, InstallLayout,
    ::testing::Values(
        LayoutCase{"Installed", true, true, true, 200, 1},
        // An installation whose configuration was deleted still serves its own pictures, and has no ads to
        // offer rather than the build's.
        LayoutCase{"InstalledWithoutConfiguration", true, false, true, 503, 0},
        // A configuration folder alone does not make an installation: the build's files are used.
        LayoutCase{"NoInstallation", false, true, false, 200, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing_service
