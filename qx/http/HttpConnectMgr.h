#pragma once
// Asynchronous HTTP GET and POST requests. Each response (status code and
// body) or error goes to the listener given with the request; listeners are
// called on the manager's worker thread and must hand results on themselves.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qx/code/Types.h"
#include "qx/http/HttpUtils.h"

namespace qx::http {

class HttpResponseListener {
public:
    virtual ~HttpResponseListener() = default;
    virtual void onResponse(s32 statusCode, const std::string& body) = 0;
    // The last call for a request that failed.
    virtual void onError(const std::u16string& message) = 0;
};

struct HttpRequest {
    s32 method = 0; // 0 GET, 1 POST (any other value is sent as GET)
    // Server host name, optionally with ":port"; the scheme's port otherwise.
    std::string host;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // sent in order
    std::map<std::string, std::string> queryParameters;
    std::map<std::string, std::string> postParameters;
    bool secure = false; // TLS, with the server's certificate verified
    HttpResponseListener* listener = nullptr; // not owned; may be null
};

constexpr s32 METHOD_GET = 0;
constexpr s32 METHOD_POST = 1;

// Texts of the two transfer failures.
extern const char16_t* const kSecureFailureMessage;
extern const char16_t* const kRequestErrorMessage;

class HttpConnectMgr {
public:
    HttpConnectMgr();
    // Ends every pending request; no listener hears of them afterwards.
    ~HttpConnectMgr();
    HttpConnectMgr(const HttpConnectMgr&) = delete;
    HttpConnectMgr& operator=(const HttpConnectMgr&) = delete;

    // True when the request was handed to the transfer engine; the outcome
    // comes later through the listener. False (and nothing left behind) when
    // the manager could not start or the request could not be made.
    bool sendRequest(const HttpRequest& request);
    // Drops every pending request of the listener. Returns once no call to
    // that listener is under way (except when called from inside one).
    void cancelRequests(HttpResponseListener* listener);

    // The user agent sent with every request: application name + "_rev_" +
    // version number + "." + build revision.
    const std::string& getUserAgent() const { return userAgent; }

    // Opens a web page with the desktop's default handler (xdg-open); shows an
    // error box naming the system's reason when that cannot be started.
    static void openUrlExternally(const std::string& url);

    // The form body of a POST: key=value pairs in key order joined by '&',
    // keys and values percent-encoded.
    static std::string buildBody(const std::map<std::string, std::string>& parameters);

private:
    struct PendingRequest;
    struct Shared;

    void run();

    std::string userAgent;
    std::shared_ptr<Shared> shared;
    std::thread worker;
};

} // namespace qx::http
