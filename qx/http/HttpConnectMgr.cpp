/*
 * Runs asynchronous HTTP requests through one libcurl multi handle driven by a worker thread that
 * the constructor starts. sendRequest builds a fully configured easy handle and its record, puts
 * both into the shared table and the toAdd queue under the lock, then wakes the worker. The worker
 * adds queued handles to the multi handle, drives the transfers, and for each one that ends it
 * takes the record out of the table and calls the listener outside the lock. cancelRequests moves
 * a listener's records to the retired list, whose handles the worker detaches before freeing them,
 * and it waits while that listener is being called. The destructor stops and joins the worker
 * first, then detaches and frees whatever records remain.
 */
#include "qx/http/HttpConnectMgr.h"

#include <curl/curl.h>

#include <cstring>

#include "platform/host/MessageBox.h"
#include "platform/host/StartProgram.h"
#include "qx/str/Utf.h"
#include "qx/system/System.h"
#include "qx/version/Version.h"

namespace qx::http {

// Chosen by isSecureFailure for TLS-related curl results; every other failed transfer gets
// kRequestErrorMessage.
const char16_t* const kSecureFailureMessage =
    u"One or more errors were encountered while retrieving a Secure Sockets Layer (SSL) certificate "
    u"from the server.";
const char16_t* const kRequestErrorMessage = u"An error occurred while sending an HTTP request.";

namespace {

// Makes curl_global_init run once per process, even when several managers are built.
std::once_flag curlInitOnce;

// Write callback that appends each chunk to the request's response string; returning size * count
// tells curl every byte was taken, and any other count would abort the transfer.
size_t appendResponse(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Groups the curl results that come from the TLS handshake, certificate, revocation-list or
// key-pinning checks.
bool isSecureFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Owns the easy handle and header list; the destructor frees both, so a handle still attached to
// the multi handle (state 2) must be removed from it first.
struct HttpConnectMgr::PendingRequest {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // 1 sent, 2 added to the transfer engine (running).
    s32 state = 1;
    // Filled by appendResponse through CURLOPT_WRITEDATA, so the record must outlive the transfer.
    std::string response;
    HttpResponseListener* listener = nullptr;

    ~PendingRequest() {
        if (easy)
            curl_easy_cleanup(easy);
        if (headers)
            curl_slist_free_all(headers);
    }
};

// Everything the worker and the callers share; every field below `lock` is
// guarded by it.
struct HttpConnectMgr::Shared {
    // Null when curl_multi_init failed; then no worker runs and sendRequest always returns false.
    CURLM* multi = nullptr;
    std::mutex lock;
    // Notified after each listener call so a waiting cancelRequests can recheck calling.
    std::condition_variable idle;
    // Keyed by easy handle, which is how completion messages from curl find their record.
    std::map<CURL*, std::unique_ptr<PendingRequest>> requests;
    std::vector<CURL*> toAdd;                              // in the table, not yet started
    std::vector<std::unique_ptr<PendingRequest>> retired;  // cancelled, still to take out
    HttpResponseListener* calling = nullptr;               // listener being called now
    // Compared by cancelRequests so a cancel made from inside a listener call does not wait on
    // itself.
    std::thread::id workerId;
    bool stopping = false;
};

// For an application named "App" with version 3 and revision 12, userAgent becomes "App_rev_3.12".
HttpConnectMgr::HttpConnectMgr() : shared(std::make_shared<Shared>()) {
    userAgent = str::utf16ToUtf8(system::getApplicationName()) + "_rev_" +
                std::to_string(version::getVersionNumber()) + "." +
                std::to_string(version::getRevisionNumber());
    std::call_once(curlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    shared->multi = curl_multi_init();
    if (shared->multi) {
        // The worker exists only with a multi handle; workerId is written under the lock because
        // cancelRequests reads it under the lock.
        worker = std::thread([this] { run(); });
        std::lock_guard guard(shared->lock);
        shared->workerId = worker.get_id();
    }
}

// The worker is joined first so no other thread touches the multi handle while records are
// detached and freed.
HttpConnectMgr::~HttpConnectMgr() {
    if (worker.joinable()) {
        {
            std::lock_guard guard(shared->lock);
            shared->stopping = true;
        }
        curl_multi_wakeup(shared->multi);
        worker.join();
    }
    for (auto& [easy, pending] : shared->requests) {
        if (pending->state == 2)
            curl_multi_remove_handle(shared->multi, easy);
    }
    for (auto& pending : shared->retired) {
        if (pending->state == 2)
            curl_multi_remove_handle(shared->multi, pending->easy);
    }
    shared->requests.clear();
    shared->retired.clear();
    shared->toAdd.clear();
    if (shared->multi)
        curl_multi_cleanup(shared->multi);
}

// Parameters come out in map key order: {"b":"2","a":"1"} gives "a=1&b=2".
std::string HttpConnectMgr::buildBody(const std::map<std::string, std::string>& parameters) {
    // Both sides encoded, so a key or value holding '&' or '=' stays one field.
    std::string body;
    for (const auto& [key, value] : parameters) {
        if (!body.empty())
            body += '&';
        body += urlEncode(key);
        body += '=';
        body += urlEncode(value);
    }
    return body;
}

// Every early return destroys the local record, which frees the easy handle and any header list
// built so far.
bool HttpConnectMgr::sendRequest(const HttpRequest& request) {
    if (!shared->multi || !worker.joinable())
        return false;

    std::string objectPath = request.path;
    // An empty path becomes "/" and "x" becomes "/x".
    if (objectPath.empty() || objectPath[0] != '/')
        objectPath.insert(objectPath.begin(), '/');
    if (!request.queryParameters.empty())
        objectPath += "?" + buildQuery(request.queryParameters, true);
    std::string url = (request.secure ? "https://" : "http://") + request.host + objectPath;

    auto pending = std::make_unique<PendingRequest>();
    pending->listener = request.listener;
    pending->easy = curl_easy_init();
    if (!pending->easy)
        return false;
    CURL* easy = pending->easy;

    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // On failure curl_slist_append returns null and leaves the old list intact;
        // pending->headers keeps pointing at it so the destructor still frees it.
        curl_slist* grown = curl_slist_append(pending->headers, line.c_str());
        if (!grown)
            return false;
        pending->headers = grown;
    }
    // Appended after the caller's headers and sent with GET requests too.
    curl_slist* grown =
        curl_slist_append(pending->headers, "Content-Type: application/x-www-form-urlencoded");
    if (!grown)
        return false;
    pending->headers = grown;

    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // Limits both the first request and any redirect to http and https.
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // A silent server ends the request instead of holding it for ever.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L) == CURLE_OK;
    // Together with the next line, a transfer is aborted once it stays under 1 byte per second for
    // 30 seconds.
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, pending->headers) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendResponse) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &pending->response) == CURLE_OK;
    if (request.method == METHOD_POST) {
        std::string body = buildBody(request.postParameters);
        // The size is set before the copy so curl copies exactly body.size() bytes; the copy lets
        // the local body go out of scope.
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str()) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    if (!ok)
        return false;

    {
        // Once the destructor has set stopping the worker no longer drains toAdd, so a request
        // added now would never finish.
        std::lock_guard guard(shared->lock);
        if (shared->stopping)
            return false;
        shared->requests.emplace(easy, std::move(pending));
        shared->toAdd.push_back(easy);
    }
    // Breaks the worker out of curl_multi_poll so the new request starts without waiting up to a
    // second.
    curl_multi_wakeup(shared->multi);
    return true;
}

void HttpConnectMgr::cancelRequests(HttpResponseListener* listener) {
    std::unique_lock guard(shared->lock);
    for (auto it = shared->requests.begin(); it != shared->requests.end();) {
        if (it->second->listener != listener) {
            ++it;
            continue;
        }
        CURL* easy = it->first;
        // A request not yet started just leaves the queue; a running one goes to retired, because
        // only the worker may detach it from the multi handle.
        std::erase(shared->toAdd, easy);
        shared->retired.push_back(std::move(it->second));
        it = shared->requests.erase(it);
    }
    // Lets the worker detach and free the retired records promptly.
    if (shared->multi)
        curl_multi_wakeup(shared->multi);
    // A call to this listener may be running on the worker: let it finish, so
    // the caller may free the listener once this returns.
    if (std::this_thread::get_id() != shared->workerId)
        shared->idle.wait(guard, [&] { return shared->calling != listener || listener == nullptr; });
}

void HttpConnectMgr::run() {
    Shared& s = *shared;

    // Takes a finished (or failed) request out of the table and tells its
    // listener; nothing happens for a request that was cancelled meanwhile.
    auto finish = [&](CURL* easy, bool success, s32 statusCode, const std::u16string& error) {
        // Taking the record out under the lock means a later cancel cannot retire it; setting
        // calling before unlocking makes a concurrent cancel for this listener wait.
        std::unique_ptr<PendingRequest> pending;
        {
            std::lock_guard guard(s.lock);
            auto it = s.requests.find(easy);
            if (it == s.requests.end())
                return;
            pending = std::move(it->second);
            s.requests.erase(it);
            s.calling = pending->listener;
        }
        // A handle in state 2 is detached before the record is freed; state 0 marks it as no
        // longer attached.
        if (pending->state == 2)
            curl_multi_remove_handle(s.multi, easy);
        pending->state = 0;
        if (pending->listener) {
            if (success)
                pending->listener->onResponse(statusCode, pending->response);
            else
                pending->listener->onError(error);
        }
        // The record is freed before calling is cleared, so a woken canceller finds nothing of it
        // left.
        pending.reset();
        {
            std::lock_guard guard(s.lock);
            s.calling = nullptr;
        }
        s.idle.notify_all();
    };

    while (true) {
        std::vector<CURL*> adding;
        std::vector<std::unique_ptr<PendingRequest>> dropping;
        {
            std::lock_guard guard(s.lock);
            if (s.stopping)
                break;
            // Swapping takes all queued work at once, so the lock is held only briefly.
            adding.swap(s.toAdd);
            dropping.swap(s.retired);
            // Requests about to start move to the running state while the
            // table is locked, so a cancel sees the right state.
            for (CURL* easy : adding) {
                auto it = s.requests.find(easy);
                if (it != s.requests.end())
                    it->second->state = 2;
            }
        }
        // Retired records are detached outside the lock; multi-handle calls happen only on this
        // thread while it runs.
        for (auto& pending : dropping) {
            if (pending->state == 2)
                curl_multi_remove_handle(s.multi, pending->easy);
        }
        dropping.clear();
        for (CURL* easy : adding) {
            CURLMcode code = curl_multi_add_handle(s.multi, easy);
            // When adding fails the state goes back to 1, so finish does not detach a handle that
            // was never attached, and the listener gets curl's error text.
            if (code != CURLM_OK) {
                {
                    std::lock_guard guard(s.lock);
                    auto it = s.requests.find(easy);
                    if (it != s.requests.end())
                        it->second->state = 1;
                }
                finish(easy, false, 0, str::utf8ToUtf16(curl_multi_strerror(code)));
            }
        }

        int running = 0;
        curl_multi_perform(s.multi, &running);
        int queued = 0;
        // A handle cancelled since it finished is no longer in the table, so finish ignores it and
        // the retired list frees it on the next pass.
        while (CURLMsg* message = curl_multi_info_read(s.multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            if (result == CURLE_OK) {
                long status = 0;
                // The status of the last response, after any redirects were followed.
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                finish(easy, true, static_cast<s32>(status), {});
            } else {
                finish(easy, false, 0, isSecureFailure(result) ? kSecureFailureMessage : kRequestErrorMessage);
            }
        }
        // Waits up to 1000 ms for socket activity or a wakeup, then the loop rechecks stopping and
        // the queues.
        curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
    }
}

void HttpConnectMgr::openUrlExternally(const std::string& url) {
    // The URL is one argument of the opener, never seen by a shell.
    const int error = platform::host::startProgram("xdg-open", {"xdg-open", url}, true);
    // A nonzero result is treated as an errno value, both in the message and for strerror.
    if (error == 0)
        return;
    // For an application named "App" the title reads "App - Open URL".
    std::string title = str::utf16ToUtf8(system::getApplicationName()) + " - Open URL";
    std::string text = "Opening URL '" + url + "' failed.\n\nError (code " + std::to_string(error) +
                       "):\n" + std::strerror(error);
    platform::host::showMessageBox(nullptr, title, text);
}

} // namespace qx::http
