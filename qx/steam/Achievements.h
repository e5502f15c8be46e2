#pragma once
// The bridge to the online platform's user statistics and achievements, and
// its overlay pages. One instance at most; it exists only while the platform
// runs with a logged-on user. Everything runs on the main thread; results
// arrive through the platform's callbacks, which the platform object runs
// once per frame.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace platform::online {
struct UserStatsReceived;
struct UserStatsStored;
struct UserAchievementStored;
template <typename Payload>
class Callback;
} // namespace platform::online

namespace qx::steam {

class Achievements {
public:
    using RegisterFunction = std::function<void(Achievements*)>;
    using StatsReceivedFunction = std::function<void()>;

    // Statistic types.
    static constexpr s32 STAT_INT = 0;
    static constexpr s32 STAT_FLOAT = 1;
    static constexpr s32 STAT_AVG_RATE = 2;

    struct Stat {
        s32 type = STAT_INT;
        std::string apiName;
        s32 intValue = 0;
        f32 floatValue = 0;
        f32 countThisSession = 0;
        f32 sessionLength = 0;
    };
    struct Achievement {
        std::string apiName;
        std::string displayName;
        std::string description;
        bool achieved = false;
    };

    // True when the instance exists afterwards. It is made only when the
    // platform's user and statistics are available and the user is logged
    // on; the two functions register the statistics and achievements, and
    // statsReceived is called each time the platform delivers them.
    static bool createInstance(RegisterFunction registerStats, RegisterFunction registerAchievements,
                               StatsReceivedFunction statsReceived);
    static void destroyInstance();
    static Achievements* getInstance();

    Achievements(const Achievements&) = delete;
    Achievements& operator=(const Achievements&) = delete;
    ~Achievements();

    // Ignored for an id already registered.
    void registerStat(s32 id, const std::string& apiName, s32 type);
    void registerAchievement(const std::string& apiName);

    // Each does nothing for an id that was never registered.
    void setStatInt(s32 id, s32 value);
    void setStatFloat(s32 id, f32 value);
    void setAvgRateStat(s32 id, f32 countThisSession, f32 sessionLength);
    void addToStatInt(s32 id, s32 delta);
    void addToStatFloat(s32 id, f32 delta);

    // True at once for an achievement the platform reported as achieved.
    bool unlockAchievement(const std::string& apiName, bool storeNow);
    // Sends what changed; true when nothing was pending.
    bool storeStats();
    bool requestStats();
    void showStats();
    void showAchievements();
    void handleHotkey() {}

    bool isStatsReceived() const { return statsReceived; }
    bool isStorePending() const { return needsStore; }
    u32 getAppId() const { return appId; }
    const std::map<s32, Stat>& getStats() const { return stats; }
    const std::vector<Achievement>& getAchievements() const { return achievements; }

private:
    explicit Achievements(StatsReceivedFunction statsReceivedFunction);

    bool isOwnGame(u64 gameId) const;
    void onUserStatsReceived(const platform::online::UserStatsReceived& result);
    void onUserStatsStored(const platform::online::UserStatsStored& result);
    void onUserAchievementStored(const platform::online::UserAchievementStored& result);

    std::unique_ptr<platform::online::Callback<platform::online::UserStatsReceived>> receivedCallback;
    std::unique_ptr<platform::online::Callback<platform::online::UserStatsStored>> storedCallback;
    std::unique_ptr<platform::online::Callback<platform::online::UserAchievementStored>> achievementStoredCallback;
    std::map<s32, Stat> stats;
    std::vector<Achievement> achievements;
    u32 appId = 0;
    bool statsReceived = false;
    bool needsStore = false;
    StatsReceivedFunction statsReceivedFunction;
};

// Shows the page in the platform's overlay when it can, else in the
// desktop's browser.
void openUrl(const std::string& url);

// The platform's game language as a two-letter code; "" when it names none
// of the known languages or the platform is not running.
std::string getLanguage();

} // namespace qx::steam
