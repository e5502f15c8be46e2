/*
 * Sends real requests through HttpConnectMgr to a local TestServer and checks both what the server
 * received and what the listener heard. Replies arrive through listener callbacks, so
 * RecordingListener stores each event as a line of text under a mutex and lets the test block
 * until a given count is reached. echoTarget answers by target: a normal echo, a 404, or a reply
 * with its third field set, which the manager reports as an error. Further tests cover form
 * encoding, cancellation while a reply is pending or being delivered, and opening a URL when no
 * opener can start.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "qx/http/HttpConnectMgr.h"
#include "qx/str/Utf.h"
#include "tests/qx/http/TestServer.h"

using namespace qx::http;
using qx::http::test::Reply;
using qx::http::test::TestServer;

namespace {

// Records what it hears and lets the test wait for it.
class RecordingListener : public HttpResponseListener {
public:
    // Callbacks can come from another thread, so each event is stored under the lock and waiters
    // are woken.
    void onResponse(s32 statusCode, const std::string& body) override {
        std::lock_guard guard(lock);
        events.push_back("response " + std::to_string(statusCode) + " " + body);
        changed.notify_all();
    }
    void onError(const std::u16string& message) override {
        std::lock_guard guard(lock);
        events.push_back("error " + qx::str::utf16ToUtf8(message));
        changed.notify_all();
    }
    // Blocks until at least n events are in, then returns a copy of all of them.
    std::vector<std::string> waitFor(size_t n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return events.size() >= n; });
        return events;
    }
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return events;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
};

Reply echoTarget(const test::ReceivedRequest& request) {
    if (request.target == "/drop")
        return {0, "", true};
    if (request.target == "/missing")
        return {404, "no"};
    return {200, "got " + request.method + " " + request.target};
}

} // namespace

TEST(HttpConnectMgr, GetCarriesQueryUserAgentAndFormContentType) {
    TestServer server(echoTarget);
    HttpConnectMgr mgr;
    RecordingListener listener;
    HttpRequest request;
    request.host = server.host();
    request.path = "/hello";
    request.queryParameters = {{"q", "a b"}, {"n", "1"}};
    request.headers = {{"X-One", "1"}, {"X-Two", "2"}};
    request.listener = &listener;
    ASSERT_TRUE(mgr.sendRequest(request));
    // Query parameters come out sorted by name with the space as %20, so n comes before q.
    EXPECT_EQ(listener.waitFor(1)[0], "response 200 got GET /hello?n=1&q=a%20b");

    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    // The form content type is sent even on a GET without a body.
    EXPECT_TRUE(received[0].hasHeader("Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(received[0].hasHeader("X-One: 1"));
    EXPECT_TRUE(received[0].hasHeader("User-Agent: " + mgr.getUserAgent()));
    EXPECT_NE(mgr.getUserAgent().find("_rev_"), std::string::npos);

    request.path = "/missing";
    request.queryParameters.clear();
    // A 404 reaches the listener as a response, not as an error.
    ASSERT_TRUE(mgr.sendRequest(request));
    EXPECT_EQ(listener.waitFor(2)[1], "response 404 no");
}

TEST(HttpConnectMgr, PostBodyKeepsAmpersandsAndEqualsInsideValues) {
    TestServer server(echoTarget);
    HttpConnectMgr mgr;
    RecordingListener listener;
    HttpRequest request;
    request.method = METHOD_POST;
    request.host = server.host();
    request.path = "/form";
    request.postParameters = {{"name", "a&admin=1"}, {"k=x", "v"}};
    request.listener = &listener;
    ASSERT_TRUE(mgr.sendRequest(request));
    EXPECT_EQ(listener.waitFor(1)[0], "response 200 got POST /form");

    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    // Fields are sorted by encoded name, and '&' and '=' inside names and values are
    // percent-encoded, so "k%3Dx" comes before "name" and the value cannot add a field of its own.
    EXPECT_EQ(received[0].body, "k%3Dx=v&name=a%26admin%3D1");
    // Read back, the body gives exactly the fields that were sent.
    auto fields = parseQuery(received[0].body);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(urlDecode(fields["name"]), "a&admin=1");
    EXPECT_EQ(urlDecode(fields.begin()->first), "k=x");
}

TEST(HttpConnectMgr, FailedRequestEndsWithOneErrorAndIsForgotten) {
    TestServer server(echoTarget);
    HttpConnectMgr mgr;
    RecordingListener listener;
    HttpRequest request;
    request.host = server.host();
    request.path = "/drop";
    request.listener = &listener;
    ASSERT_TRUE(mgr.sendRequest(request));
    EXPECT_EQ(listener.waitFor(1)[0], "error An error occurred while sending an HTTP request.");

    // A later request of the same listener is answered normally, and the
    // failed one never reports again.
    request.path = "/after";
    ASSERT_TRUE(mgr.sendRequest(request));
    auto events = listener.waitFor(2);
    EXPECT_EQ(events[1], "response 200 got GET /after");
    // The snapshot still holds two events after the second response, so the failed request did not
    // report again.
    EXPECT_EQ(listener.snapshot().size(), 2u);

    // TLS that cannot be set up (the server speaks plain HTTP) is a secure failure.
    request.secure = true;
    ASSERT_TRUE(mgr.sendRequest(request));
    EXPECT_EQ(listener.waitFor(3)[2],
              "error One or more errors were encountered while retrieving a Secure Sockets Layer (SSL) "
              "certificate from the server.");
}

TEST(HttpConnectMgr, CancelledRequestIsNeverReported) {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    // Replies to "/hold" wait until the test releases them, so the request is still open when it
    // is cancelled.
    TestServer server([&](const test::ReceivedRequest& request) {
        if (request.target == "/hold") {
            std::unique_lock guard(lock);
            released.wait(guard, [&] { return release; });
        }
        return Reply{200, "late"};
    });
    HttpConnectMgr mgr;
    RecordingListener cancelled, other;
    HttpRequest request;
    request.host = server.host();
    request.path = "/hold";
    request.listener = &cancelled;
    ASSERT_TRUE(mgr.sendRequest(request));
    // Waiting until the server has the request means the cancel acts on a request already in
    // flight.
    server.waitForRequests(1);
    mgr.cancelRequests(&cancelled);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();

    request.path = "/next";
    request.listener = &other;
    // Waiting for another request's reply gives any late report to the cancelled listener time to
    // appear before it is checked.
    ASSERT_TRUE(mgr.sendRequest(request));
    EXPECT_EQ(other.waitFor(1)[0], "response 200 late");
    EXPECT_TRUE(cancelled.snapshot().empty());
}

TEST(HttpConnectMgr, CancelWaitsForACallUnderWay) {
    TestServer server(echoTarget);
    HttpConnectMgr mgr;

    // A listener that blocks inside onResponse until told to go on.
    struct BlockingListener : HttpResponseListener {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, go = false;
        std::atomic<int> sequence{0};
        int finishedAt = 0;
        void onResponse(s32, const std::string&) override {
            std::unique_lock guard(lock);
            entered = true;
            changed.notify_all();
            changed.wait(guard, [&] { return go; });
            finishedAt = ++sequence;
        }
        void onError(const std::u16string&) override {}
    } listener;

    HttpRequest request;
    request.host = server.host();
    request.path = "/x";
    request.listener = &listener;
    ASSERT_TRUE(mgr.sendRequest(request));
    {
        std::unique_lock guard(listener.lock);
        // The cancel starts only once onResponse is running, so it meets a call under way.
        listener.changed.wait(guard, [&] { return listener.entered; });
    }
    int cancelledAt = 0;
    std::thread canceller([&] {
        mgr.cancelRequests(&listener);
        cancelledAt = ++listener.sequence;
    });
    {
        std::lock_guard guard(listener.lock);
        listener.go = true;
    }
    listener.changed.notify_all();
    canceller.join();
    // sequence orders the end of onResponse against the return of cancelRequests; 1 then 2 means
    // the cancel returned only after the callback finished.
    EXPECT_EQ(listener.finishedAt, 1);
    EXPECT_EQ(cancelledAt, 2);
}

TEST(HttpConnectMgr, OpenUrlExternallyReportsWhenTheOpenerCannotStart) {
    // With an empty search path the opener cannot be found; the error box
    // (printed on standard error without a display) names the system's reason.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // An empty folder of its own, named by process id, becomes the whole search path, so no opener
    // can be found.
    auto emptyDir = std::filesystem::temp_directory_path() / ("qx_http_no_opener_" + std::to_string(::getpid()));
    std::filesystem::create_directories(emptyDir);
    setenv("PATH", emptyDir.c_str(), 1);
    testing::internal::CaptureStderr();
    HttpConnectMgr::openUrlExternally("https://example.invalid/a b;$(x)");
    std::string err = testing::internal::GetCapturedStderr();
    // PATH is restored and the folder removed before any check, so a failing check leaves neither
    // behind.
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove(emptyDir);
    EXPECT_NE(err.find(" - Open URL"), std::string::npos) << err;
    // The message quotes the URL unchanged, spaces and shell characters included, then the system
    // error code and its text.
    EXPECT_NE(err.find("Opening URL 'https://example.invalid/a b;$(x)' failed.\n\nError (code 2):\n"
                       "No such file or directory"),
              std::string::npos)
        << err;
}
