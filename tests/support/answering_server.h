// A small HTTP server on a free port of 127.0.0.1 that answers every GET and POST with the status and body
// the test set, and keeps what each request sent: for answers the real service gives only with effort.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that comes before the server runs is lost and the join would hang: wait until it runs.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~AnsweringServer() {
        server_.stop();
        thread_.join();
    }
    AnsweringServer(const AnsweringServer&) = delete;
    AnsweringServer& operator=(const AnsweringServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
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
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Request> requests_;
    int status_;
    std::string body_;
    int port_ = 0;
};

}  // namespace testing_support
