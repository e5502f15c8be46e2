/*
 * The constructor binds a listener to loopback with port 0 so the kernel picks a free port, then
 * reads that port back with getsockname. An acceptor thread starts one serve thread per accepted
 * socket. Each serve thread reads the head, then the body up to Content-Length, records the
 * request and wakes waiters before it calls the handler, then writes the reply and closes. lock_
 * guards both the recorded requests and the thread list, which the destructor drains only after
 * the acceptor has stopped.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the tests: one thread per
// connection, one request per connection. The handler answers each request
// (it may block, for example to hold a response back).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::http::test {

// headerLines holds every line after the request line, raw and in arrival order.
struct ReceivedRequest {
    std::string method;
    std::string target; // path and query
    std::vector<std::string> headerLines;
    std::string body;

    // Compares whole lines exactly, so case and spacing must match, as in "Content-Length: 5".
    bool hasHeader(const std::string& line) const {
        for (const auto& h : headerLines)
            if (h == line)
                return true;
        return false;
    }
};

// The status line always carries the reason text Status, and Content-Length is taken from body.
struct Reply {
    int status = 200;
    std::string body;
    bool dropConnection = false; // close without answering
};

class TestServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    explicit TestServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, so port_ is already set before any connection is served.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // Shutting the listener makes the blocked accept fail, which ends acceptLoop.
    ~TestServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // The acceptor is joined before the list is taken, so no thread can be added after the
        // swap.
        acceptor_.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard guard(lock_);
            // Joined outside the lock, because serve threads take lock_ to record their request; a
            // handler that blocks also holds up destruction until it returns.
            connections.swap(connections_);
        }
        for (auto& t : connections)
            t.join();
    }

    // Host and port only, with no scheme.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    std::vector<ReceivedRequest> received() {
        std::lock_guard guard(lock_);
        // Returns a copy, so callers can read it while serve threads keep appending.
        return received_;
    }

    // Waits until n requests have arrived.
    void waitForRequests(size_t n) {
        std::unique_lock guard(lock_);
        // The predicate covers spurious wakeups; if fewer than n requests ever arrive this waits
        // forever.
        arrived_.wait(guard, [&] { return received_.size() >= n; });
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            int client = ::accept(listener_, nullptr, nullptr);
            // Fails once the destructor has shut the listener.
            if (client < 0)
                return;
            // Held while the thread is added, so the destructor's swap sees every thread started.
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        // Reads until the blank line that ends the head; a peer that closes first is dropped
        // without being recorded.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client);
                return;
            }
            data.append(buffer, static_cast<size_t>(n));
            // Only the first byte is inspected, on each pass through the loop.
            if (static_cast<unsigned char>(data[0]) == 0x16) {
                // A TLS handshake: answer in plain text, which the client refuses.
                const char plain[] = "HTTP/1.1 400 Plain\r\nConnection: close\r\n\r\n";
                ::send(client, plain, sizeof plain - 1, MSG_NOSIGNAL);
                ::shutdown(client, SHUT_RDWR);
                ::close(client);
                return;
            }
        }
        ReceivedRequest request;
        std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t sp1 = first.find(' ');
        size_t sp2 = first.find(' ', sp1 + 1);
        request.method = first.substr(0, sp1);
        // The target is the text between the first and second spaces of the request line.
        request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t contentLength = 0;
        // lineEnd always points at the CRLF before the next header line; the last line has no CRLF
        // because the head was cut before the blank line.
        while (lineEnd != std::string::npos) {
            size_t next = head.find("\r\n", lineEnd + 2);
            std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos
                                                                                    : next - lineEnd - 2);
            request.headerLines.push_back(line);
            // The prefix is matched case-sensitively; "Content-Length: 12" gives substr(16) ==
            // "12". With no match, contentLength stays 0 and the body is whatever arrived with the
            // head.
            if (line.rfind("Content-Length: ", 0) == 0)
                contentLength = std::stoul(line.substr(16));
            lineEnd = next;
        }
        // Bytes after the four-byte terminator are already body; reading continues until
        // Content-Length is reached or the peer closes.
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < contentLength) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.body.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard guard(lock_);
            // Recorded before the handler runs, so waitForRequests returns even while a handler is
            // holding its response back.
            received_.push_back(request);
        }
        arrived_.notify_all();
        Reply reply = handler_(request);
        // With dropConnection nothing is sent; the socket is still shut down and closed below.
        if (!reply.dropConnection) {
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nContent-Length: " +
                              std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
            ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it while the acceptor thread reads it.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex lock_;
    // Notified once per recorded request.
    std::condition_variable arrived_;
    std::vector<std::thread> connections_;
    std::vector<ReceivedRequest> received_;
};

} // namespace qx::http::test
