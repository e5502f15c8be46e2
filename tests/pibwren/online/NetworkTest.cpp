// The network object: received messages checked and unscrambled, the
// statistics record and its encoding, requests against a local plain-HTTP
// server whose results are applied only in the main-thread update, and the
// group check against the online stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pibwren/online/Network.h"
#include "pibwren/utils/Paths.h"
#include "qx/version/Version.h"
#include "tests/pibwren/online/MessageWriter.h"
#include "tests/pibwren/progress/SaveFixture.h"
#include "tests/qx/http/TestServer.h"

using namespace pibwren;
using namespace pibwren::online;
using namespace pibwren::online::testing;

namespace {

// The tests and the writer use the same two seeds; a message scrambled with another seed fails its
// checks.
constexpr u32 MESSAGE_SEED = 0x1234567u;
constexpr u32 TEXT_SEED = 0x7654321u;

// Hands the bytes to handleMessage with the seeds; nullopt means the message was dropped.
std::optional<std::u16string> receive(const std::string& body) {
    return handleMessage(reinterpret_cast<const u8*>(body.data()), body.size(), MESSAGE_SEED, TEXT_SEED);
}

} // namespace

// Each case is built whole by writeMessage and then has one field or one length changed.
TEST(NetworkMessage, OnlyWholeCheckedMessagesGiveTheirText) {
    const std::string hello = innerText(u"Hello \u00e9");
    const std::string plain = plainMessage(hello, TEXT_SEED);
    // Starts from the default fields, so each case differs from a valid message in one field only.
    auto with = [](auto change) {
        MessageFields fields;
        change(fields);
        return fields;
    };
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::u16string> text; // nullopt: dropped
    };
    std::vector<Case> cases = {
        {"valid", writeMessage(hello, MESSAGE_SEED, TEXT_SEED), u"Hello \u00e9"},
        {"empty text", writeMessage(innerText(u""), MESSAGE_SEED, TEXT_SEED), u""},
        {"other message seed", writeMessage(hello, MESSAGE_SEED + 1, TEXT_SEED), std::nullopt},
        {"wrong signature",
         writeMessage(hello, MESSAGE_SEED, TEXT_SEED, with([](MessageFields& f) { f.signature = "MSH"; })),
         std::nullopt},
        {"length past the end", writeMessage(hello, MESSAGE_SEED, TEXT_SEED, with([&](MessageFields& f) {
                                                 // A length one byte past the text means the message
                                                 // claims more bytes than it has.
                                                 f.length = u32(hello.size() + 1);
                                             })),
         std::nullopt},
        {"length near 2^32",
         writeMessage(hello, MESSAGE_SEED, TEXT_SEED, with([](MessageFields& f) { f.length = 0xFFFFFFF0u; })),
         std::nullopt},
        {"bad checksum",
         writeMessage(hello, MESSAGE_SEED, TEXT_SEED, with([](MessageFields& f) { f.checksum = 0xDEADBEEFu; })),
         std::nullopt},
        {"odd inner count", writeMessage(innerText(u"Hi", 3), MESSAGE_SEED, TEXT_SEED), u""},
        {"inner count past the text", writeMessage(innerText(u"Hi", 200), MESSAGE_SEED, TEXT_SEED), u""},
    };
    // The length covers the count and one unit; the count asks for both units,
    // which follow in the body but outside the checked length.
    {
        // The CRC is taken over the 4 scrambled bytes the length covers: the 2-byte count and the
        // first unit of "Hi".
        const std::string inner = innerText(u"Hi");
        const std::string cut = scramble(inner, TEXT_SEED).substr(0, 4);
        const u32 crc = qx::math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>(cut.data()), 4);
        cases.push_back({"inner count past the length",
                         writeMessage(inner, MESSAGE_SEED, TEXT_SEED, with([&](MessageFields& f) {
                                          f.checksum = crc;
                                          f.length = 4u;
                                      })),
                         u""});
    }
    // Bodies shorter than the header: under 4 bytes dropped; then the missing
    // checksum and length read as 0, so only a zero checksum passes, with no text.
    for (size_t n = 0; n < 12; ++n) {
        // Cut to n bytes, the header is incomplete. From 8 bytes on, the checksum field is
        // replaced by zeros, so it matches a text read as empty.
        std::string body = plain.substr(0, n);
        if (n >= 8)
            body.replace(4, 4, std::string(4, '\0'));
        cases.push_back(
            {"zero checksum", scramble(body, MESSAGE_SEED), n < 4 ? std::nullopt : std::optional<std::u16string>(u"")});
        if (n >= 8)
            cases.push_back({"short with checksum", scramble(plain.substr(0, n), MESSAGE_SEED), std::nullopt});
    }
    for (const Case& c : cases)
        EXPECT_EQ(receive(c.body), c.text) << c.name << " (" << c.body.size() << " bytes)";
    // A null buffer of length 0 is dropped like any body under 4 bytes.
    EXPECT_EQ(handleMessage(nullptr, 0, MESSAGE_SEED, TEXT_SEED), std::nullopt);
}

// A stored string is XORed byte by byte with the key and ends at the first byte equal to the key,
// which unscrambles to 0.
TEST(NetworkMessage, StoredStringsUnscrambleUpToTheirEnd) {
    EXPECT_EQ(unscrambleString(scramble("", 0), 0x5A), "");
    std::string stored = "news.host";
    for (char& c : stored)
        c = static_cast<char>(c ^ 0x5A);
    // The tail after the terminating byte is never returned.
    EXPECT_EQ(unscrambleString(stored + char(0x5A) + "tail", 0x5A), "news.host");
}

// Settings with a scheme pass through unchanged. Other settings are paths, resolved against the
// working folder, normalised and percent-encoded, so a space becomes %20, # becomes %23, and a
// leading colon becomes %3A.
TEST(NetworkPages, AddressesWithASchemeStayAndOthersAreFilesOfTheDataFolder) {
    utils::initPaths();
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::string setting, url;
    } cases[] = {
        {"", ""},
        {"https://example.org/games", "https://example.org/games"},
        {"file:///opt/pibwren/web/community.html", "file:///opt/pibwren/web/community.html"},
        {"mailto:team@example.org", "mailto:team@example.org"},
        {"web/community.html", "file://" + here + "/web/community.html"},
        {"./web/../web/more games.html", "file://" + here + "/web/more%20games.html"},
        {"/srv/pages/a#b.html", "file:///srv/pages/a%23b.html"},
        {":web/x.html", "file://" + here + "/%3Aweb/x.html"},
    };
    // The test folder itself may hold characters that are encoded.
    if (here.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-._~") != std::string::npos)
        GTEST_SKIP() << "the working folder has characters that an address encodes: " << here;
    // The cases rely on initPaths having been called above.
    for (const auto& c : cases)
        EXPECT_EQ(pageUrl(c.setting), c.url) << c.setting;
}

// The eight hex CRC digits of the record are spread over it, each followed by the next three
// record characters.
TEST(NetworkStatistics, TheChecksumDigitsAreSpreadOverTheRecord) {
    const std::string record = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::string encoded = encodeStatisticsRecord(record);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x",
                  qx::math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>(record.data()), s32(record.size())));
    std::string expected;
    // For the 36-character record, digits and triples fill the first 24 characters, and the last
    // 12 follow unchanged.
    for (size_t i = 0; i < 8; ++i)
        expected += digits[i] + record.substr(i * 3, 3);
    expected += record.substr(24);
    EXPECT_EQ(encoded, expected);
    // A record shorter than the digits' spread: the remaining digits follow it.
    std::snprintf(digits, sizeof digits, "%08x", qx::math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>("ab"), 2));
    // With a 2-character record, the first digit takes both characters and the other seven digits
    // come after.
    EXPECT_EQ(encodeStatisticsRecord("ab"), std::string(1, digits[0]) + "ab" + std::string(digits + 1));
}

namespace {

// Each test starts with in-memory saves, profile 2 selected, online settings in the scratch
// folder, version 7379, and a program file whose CRC goes into the statistics record.
class NetworkTest : public progress::testing::SaveFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSaves(progress::testing::SaveMode::MEMORY));
        progress::createProgressStore();
        progress::selectProfile(2);
        std::filesystem::create_directories(scratch / "online");
        // Writes the settings file before platform::online::init reads the folder. The group list
        // holds the fixture's groupId but not 6.
        std::ofstream(scratch / "online" / "online_settings.json")
            << R"({"persona_name": "Wren", "groups": ["5", "103582791433512963"], "language": ""})";
        ASSERT_TRUE(platform::online::init((scratch / "online").string()));
        qx::version::setVersion(7379, "7379");
        // Matches the second group in the settings file, so the group check finds membership.
        settings.groupId = 103582791433512963ull;
        settings.messageSeed = MESSAGE_SEED;
        settings.textSeed = TEXT_SEED;
        settings.programFile = (scratch / "program").string();
        std::ofstream(settings.programFile, std::ios::binary) << "a program";
    }
    void TearDown() override {
        platform::online::shutdown();
        SaveFixture::TearDown();
    }
    // Waits (a few seconds at most) until every request has an outcome.
    static void waitForOutcomes(NetworkWin& network, size_t results) {
        // Polls every 10 ms, 500 times at most (about 5 seconds), until the queued results reach
        // the count. It returns without failing if they never do.
        for (s32 i = 0; i < 500 && network.getQueuedResultCount() < results; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    progress::GlobalRecord& global() { return progress::getProgressStore()->getGlobalRecord(); }

    NetworkSettings settings;
};

} // namespace

// The statistics answer counts only when it is exactly "ok"; "OK" and "ok\n" are rejected. Any
// result is applied only by update, on the calling thread.
TEST_F(NetworkTest, TheStatisticsAnswerIsAcceptedOnlyAsOkAndOnlyInTheUpdate) {
    using qx::http::test::Reply;
    // The region and nation come from the locale: Northern Europe, United Kingdom.
    const char* savedLocale = std::getenv("LC_ALL");
    const std::string keptLocale = savedLocale ? savedLocale : "";
    // Fixes the locale so the region and nation fields of the record are known.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    for (const char* answer : {"OK", "ok\n", "ok"}) {
        qx::http::test::TestServer server([&](const auto&) { return Reply{200, answer}; });
        settings.statisticsHost = server.host();
        // Resets the stored version so an accepted answer's write is visible.
        global().statsVersion = 0;
        NetworkWin network(settings);
        network.sendUsageStatistics();
        server.waitForRequests(1);
        waitForOutcomes(network, 1);
        ASSERT_EQ(network.getQueuedResultCount(), 1u) << answer;
        // A result is queued but not yet applied.
        EXPECT_EQ(global().statsVersion, 0) << "nothing changes on the worker thread";
        network.update();
        EXPECT_EQ(network.getPendingRequestCount(), 0u);
        // Acceptance stores the version in the global record and writes it, with the selected
        // profile kept.
        const bool accepted = std::string(answer) == "ok";
        EXPECT_EQ(global().statsVersion, accepted ? 7379 : 0) << answer;
        if (accepted) {
            EXPECT_EQ(global().currentProfile, 2);
            progress::GlobalRecord stored;
            stored.path = global().path;
            ASSERT_TRUE(stored.read());
            EXPECT_EQ(stored.statsVersion, 7379);
        }

        const auto requests = server.received();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // The query carries the encoded record built from the same settings, so it matches a
        // record rebuilt here.
        EXPECT_TRUE(requests[0].hasHeader("Accept: text/plain, text/html, text/xml, application/octet-stream"));
        const std::optional<std::string> record = network.buildStatisticsRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(requests[0].target, "/app_stats/?data=" + encodeStatisticsRecord(*record));
        const u32 crc = qx::math::hash::CRC32::calcCRC(reinterpret_cast<const u8*>("a program"), 9);
        char expected[80];
        // The record is fixed-width lowercase hex fields: a zero field, the user id, the program
        // CRC, the version, the app id and two values taken from the locale.
        std::snprintf(expected, sizeof expected, "%08x%016llx%08x%08x%08x%08x%08x", 0u,
                      static_cast<unsigned long long>(platform::online::user()->getUserId()), crc, 7379u,
                      platform::online::APP_ID, 10039882u, 242u);
        EXPECT_EQ(*record, expected); // the language code follows once a sheet chose it
    }
    // Restores LC_ALL from the copied string, or unsets it if it was missing.
    if (savedLocale)
        setenv("LC_ALL", keptLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// The server sends a valid message, a bare "MSG" on /bad, and drops the connection on /drop.
TEST_F(NetworkTest, MessagesReachTheHandlerInTheUpdateAndFailuresDropTheirRequest) {
    using qx::http::test::Reply;
    const std::string message = writeMessage(innerText(u"News!"), MESSAGE_SEED, TEXT_SEED);
    // The handler returns a full message for every other path, including the configured one.
    qx::http::test::TestServer server([&](const qx::http::test::ReceivedRequest& request) {
        if (request.target == "/drop")
            return Reply{0, "", true};
        return Reply{200, request.target == "/bad" ? "MSG" : message};
    });
    settings.messageHost = server.host();
    settings.messagePath = "/message.bin";
    std::vector<std::u16string> shown;
    {
        NetworkWin network(settings);
        network.setMessageHandler([&](const std::u16string& text) { shown.push_back(text); });
        network.fetchMessage();
        waitForOutcomes(network, 1);
        // The message has arrived but reaches the handler only in update.
        EXPECT_TRUE(shown.empty());
        network.update();
        EXPECT_EQ(shown, std::vector<std::u16string>{u"News!"});
        EXPECT_EQ(server.received()[0].target, "/message.bin");

        // A damaged message shows nothing; a dropped connection ends its request.
        for (const char* path : {"/bad", "/drop"}) {
            // Each request is accepted and ends without a message. Update is polled until nothing
            // is pending.
            EXPECT_TRUE(network.sendRequest(path, server.host(), REQUEST_MESSAGE));
            for (s32 i = 0; i < 500 && network.getPendingRequestCount() != 0; ++i) {
                network.update();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(network.getPendingRequestCount(), 0u) << path;
        }
        EXPECT_EQ(shown.size(), 1u);
    }

    // Nobody listens on a closed port: the request fails and nothing arrives.
    settings.messageHost = "127.0.0.1:1";
    // Port 1 on the local host has no listener, so the request fails; the failure still ends the
    // request.
    NetworkWin network(settings);
    network.setMessageHandler([&](const std::u16string& text) { shown.push_back(text); });
    network.fetchMessage();
    for (s32 i = 0; i < 500 && network.getPendingRequestCount() != 0; ++i) {
        network.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(network.getPendingRequestCount(), 0u);
    EXPECT_EQ(shown.size(), 1u);
    // An empty host is refused at once and nothing is queued.
    EXPECT_FALSE(network.sendRequest("/x", "", REQUEST_MESSAGE)) << "no host";

    // An unreadable program file sends no statistics.
    settings.programFile = (scratch / "missing").string();
    // Without a readable program file there is no CRC, so no record is built and nothing is sent.
    NetworkWin noProgram(settings);
    EXPECT_FALSE(noProgram.buildStatisticsRecord());
    noProgram.sendUsageStatistics();
    EXPECT_EQ(noProgram.getPendingRequestCount(), 0u);
}

// The server answers only after the network object is destroyed, so the request is still pending
// in the destructor.
TEST_F(NetworkTest, TheDestructorCancelsPendingRequests) {
    using qx::http::test::Reply;
    std::mutex gate;
    // The gate is locked before the server starts, so its handler blocks until the unlock below.
    gate.lock();
    qx::http::test::TestServer server([&](const auto&) {
        std::lock_guard hold(gate); // answers once the network object is gone
        return Reply{200, "ok"};
    });
    settings.statisticsHost = server.host();
    {
        NetworkWin network(settings);
        network.sendUsageStatistics();
        EXPECT_EQ(network.getPendingRequestCount(), 1u);
        server.waitForRequests(1);
    }
    // The late answer finds no network object and sets nothing.
    gate.unlock();
    EXPECT_EQ(global().statsVersion, 0);
}

// The check stores membership in the global record and writes it. The return value reports the
// write, not the membership.
TEST_F(NetworkTest, TheGroupCheckStoresMembershipAndAnswersTheWrite) {
    NetworkWin network(settings);
    EXPECT_TRUE(network.checkGroupMembership());
    EXPECT_TRUE(global().groupMember);
    EXPECT_EQ(global().currentProfile, 2);
    progress::GlobalRecord stored;
    stored.path = global().path;
    ASSERT_TRUE(stored.read());
    EXPECT_TRUE(stored.groupMember);

    // Group 6 is not in the settings file's list.
    settings.groupId = 6;
    NetworkWin other(settings);
    EXPECT_TRUE(other.checkGroupMembership()) << "the answer is the write's, not the membership";
    EXPECT_FALSE(global().groupMember);

    // After shutdown the check fails and leaves the stored flag alone, even the true set just
    // before.
    platform::online::shutdown();
    global().groupMember = true;
    EXPECT_FALSE(network.checkGroupMembership()) << "without the platform nothing changes";
    EXPECT_TRUE(global().groupMember);
}
