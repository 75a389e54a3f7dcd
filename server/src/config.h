// The service's settings: built-in defaults, then the config file, then the command line.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace service {

struct InterstitialApp {
    std::string appid;      // 24 hex digits
    std::string signature;  // 40 hex digits
};

// Which submits are listed: only those whose plays prove the score, also bare ones marked as not verified,
// or every one as before, with any plays stored unchecked.
enum class Verification { Required, Optional, Off };
const char* verificationName(Verification v);

struct Config {
    int port = 8080;
    std::string bind = "127.0.0.1";
    std::string database;  // empty: sqlite under the user's data directory
    std::string adsConfig;
    std::string adsDir;
    std::string publicUrl;  // empty: http://BIND:PORT
    int threads = 4;
    int workers = 0;  // 0: 4 for PostgreSQL; SQLite always has one (its writes are serial anyway)
    int submitsPerMinute = 6;
    int64_t maxScore = 999999999;
    std::string scoreAppId = "10002";
    std::string adsAppId = "4030";
    std::vector<std::string> trustedProxies;
    int requestTimeout = 10;  // seconds for a request to arrive whole, and for its answer to be taken
    int maxConnections = 0;   // 0: three quarters of the open-file limit
    int maxConnectionsPerAddress = 256;  // many players can share an address behind a carrier's NAT
    bool sharePort = false;              // another instance on the same database listens on the port too
    std::vector<InterstitialApp> interstitialApps;
    Verification verification = Verification::Required;
    std::string verifier;     // the program that plays a recording again; empty: none installed
    int verifierThreads = 0;  // 0: one for each core of the machine
    double verifierCpuSeconds = 5;
    long verifierMemoryMiB = 512;
    double verifierWallSeconds = 10;
};

// The files the service starts from when no flag names others; each empty when missing. Installed, the
// program's folder leads to them (GEMFALL_SERVICE_INSTALLED_CONFIG and _DATA, relative to it, so that an
// installation under any root finds its own); in a build tree they are the source's server/config and ads.
struct ShippedFiles {
    std::string config;
    std::string adsConfig;
    std::string adsDir;
    std::string verifier;  // gemfall-replay, installed with the game or built beside the service
};
ShippedFiles shippedFiles(const std::filesystem::path& programDir);

// Fills `config` from argv; false with a message in `error` on a bad flag or file. `help` is set by --help.
bool loadConfig(int argc, char** argv, Config& config, bool& help, std::string& error);
std::string usage();
std::string defaultDatabase();

}  // namespace service
