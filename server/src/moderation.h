// The moderator's commands, run on the service's own flags and config: removing a listed row with its
// plays, and reading the submit log of an address.
#pragma once
#include <string>
#include <vector>

#include "config.h"

namespace service {

// `args` follows the word "moderate": "remove ROW_ID" or "submits ADDRESS [COUNT]". Prints what it did
// and returns the exit status: 0 done, 1 no such row or the database failed, 2 a bad command.
int moderate(const Config& config, const std::vector<std::string>& args);
std::string moderationUsage();

}  // namespace service
