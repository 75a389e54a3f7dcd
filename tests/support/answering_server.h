// A small HTTP server on a free port of 127.0.0.1 that answers every GET and POST with the status and body
// the test set, and keeps what each request sent: for answers the real service gives only with effort.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace testing_support {

class AnsweringServer {
  public:
    struct Request {
        std::string method, target, type, body;
    };
    explicit AnsweringServer(int status = 200, std::string body = "") : status_(status), body_(std::move(body)) {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            requests_.push_back({req.method, req.target, req.get_header_value("Content-Type"), req.body});
            res.status = status_;
            res.set_content(body_, "application/octet-stream");
        };
        http_.routes().Get(".*", handler);
        http_.routes().Post(".*", handler);
        http_.start();
    }

    std::string url() const { return http_.url(); }
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::vector<Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    std::mutex mutex_;
    std::vector<Request> requests_;
    int status_;
    std::string body_;
    LocalServer http_;  // last, so that it stops before what its handlers use goes
};

}  // namespace testing_support
