/*
 * Handles three network tasks: the usage-statistics upload, the community-group check and the
 * message fetch. Each HTTP GET gets its own listener, owned by the requests map. Listeners push
 * their outcome into the locked results and finished queues from the worker thread. update on the
 * main thread swaps those queues out, cancels and frees the finished listeners, then writes
 * accepted statistics answers into the global record or decodes messages for the handler. Free
 * helpers build and encode the statistics record, unscramble and validate messages, and turn page
 * settings into URLs.
 */
#include "pibwren/online/Network.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pibwren/loc/StringTables.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/online/Online.h"
#include "qx/code/BufferUtils.h"
#include "qx/http/HttpConnectMgr.h"
#include "qx/math/Random.h"
#include "qx/math/hash/CRC32.h"
#include "qx/str/Parse.h"
#include "qx/system/GeoId.h"
#include "qx/version/Version.h"

namespace pibwren::online {

namespace {

// Set once by createNetwork and nulled by destroyNetwork, so a later createNetwork builds a fresh
// object.
NetworkWin* gNetwork = nullptr;

// Four signature bytes, a little-endian checksum and a little-endian text length, four bytes each.
constexpr size_t HEADER_SIZE = 12;

std::string configString(const qx::cfg::ConfigHive& hive, const char* key) {
    return hive.getString(hive.getStringHandle(key));
}

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
u32 readLE32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// XORs bytes from to to (exclusive) with the generator's stream for the seed; to must not pass
// bytes.size(). Running it twice with the same seed restores the bytes.
void unscramble(std::vector<u8>& bytes, size_t from, size_t to, u32 seed) {
    qx::math::Random random(1); // any non-zero start: the seed below decides
    random.setSeed(seed);
    for (size_t i = from; i < to; ++i)
        bytes[i] ^= static_cast<u8>(random.getNext(256));
}

} // namespace

NetworkSettings readNetworkSettings() {
    NetworkSettings settings;
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    settings.statisticsHost = configString(*hive, "pib.online.statistics_host");
    const std::string statisticsPath = configString(*hive, "pib.online.statistics_path");
    // An empty setting keeps the default statistics path; the other strings are taken even when
    // empty, and an empty host later makes sendRequest refuse that request.
    if (!statisticsPath.empty())
        settings.statisticsPath = statisticsPath;
    settings.messageHost = configString(*hive, "pib.online.message_host");
    settings.messagePath = configString(*hive, "pib.online.message_path");
    settings.groupId = qx::str::parseU64(configString(*hive, "pib.online.group_id"));
    settings.messageSeed = static_cast<u32>(hive->getInteger("pib.online.message_seed"));
    settings.textSeed = static_cast<u32>(hive->getInteger("pib.online.text_seed"));
    return settings;
}

// One request: it hears the outcome on the worker thread and hands it to
// the network object's queue.
class NetworkWin::RequestListener : public qx::http::HttpResponseListener {
public:
    // The kind travels with the listener so update can route the copied body to the right handler.
    RequestListener(NetworkWin& owner_, s32 kind_) : owner(owner_), kind(kind_) {}
    void onResponse(s32 statusCode, const std::string& body) override {
        (void)statusCode; // only the body counts
        // The body is only valid during this call; onFinished copies it under the lock.
        owner.onFinished(this, &body);
    }
    void onError(const std::u16string& message) override {
        (void)message; // a failed request is dropped silently
        owner.onFinished(this, nullptr);
    }

    NetworkWin& owner;
    const s32 kind;
};

NetworkWin::NetworkWin(const NetworkSettings& settings_)
    : settings(settings_), http(std::make_unique<qx::http::HttpConnectMgr>()) {}

NetworkWin::~NetworkWin() {
    // Each pending request is cancelled before the map frees its listener, and the manager itself
    // is released last.
    for (auto& [listener, record] : requests)
        http->cancelRequests(listener);
    requests.clear();
    http.reset();
}

bool NetworkWin::sendRequest(const std::string& path, const std::string& host, s32 kind) {
    // An unconfigured host sends nothing and reports false.
    if (host.empty())
        return false;
    auto listener = std::make_unique<RequestListener>(*this, kind);
    qx::http::HttpRequest request;
    request.method = qx::http::METHOD_GET;
    request.host = host;
    request.secure = false; // plain HTTP on port 80 unless the host names a port
    // "/app_stats/?data=abc" splits into the path "/app_stats/" and the parsed query "data=abc";
    // without '?' substr keeps the whole string as the path.
    const size_t query = path.find('?');
    request.path = path.substr(0, query);
    if (query != std::string::npos)
        request.queryParameters = qx::http::parseQuery(path.substr(query + 1));
    request.headers = {{"Accept", "text/plain, text/html, text/xml, application/octet-stream"}};
    request.listener = listener.get();
    // The key is taken before the move, which leaves listener empty.
    RequestListener* key = listener.get();
    // The map owns the listener before sending, so it outlives the request; a refused send erases,
    // and so destroys, it again.
    requests.emplace(key, std::move(listener));
    if (!http->sendRequest(request)) {
        requests.erase(key);
        return false;
    }
    return true;
}

void NetworkWin::onFinished(RequestListener* listener, const std::string* body) {
    std::lock_guard guard(lock);
    // An error queues no result, but the listener still goes to finished so update frees it.
    if (body)
        results.push_back({listener->kind, *body});
    finished.push_back(listener);
}

size_t NetworkWin::getQueuedResultCount() const {
    std::lock_guard guard(lock);
    return results.size();
}

void NetworkWin::update() {
    std::vector<Result> arrived;
    std::vector<RequestListener*> done;
    {
        std::lock_guard guard(lock);
        // Only the swap happens under the lock, so the worker waits briefly and the handlers below
        // run unlocked.
        arrived.swap(results);
        done.swap(finished);
    }
    // Listeners are freed before the results are applied; each result holds its own copy of the
    // body.
    for (RequestListener* listener : done) {
        // Waits until the worker has left the listener's call.
        http->cancelRequests(listener);
        requests.erase(listener);
    }
    for (const Result& result : arrived) {
        // Results of any other kind are dropped.
        if (result.kind == REQUEST_USAGE_STATISTICS) {
            applyStatisticsAnswer(result.body);
        } else if (result.kind == REQUEST_MESSAGE) {
            const auto* bytes = reinterpret_cast<const u8*>(result.body.data());
            const std::optional<std::u16string> text =
                handleMessage(bytes, result.body.size(), settings.messageSeed, settings.textSeed);
            if (text && messageHandler)
                messageHandler(*text);
        }
    }
}

void NetworkWin::applyStatisticsAnswer(const std::string& body) {
    progress::ProgressStore* store = progress::getProgressStore();
    // Only the exact body "ok" counts; the record then notes the version whose statistics were
    // sent and keeps the current profile.
    if (body != "ok" || !store)
        return;
    progress::GlobalRecord& global = store->getGlobalRecord();
    global.statsVersion = qx::version::getVersionNumber();
    global.currentProfile = progress::getCurrentProfileIndex();
    global.write();
}

std::optional<std::string> NetworkWin::buildStatisticsRecord() const {
    std::ifstream in(settings.programFile, std::ios::binary);
    if (!in)
        return std::nullopt;
    qx::math::hash::CRC32 crc;
    std::vector<char> buffer(1 << 16);
    // Reads in 64 KiB chunks; the last short read still feeds its gcount bytes before eof ends the
    // loop, and bad() then separates a read error from the normal end.
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        crc.update(reinterpret_cast<const u8*>(buffer.data()), s32(in.gcount()));
    }
    if (in.bad())
        return std::nullopt;
    const platform::online::User* user = platform::online::user();
    const platform::online::Utils* platformUtils = platform::online::utils();
    // Missing platform interfaces give 0 in their fields instead of failing the record.
    const u64 userId = user ? user->getUserId() : 0;
    const u32 appId = platformUtils ? platformUtils->getAppId() : 0;
    const u32 region = static_cast<u32>(qx::system::getUserGeoId(qx::system::GeoClassRegion));
    const u32 nation = static_cast<u32>(qx::system::getUserGeoId(qx::system::GeoClassNation));
    char text[128];
    // The fixed hex fields take 8+16+5*8 = 64 characters; the language code follows, so the
    // 95-character cut leaves it at most 31 characters.
    std::snprintf(text, sizeof text, "%08x%016llx%08x%08x%08x%08x%08x%s", 0u, static_cast<unsigned long long>(userId),
                  crc.getCRC(), static_cast<u32>(qx::version::getVersionNumber()), appId, region, nation,
                  loc::getLanguage().c_str());
    std::string record(text);
    if (record.size() > MAX_STATISTICS_RECORD)
        record.resize(MAX_STATISTICS_RECORD);
    return record;
}

void NetworkWin::sendUsageStatistics() {
    const std::optional<std::string> record = buildStatisticsRecord();
    if (!record)
        return;
    // Whether the request could be sent is not reported.
    sendRequest(settings.statisticsPath + "?data=" + encodeStatisticsRecord(*record), settings.statisticsHost,
                REQUEST_USAGE_STATISTICS);
}

bool NetworkWin::checkGroupMembership() {
    const platform::online::User* user = platform::online::user();
    // A missing user interface does not stop the check; only a present user who is logged off
    // does.
    if (user && !user->isLoggedOn())
        return false;
    const platform::online::Friends* friends = platform::online::friends();
    progress::ProgressStore* store = progress::getProgressStore();
    if (!friends || !store)
        return false;
    bool member = false;
    const s32 count = friends->getGroupCount();
    // The loop stops at the first group that matches.
    for (s32 i = 0; i < count && !member; ++i)
        member = friends->getGroupByIndex(i) == settings.groupId;
    progress::GlobalRecord& global = store->getGlobalRecord();
    global.groupMember = member;
    global.currentProfile = progress::getCurrentProfileIndex();
    // The answer is written even when false, so an earlier membership is cleared.
    return global.write();
}

void NetworkWin::fetchMessage() { sendRequest(settings.messagePath, settings.messageHost, REQUEST_MESSAGE); }

std::string encodeStatisticsRecord(const std::string& record) {
    char digits[9];
    const u32 crc = qx::math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>(record.data()), s32(record.size()));
    std::snprintf(digits, sizeof digits, "%08x", crc);
    std::string out;
    out.reserve(record.size() + 8);
    size_t r = 0, c = 0;
    // Digits go to output positions 0, 4, 8 and so on until all eight are placed; once the record
    // runs out, the rest follow. With record "abcdefghijkl" and digits d0 to d7 the output is
    // "d0abcd1defd2ghid3jkld4d5d6d7", 20 characters long.
    for (size_t p = 0; p < record.size() + 8; ++p) {
        if ((p % 4 == 0 && c < 8) || r == record.size())
            out.push_back(digits[c++]);
        else
            out.push_back(record[r++]);
    }
    return out;
}

std::optional<std::u16string> handleMessage(const u8* bytes, size_t length, u32 messageSeed, u32 textSeed) {
    if (!bytes || length < 4)
        return std::nullopt;
    // The copy leaves the caller's buffer untouched. The whole copy is unscrambled with the
    // message seed, and the text part is unscrambled again with the text seed.
    std::vector<u8> data(bytes, bytes + length);
    unscramble(data, 0, data.size(), messageSeed);
    if (data[0] != 'M' || data[1] != 'S' || data[2] != 'G' || data[3] != 0)
        return std::nullopt;
    // A header cut short reads its missing fields as 0.
    const u32 checksum = data.size() >= 8 ? readLE32(&data[4]) : 0;
    const u32 textLength = data.size() >= HEADER_SIZE ? readLE32(&data[8]) : 0;
    const size_t room = data.size() >= HEADER_SIZE ? data.size() - HEADER_SIZE : 0;
    // A 20-byte body allows a text length of at most 8.
    if (textLength > room)
        return std::nullopt;
    const u8* text = data.data() + std::min(data.size(), HEADER_SIZE);
    // The checksum covers the text while it is still scrambled with the text seed.
    if (qx::math::hash::CRC32::calcCRC(text, s32(textLength)) != checksum)
        return std::nullopt;
    const size_t start = std::min(data.size(), HEADER_SIZE);
    // Bytes after the text length are neither unscrambled nor read.
    unscramble(data, start, start + textLength, textSeed);
    const u8* cursor = data.data() + start;
    u32 remaining = textLength;
    return qx::code::bufferutils::readWString(cursor, remaining);
}

std::string unscrambleString(const std::string& stored, s32 key) {
    std::string out;
    for (const char c : stored) {
        // Only the low byte of the key is used; a stored byte equal to it becomes zero and ends
        // the string, so anything after it is ignored.
        const char plain = static_cast<char>(static_cast<u8>(c) ^ static_cast<u8>(key));
        if (plain == 0)
            break;
        out.push_back(plain);
    }
    return out;
}

std::string pageUrl(const std::string& setting) {
    const size_t colon = setting.find(':');
    const auto isSchemeChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    if (setting.empty() || (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(setting[0])) &&
                            std::all_of(setting.begin(), setting.begin() + std::ptrdiff_t(colon), isSchemeChar)))
        return setting;
    std::error_code error;
    // The path below the data root is made absolute, and lexically_normal drops "." and ".."
    // segments.
    const std::string path =
        std::filesystem::absolute(std::filesystem::path(utils::getDataRoot() + setting), error).lexically_normal().string();
    // Everything but unreserved characters and the separators is percent-encoded.
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url.push_back(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            url += escaped;
        }
    }
    return url;
}

NetworkWin* getNetwork() { return gNetwork; }

void createNetwork() {
    // The object is built with the settings read from the configuration.
    if (!gNetwork)
        gNetwork = new NetworkWin();
}

void destroyNetwork() {
    delete gNetwork;
    gNetwork = nullptr;
}

} // namespace pibwren::online
