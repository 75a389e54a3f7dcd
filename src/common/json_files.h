// Reading and writing the game's JSON records in its resource and documents directories.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/files.h"

namespace json_files {

// True when a name is given and that file can be opened for reading in the directory.
bool fileExists(const std::string& name, platform::BaseDir base = platform::BaseDir::Resource);

// Writes the JSON text of a table (an object or an array) to that name in the documents directory,
// replacing the file whole: the old content stays intact if the write fails. False for a value that is no
// table or a file that cannot be written.
bool saveJsonFile(const nlohmann::json& value, const std::string& name);

// The decoded JSON of the file; nothing when it is missing (with a line on stderr) or cannot be read as JSON.
// A damaged documents file gives what can still be read of it, as Files::readJson says.
std::optional<nlohmann::json> loadJsonFile(const std::string& name,
                                           platform::BaseDir base = platform::BaseDir::Documents);

}  // namespace json_files
