#pragma once
// The game's network component: a usage-statistics upload, a check whether
// the player is in the developer's community group, and the fetch of a short
// text message for the main menu.
//
// The two uploads are plain HTTP GET requests through the engine's HTTP
// manager, one listener per request. Listeners run on the manager's worker
// thread: they only queue what arrived, under a lock, and `update` (called
// by the game flow on the main thread) applies it: an accepted statistics
// answer writes the global record, a received message goes to the message
// handler. The group check runs on the main thread at once.
//
// Hosts, paths, the group identifier and the message seeds are settings
// ("pib.online.*" in the configuration).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace qx::http {
class HttpConnectMgr;
}

namespace pibwren::online {

constexpr s32 REQUEST_USAGE_STATISTICS = 1;
constexpr s32 REQUEST_MESSAGE = 2;
// The longest statistics record.
constexpr size_t MAX_STATISTICS_RECORD = 95;

struct NetworkSettings {
    std::string statisticsHost; // "host" or "host:port"; port 80 otherwise
    std::string statisticsPath = "/app_stats/";
    std::string messageHost;
    std::string messagePath;
    u64 groupId = 0;
    u32 messageSeed = 0; // the unscrambler of the whole message
    u32 textSeed = 0;    // the unscrambler of its text
    // The file whose CRC-32 the statistics record carries.
    std::string programFile = "/proc/self/exe";
};

// The settings from the configuration: "pib.online.statistics_host",
// ".statistics_path", ".message_host", ".message_path", ".group_id"
// (decimal text), ".message_seed" and ".text_seed".
NetworkSettings readNetworkSettings();

class Network {
public:
    virtual ~Network() = default;
    virtual void sendUsageStatistics() = 0;
    virtual bool checkGroupMembership() = 0;
    virtual void fetchMessage() = 0;
};

class NetworkWin : public Network {
public:
    explicit NetworkWin(const NetworkSettings& settings = readNetworkSettings());
    // Cancels every pending request; no listener hears of it afterwards.
    ~NetworkWin() override;
    NetworkWin(const NetworkWin&) = delete;
    NetworkWin& operator=(const NetworkWin&) = delete;

    // Sends the statistics record; nothing when the program file cannot be read.
    void sendUsageStatistics() override;
    // Compares the player's groups with the group setting and stores the
    // answer in the global record. False without a platform user or friends
    // interface, with the user logged off or without a progress store; else
    // the result of writing the global record.
    bool checkGroupMembership() override;
    void fetchMessage() override;

    // Main thread: applies what the listeners queued and frees the finished
    // requests.
    void update();
    // Receives the text of each accepted message (during update).
    void setMessageHandler(std::function<void(const std::u16string&)> handler) {
        messageHandler = std::move(handler);
    }

    // False when the manager cannot start or the request cannot be made.
    bool sendRequest(const std::string& path, const std::string& host, s32 kind);
    size_t getPendingRequestCount() const { return requests.size(); }
    // Answers that arrived and wait for update (any thread).
    size_t getQueuedResultCount() const;
    const NetworkSettings& getSettings() const { return settings; }

    // The record "%08x%016llx%08x%08x%08x%08x%08x%s": 0, the user id, the
    // program file's CRC-32, the version number, the application id, the
    // user's region and nation (the geographical identifiers of the locale's
    // territory, 0 without one) and the language code; nothing when the file
    // cannot be read.
    std::optional<std::string> buildStatisticsRecord() const;

private:
    class RequestListener;
    struct Result {
        s32 kind = 0;
        std::string body;
    };

    // Worker thread: the request ended with a body (or without, on an error).
    void onFinished(RequestListener* listener, const std::string* body);
    void applyStatisticsAnswer(const std::string& body);

    NetworkSettings settings;
    std::unique_ptr<qx::http::HttpConnectMgr> http;
    std::map<RequestListener*, std::unique_ptr<RequestListener>> requests; // main thread only
    mutable std::mutex lock;
    std::vector<Result> results;             // under lock
    std::vector<RequestListener*> finished;  // under lock
    std::function<void(const std::u16string&)> messageHandler;
};

// The statistics record merged with its checksum: the CRC-32 of the record
// as 8 lower-case hex digits, one digit before every fourth position.
std::string encodeStatisticsRecord(const std::string& record);

// Unscrambles a received message; the text of an accepted one. Dropped:
// bodies under 4 bytes, without the "MSG\0" signature, whose length runs
// past the end or whose checksum is wrong. The text is the u16 big-endian
// byte count and UTF-16BE units inside the length; an over-long or odd
// count gives "".
std::optional<std::u16string> handleMessage(const u8* bytes, size_t length, u32 messageSeed, u32 textSeed);

// Each stored byte combined with the key by exclusive or, up to the first
// one that becomes zero.
std::string unscrambleString(const std::string& stored, s32 key);

// The address of a page setting ("pib.menu.more_games_url",
// "pib.menu.community_url") as the browser takes it: an address with a
// scheme ("https://...", "file:///...") stays as it is; any other text names
// a file below the data folder and becomes the file:// URL of its absolute
// path. "" for an empty setting.
std::string pageUrl(const std::string& setting);

// The global network object (null until created).
NetworkWin* getNetwork();
void createNetwork();
void destroyNetwork();

} // namespace pibwren::online
