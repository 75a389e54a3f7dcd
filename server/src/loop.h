// One event loop thread: its evhttp, its mailbox of finished submits and its own copies of the lists' text.
#pragma once
#include <event2/event.h>
#include <event2/http.h>

#include <array>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server.h"

namespace service {

struct Reply {
    Job job;
    int status = 200;
    std::string body;
};

struct Loop {
    Service* service = nullptr;
    event_base* base = nullptr;
    evhttp* http = nullptr;
    evhttp_bound_socket* bound = nullptr;
    std::thread thread;

    std::mutex mailMutex;
    std::vector<Reply> mail;
    event* wake = nullptr;

    // Submits waiting for the database, by connection, so that a client that hangs up is not answered.
    std::unordered_map<evhttp_connection*, std::shared_ptr<std::atomic<bool>>> waiting;

    struct Cache {
        uint64_t generation = ~uint64_t{0};
        int64_t window = 0;
        std::string rows;
        std::vector<int64_t> scores;
    };
    std::array<Cache, 3> lists;

    void post(Reply reply);
};

// Serves one request on its loop thread.
void route(Loop& loop, evhttp_request* request);
// Sends the replies that workers posted, on the loop thread.
void deliver(Loop& loop);

}  // namespace service
