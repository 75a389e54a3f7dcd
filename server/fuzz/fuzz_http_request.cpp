// The start of a connection's input, of arbitrary bytes, read as a request: whatever comes, the reading
// ends in one of its three outcomes, and a request's end never depends on the bytes that follow it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "connection.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    service::ParsedRequest parsed = service::parseRequest(input);
    using Outcome = service::ParsedRequest::Outcome;
    static const std::set<int> refusals = {400, 405, 413, 415, 431, 501, 505};
    if (parsed.outcome == Outcome::Refused) check(refusals.count(parsed.status) == 1 && *parsed.why);
    // Waiting for headers within their cap, or for a body of a known length within its cap.
    if (parsed.outcome == Outcome::Incomplete)
        check(parsed.length == 0 ? input.size() <= 16384 + 1024 + 4
                                 : input.size() < parsed.length && parsed.length <= 16384 + 4194304);
    if (parsed.outcome != Outcome::Complete) return 0;

    check(parsed.length > 0 && parsed.length <= input.size());
    check(!parsed.request.target.empty() && inside(parsed.request.target, input));
    // The body is the request's last bytes.
    const std::string_view body = parsed.request.body;
    check(inside(body, input) && (body.empty() || body.data() + body.size() == input.data() + parsed.length));
    for (auto& [name, value] : parsed.request.headers)
        check(!name.empty() && inside(name, input) && inside(value, input));
    // The same request with more behind it, as a pipelining client sends: it must end at the same byte.
    std::string longer = input + "GET /next HTTP/1.1\r\n\r\n";
    service::ParsedRequest again = service::parseRequest(longer);
    check(again.outcome == Outcome::Complete && again.length == parsed.length &&
          again.keepAlive == parsed.keepAlive && again.request.head == parsed.request.head);
    return 0;
}
