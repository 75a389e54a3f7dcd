// One event loop thread: its listener and connections, its mailbox of finished submits and its own copies
// of the lists' text.
#pragma once
#include <event2/event.h>

#include <array>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "connection.h"
#include "server.h"

namespace service {

// A submit's answer, posted by a database thread to the loop that took the request.
struct SubmitReply {
    Job job;
    int status = 200;
    std::string body;
    ContentHeaders headers = kPlainText;
};

struct Loop {
    Service* service = nullptr;
    event_base* base = nullptr;
    evconnlistener* listener = nullptr;
    event* resume = nullptr;  // accepting again after running out of descriptors
    const timeval* deadline = nullptr;
    std::unordered_set<Connection*> connections;
    Connection* oldestReading = nullptr;  // the first to go when the loop is full
    Connection* newestReading = nullptr;
    time_t dateSecond = 0;
    char date[40] = "";
    std::thread thread;

    std::mutex mailMutex;
    std::vector<SubmitReply> mail;
    event* wake = nullptr;

    // A list's text as this loop last rendered it, with its scores for the first section.
    struct RenderedList {
        uint64_t generation = ~uint64_t{0};
        int64_t window = 0;
        std::string rows;
        std::string marks;  // the third section, asked for with replays=1
        std::vector<int64_t> scores;
    };
    std::array<RenderedList, 3> renderedLists;

    void post(SubmitReply reply);
};

// Serves one request on its loop thread.
void route(Loop& loop, Connection& connection, const Request& request);
// Sends the replies that workers posted, on the loop thread.
void deliver(Loop& loop);

}  // namespace service
