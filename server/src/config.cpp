// The service's settings: built-in defaults, then the config file, then the command line.
#include "config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "text.h"

namespace service {

namespace {

namespace fs = std::filesystem;

// The error_code form answers false instead of throwing, so a path that can't be examined counts
// as missing and becomes an empty string.
std::string existing(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) ? p.string() : std::string();
}

// Linux keeps a link to the running program here, which gives its folder whatever the working
// folder or argv[0] is. On failure the path is empty, and shippedFiles() then takes the build
// tree's files.
fs::path programDir() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

// Compares with the names verificationName() gives, so reading and printing share one spelling;
// case counts. A new mode must be added to this list as well as to that switch. `out` stays as it
// was when nothing matches.
bool parseVerification(const std::string& s, Verification& out) {
    for (Verification v : {Verification::Required, Verification::Optional, Verification::Off})
        if (s == verificationName(v)) {
            out = v;
            return true;
        }
    return false;
}

// Seconds, above 0 and at most a day.
bool seconds(const std::string& s, double& out) {
    // strtod leaves `end` at the first character it didn't use, so "5s" is refused while "2.5"
    // passes.
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The range is tested as a negated "inside", not as "outside", because strtod also accepts
    // "nan", and every comparison with that is false.
    if (s.empty() || *end != '\0' || !(v > 0 && v <= 86400)) return false;
    out = v;
    return true;
}

// Lays the file's settings over what `c` already holds; a missing key leaves its value alone. On
// false, `c` may be partly filled, so the caller must give up rather than go on with it.
bool readFile(const std::string& path, Config& c, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // With exceptions off, a syntax error yields a discarded value, which is no object either.
    // Broken JSON and a top-level array therefore end in the same message.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        error = path + " is not a JSON object";
        return false;
    }
    try {
        // The field's own type decides the conversion. A value of the wrong kind, such as a string
        // for "port", throws and is reported by the catch below. Ranges aren't looked at here.
        auto take = [&](const char* key, auto& field) {
            if (j.contains(key)) j.at(key).get_to(field);
        };
        take("port", c.port);
        take("bind", c.bind);
        take("database", c.database);
        take("adsConfig", c.adsConfig);
        take("adsDir", c.adsDir);
        take("publicUrl", c.publicUrl);
        take("threads", c.threads);
        take("workers", c.workers);
        take("submitsPerMinute", c.submitsPerMinute);
        take("maxScore", c.maxScore);
        take("scoreAppId", c.scoreAppId);
        take("adsAppId", c.adsAppId);
        take("trustedProxies", c.trustedProxies);
        take("requestTimeout", c.requestTimeout);
        take("maxConnections", c.maxConnections);
        take("maxConnectionsPerAddress", c.maxConnectionsPerAddress);
        take("sharePort", c.sharePort);
        if (j.contains("verification") && !parseVerification(j.at("verification").get<std::string>(),
                                                              c.verification)) {
            error = path + ": verification must be required, optional or off";
            return false;
        }
        take("verifier", c.verifier);
        take("verifierThreads", c.verifierThreads);
        take("verifierCpuSeconds", c.verifierCpuSeconds);
        take("verifierMemoryMiB", c.verifierMemoryMiB);
        take("verifierWallSeconds", c.verifierWallSeconds);
        if (j.contains("interstitialApps")) {
            // The file's list replaces the one held before rather than adding to it. An entry
            // lacking "appid" or "signature" makes at() throw, which fails the whole file.
            c.interstitialApps.clear();
            for (auto& app : j.at("interstitialApps"))
                c.interstitialApps.push_back(
                    {app.at("appid").get<std::string>(), app.at("signature").get<std::string>()});
        }
    } catch (const nlohmann::json::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    // Relative paths in the file are taken from the file's own folder.
    fs::path base = fs::path(path).parent_path();
    // With /etc/gemfall/service.json, an adsDir of "ads" becomes /etc/gemfall/ads. An empty value
    // is skipped, since joining it would turn "not set" into the folder itself. A bare verifier
    // name is also taken from this folder, not looked up in PATH.
    for (std::string* p : {&c.adsConfig, &c.adsDir, &c.verifier})
        if (!p->empty() && fs::path(*p).is_relative()) *p = (base / *p).lexically_normal().string();
    // The 7 is the length of "sqlite:". The prefix is cut off to judge the path alone and then put
    // back, so "sqlite:data/s.db" becomes "sqlite:/etc/gemfall/data/s.db". A PostgreSQL address is
    // left untouched.
    if (c.database.starts_with("sqlite:") && fs::path(c.database.substr(7)).is_relative())
        c.database = "sqlite:" + (base / c.database.substr(7)).lexically_normal().string();
    return true;
}

// The limit of 1 << 30 keeps the result within an int, so the cast loses nothing. `out` is written
// only on success; narrower ranges are tested by the callers.
bool number(const std::string& s, int& out) {
    auto v = parseWholeNumber(s, 1 << 30);
    if (!v) return false;
    out = static_cast<int>(*v);
    return true;
}

}  // namespace

const char* verificationName(Verification v) {
    switch (v) {
        case Verification::Required:
            return "required";
        case Verification::Optional:
            return "optional";
        case Verification::Off:
            return "off";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new mode lacks its name.
    return "";
}

// A variable that is set but empty counts as unset, so the path can't start at the root by
// accident. With only HOME=/srv/g the result is "sqlite:/srv/g/.local/share/gemfall/scores.db";
// with neither variable it lies under the working folder.
std::string defaultDatabase() {
    std::string dir;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        dir = std::string(h) + "/.local/share";
    else
        dir = ".";
    return "sqlite:" + dir + "/gemfall/scores.db";
}

ShippedFiles shippedFiles(const std::filesystem::path& programDir) {
    const fs::path data = (programDir / GEMFALL_SERVICE_INSTALLED_DATA).lexically_normal();
    std::error_code ec;
    // The presence of the ads folder decides between the two layouts, and all four paths then come
    // from the same one. An empty program folder is ruled out first, because the joined paths
    // would then be relative to the working folder.
    if (!programDir.empty() && fs::is_directory(data / "ads", ec)) {
        const fs::path config = (programDir / GEMFALL_SERVICE_INSTALLED_CONFIG).lexically_normal();
        const fs::path verifier = (programDir / GEMFALL_SERVICE_INSTALLED_VERIFIER).lexically_normal();
        return {existing(config / "service.json"), existing(config / "ads.json"), existing(data / "ads"),
                verifier.string()};
    }
    const fs::path home = GEMFALL_SERVICE_HOME;
    return {existing(home / "config/service.json"), existing(home / "config/ads.json"), existing(home / "ads"),
            GEMFALL_SERVICE_VERIFIER};
}

std::string usage() {
    // The defaults in brackets are written by hand and repeat those in Config and in the code that
    // fills it, so a changed default must be changed here too. In this raw string a closing
    // parenthesis directly before a double quote would end the text.
    return R"(Usage: gemfall-service [options]
  or:  gemfall-service [options] moderate remove ROW_ID
  or:  gemfall-service [options] moderate submits ADDRESS [COUNT]
The publisher web service of Gemfall: score submits, the three leaderboards, house ads and interstitials.
"moderate remove" deletes a listed row and its plays (running instances drop it within a second or two);
"moderate submits" prints the latest COUNT (50) submits of a client address, newest first.

  --port N               port to listen on (8080; 0 picks a free one)
  --bind ADDR            address to listen on (127.0.0.1)
  --database URL         sqlite:PATH or postgresql://USER@HOST:PORT/DB
                         (sqlite:$XDG_DATA_HOME/gemfall/scores.db)
  --ads-config FILE      the house-ads configuration, read again whenever it changes
  --ads-dir DIR          the folder of ad pictures and the game's page
  --config FILE          a JSON file of settings, read before the flags, which win over it
                         (/etc/gemfall/service.json when installed, server/config/service.json
                         in a build tree)
  --public-url URL       the address clients reach this service at, used in ad links
                         (http://BIND:PORT; set it behind a load balancer)
  --threads N            event-loop threads sharing the port (4)
  --workers N            database threads for submits with PostgreSQL (4); SQLite always writes with one
  --submits-per-minute N
                         submits allowed per client address and minute; 0 turns the limit off (6)
  --trusted-proxy ADDR   a proxy whose X-Forwarded-For is believed; may be repeated
  --request-timeout S    seconds a client has to send a whole request, and to take its answer (10)
  --max-connections N    open connections at most (three quarters of the open-file limit)
  --max-connections-per-address N
                         open connections at most from one client address; trusted proxies are
                         not held to it (256)
  --share-port           join the other instances on the same PostgreSQL database that listen on
                         this port; without it, a port in use stops the start
  --verification MODE    required: only scores proven by replaying their plays are listed;
                         optional: scores sent without plays are listed too, marked not verified;
                         off: nothing is replayed, plays sent are stored as they are (required)
  --verifier PROGRAM     the program that plays a recording again (gemfall-replay, installed with
                         the game)
  --verifier-threads N   recordings played again at once (0: one for each core; 0)
  --verifier-cpu-seconds S
                         CPU time one replay may take (5)
  --verifier-memory-mib N
                         memory one replay may take, in MiB; 0 for no limit (512)
  --verifier-wall-seconds S
                         time one replay may take, whatever it does (10)
  --help                 this text

For tests only: the environment variable GEMFALL_SERVICE_TEST_CLOCK names a file holding the time
in seconds since the epoch, read in place of the system clock.
)";
}

// Settings are laid down from weakest to strongest: shipped paths, the config file, then the
// flags, each overwriting the last. The checks at the end see the final values, whichever source
// they came from. On false, `c` may hold a mix and shouldn't be used.
bool loadConfig(int argc, char** argv, Config& c, bool& help, std::string& error) {
    help = false;
    ShippedFiles shipped = shippedFiles(programDir());
    c.adsConfig = shipped.adsConfig;
    c.adsDir = shipped.adsDir;
    c.verifier = shipped.verifier;
    std::string configFile = shipped.config;
    // The file has to be read before any flag is applied, so its name is looked for in a pass of
    // its own. The last --config wins, and one without a value is left for the main loop to
    // report.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--config") configFile = argv[i + 1];
    // No shipped file and no flag means the built-in defaults stand, which is no error. An empty
    // name given with --config also skips the shipped file.
    if (!configFile.empty() && !readFile(configFile, c, error)) return false;

    bool proxiesFromFlags = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            help = true;
            // Returns before the remaining flags and the final checks, so the caller must look at
            // `help` before using the settings.
            return true;
        }
        // The only setting without a value, so it must be handled before the test for a following
        // argument; otherwise it couldn't stand last.
        if (flag == "--share-port") {
            c.sharePort = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + flag;
            return false;
        }
        // Takes the value and moves past it, so a value that looks like a flag is still read as a
        // value.
        std::string v = argv[++i];
        bool ok = true;
        if (flag == "--port")
            ok = number(v, c.port) && c.port <= 65535;
        else if (flag == "--bind")
            c.bind = v;
        else if (flag == "--database")
            c.database = v;
        else if (flag == "--ads-config")
            c.adsConfig = v;
        else if (flag == "--ads-dir")
            c.adsDir = v;
        else if (flag == "--config")
            continue;
        else if (flag == "--public-url")
            c.publicUrl = v;
        else if (flag == "--threads")
            ok = number(v, c.threads) && c.threads >= 1;
        else if (flag == "--workers")
            ok = number(v, c.workers) && c.workers >= 1;
        else if (flag == "--request-timeout")
            ok = number(v, c.requestTimeout) && c.requestTimeout >= 1;
        else if (flag == "--max-connections")
            ok = number(v, c.maxConnections) && c.maxConnections >= 1;
        else if (flag == "--max-connections-per-address")
            ok = number(v, c.maxConnectionsPerAddress) && c.maxConnectionsPerAddress >= 1;
        else if (flag == "--submits-per-minute")
            ok = number(v, c.submitsPerMinute);
        else if (flag == "--verification")
            ok = parseVerification(v, c.verification);
        else if (flag == "--verifier") {
            // The verifier starts in a folder of its own: a path from the working folder is made whole.
            std::error_code ec;
            // An empty value stays empty, meaning no verifier; fs::absolute isn't asked to make a
            // path of it.
            c.verifier = v.empty() ? v : fs::absolute(v, ec).lexically_normal().string();
        } else if (flag == "--verifier-threads")
            ok = number(v, c.verifierThreads);
        else if (flag == "--verifier-cpu-seconds")
            ok = seconds(v, c.verifierCpuSeconds);
        else if (flag == "--verifier-wall-seconds")
            ok = seconds(v, c.verifierWallSeconds);
        else if (flag == "--verifier-memory-mib") {
            // number() fills an int and the setting is a long, so the value passes through a local
            // one.
            int mib = 0;
            ok = number(v, mib);
            c.verifierMemoryMiB = mib;
        }
        else if (flag == "--trusted-proxy") {
            // The first such flag drops the proxies named in the file, and later ones add to the
            // new list: a file with A and flags for B and C leaves B and C.
            if (!proxiesFromFlags) c.trustedProxies.clear();
            proxiesFromFlags = true;
            c.trustedProxies.push_back(v);
        } else {
            error = "unknown flag " + flag + " (see --help)";
            return false;
        }
        if (!ok) {
            error = "bad value for " + flag + ": " + v;
            return false;
        }
    }
    // Filled in only now, when neither the file nor a flag has named a database.
    if (c.database.empty()) c.database = defaultDatabase();
    // Values from the file never went through number() or seconds(), so their lower bounds are
    // checked here. Zero passes for the threads and the memory, where it means one per core and no
    // limit.
    if (c.verifierThreads < 0 || c.verifierMemoryMiB < 0 || !(c.verifierCpuSeconds > 0) ||
        !(c.verifierWallSeconds > 0)) {
        error = "verifierThreads and verifierMemoryMiB must be at least 0, the verifier's seconds above 0";
        return false;
    }
    // Zero is valid for maxConnections, where it asks for a share of the open-file limit, but the
    // flag itself takes only 1 or more.
    if (c.requestTimeout < 1 || c.maxConnections < 0 || c.maxConnectionsPerAddress < 1) {
        error = "requestTimeout and maxConnectionsPerAddress must be at least 1, maxConnections at least 0";
        return false;
    }
    for (auto& app : c.interstitialApps) {
        if (!isHex(app.appid, 24) || !isHex(app.signature, 40)) {
            error = "interstitial apps need a 24-hex-digit appid and a 40-hex-digit signature";
            return false;
        }
        // Stored in lower case so that the same id has one spelling, however the file wrote its
        // hex digits.
        app.appid = lowerAscii(app.appid);
        app.signature = lowerAscii(app.signature);
    }
    return true;
}

}  // namespace service
