/*
 * Keeps one process-wide Achievements object that mirrors the user's stats and achievements on the
 * online platform. createInstance builds it only for a logged-on user, lets the caller register
 * stats and achievements through the two functions, and then asks the platform for current values.
 * The platform answers through callbacks: received values overwrite the local ones and set
 * statsReceived, after which storeStats may push local stats back. Setters only mark the object
 * dirty, and nothing reaches the platform until storeStats or an unlock with storeNow. openUrl and
 * getLanguage are free helpers on the same platform interfaces.
 */
#include "qx/steam/Achievements.h"

#include <algorithm>

#include "platform/online/Online.h"
#include "qx/http/HttpConnectMgr.h"

namespace online = platform::online;

namespace qx::steam {

namespace {

Achievements* instance = nullptr;

} // namespace

bool Achievements::createInstance(RegisterFunction registerStats, RegisterFunction registerAchievements,
                                  StatsReceivedFunction statsReceived) {
    // A second call keeps the existing instance and its registrations and ignores the new
    // functions.
    if (instance)
        return true;
    online::User* user = online::user();
    online::UserStats* userStats = online::userStats();
    if (!user || !userStats || !user->isLoggedOn())
        return false;
    // Registration runs before the stats request, so the received handler finds every stat and
    // achievement to fill.
    instance = new Achievements(std::move(statsReceived));
    if (registerStats)
        registerStats(instance);
    if (registerAchievements)
        registerAchievements(instance);
    userStats->requestCurrentStats();
    return true;
}

void Achievements::destroyInstance() {
    // Deleting null does nothing, so this may be called when there is no instance.
    delete instance;
    instance = nullptr;
}

Achievements* Achievements::getInstance() {
    return instance;
}

Achievements::Achievements(StatsReceivedFunction statsReceivedFunction)
    : statsReceivedFunction(std::move(statsReceivedFunction)) {
    // Each handler captures this; as members, the callbacks go away together with the object.
    receivedCallback = std::make_unique<online::Callback<online::UserStatsReceived>>(
        [this](const online::UserStatsReceived& result) { onUserStatsReceived(result); });
    storedCallback = std::make_unique<online::Callback<online::UserStatsStored>>(
        [this](const online::UserStatsStored& result) { onUserStatsStored(result); });
    achievementStoredCallback = std::make_unique<online::Callback<online::UserAchievementStored>>(
        [this](const online::UserAchievementStored& result) { onUserAchievementStored(result); });
    online::registerCallback(receivedCallback.get(), online::CALLBACK_USER_STATS_RECEIVED);
    online::registerCallback(storedCallback.get(), online::CALLBACK_USER_STATS_STORED);
    online::registerCallback(achievementStoredCallback.get(), online::CALLBACK_USER_ACHIEVEMENT_STORED);
    // Without utils, appId keeps its default, and isOwnGame compares every callback's game id
    // against that.
    if (online::Utils* utils = online::utils())
        appId = utils->getAppId();
}

// The callbacks unregister themselves as they go.
Achievements::~Achievements() = default;

void Achievements::registerStat(s32 id, const std::string& apiName, s32 type) {
    // The first registration of an id wins; later ones with the same id are ignored.
    if (stats.count(id))
        return;
    Stat stat;
    stat.type = type;
    stat.apiName = apiName;
    stats[id] = stat;
}

void Achievements::registerAchievement(const std::string& apiName) {
    Achievement achievement;
    achievement.apiName = apiName;
    // No duplicate check here: a name registered twice gives two entries, and both are filled when
    // stats arrive.
    achievements.push_back(achievement);
}

void Achievements::setStatInt(s32 id, s32 value) {
    // Every setter ignores ids that were never registered and only marks the object dirty; values
    // reach the platform in storeStats.
    if (auto it = stats.find(id); it != stats.end()) {
        it->second.intValue = value;
        needsStore = true;
    }
}

void Achievements::setStatFloat(s32 id, f32 value) {
    if (auto it = stats.find(id); it != stats.end()) {
        it->second.floatValue = value;
        needsStore = true;
    }
}

void Achievements::setAvgRateStat(s32 id, f32 countThisSession, f32 sessionLength) {
    if (auto it = stats.find(id); it != stats.end()) {
        it->second.countThisSession = countThisSession;
        it->second.sessionLength = sessionLength;
        needsStore = true;
    }
}

void Achievements::addToStatInt(s32 id, s32 delta) {
    if (auto it = stats.find(id); it != stats.end()) {
        it->second.intValue += delta;
        needsStore = true;
    }
}

void Achievements::addToStatFloat(s32 id, f32 delta) {
    if (auto it = stats.find(id); it != stats.end()) {
        it->second.floatValue += delta;
        needsStore = true;
    }
}

bool Achievements::unlockAchievement(const std::string& apiName, bool storeNow) {
    online::UserStats* userStats = online::userStats();
    if (!userStats)
        return false;
    auto known = std::find_if(achievements.begin(), achievements.end(),
                              [&](const Achievement& a) { return a.apiName == apiName; });
    // An achievement already achieved locally needs no platform call, while unregistered names
    // still go to the platform.
    if (known != achievements.end() && known->achieved)
        return true;
    if (!userStats->setAchievement(apiName))
        return false;
    needsStore = true;
    // With storeNow false, the change waits for the next storeStats.
    return storeNow ? storeStats() : true;
}

bool Achievements::storeStats() {
    online::UserStats* userStats = online::userStats();
    if (!userStats)
        return false;
    // Nothing has changed since the last successful store.
    if (!needsStore)
        return true;
    // Statistics go out only once the platform's own values are known, so
    // a stale local value never replaces a newer one.
    if (statsReceived) {
        for (auto& [id, stat] : stats) {
            switch (stat.type) {
            case STAT_INT:
                userStats->setStat(stat.apiName, stat.intValue);
                break;
            case STAT_FLOAT:
                userStats->setStat(stat.apiName, stat.floatValue);
                break;
            case STAT_AVG_RATE:
                userStats->updateAvgRateStat(stat.apiName, stat.countThisSession,
                                             static_cast<f64>(stat.sessionLength));
                // Reads back the average the platform computed, so floatValue holds that rather
                // than the raw session inputs.
                userStats->getStat(stat.apiName, &stat.floatValue);
                break;
            default:
                break;
            }
        }
    }
    // Runs even before stats are received, so achievements already set are still stored.
    const bool stored = userStats->storeStats();
    // A failed store keeps the dirty flag, so the next call tries again.
    needsStore = !stored;
    return stored;
}

bool Achievements::requestStats() {
    online::UserStats* userStats = online::userStats();
    return userStats && userStats->requestCurrentStats();
}

void Achievements::showStats() {
    if (online::Friends* friends = online::friends())
        friends->activateGameOverlay("Stats");
}

void Achievements::showAchievements() {
    if (online::Friends* friends = online::friends())
        friends->activateGameOverlay("Achievements");
}

bool Achievements::isOwnGame(u64 gameId) const {
    // Matches only ids whose high 32 bits are zero and whose low 32 bits equal appId: with appId
    // 1234, the id 1234 matches but (1 << 32) | 1234 does not.
    return (gameId & 0xFFFFFFFFu) == appId && (gameId >> 32) == 0;
}

void Achievements::onUserStatsReceived(const online::UserStatsReceived& result) {
    online::UserStats* userStats = online::userStats();
    // Results for other games or with a failed result are ignored, leaving statsReceived as it
    // was.
    if (!userStats || !isOwnGame(result.gameId) || result.result != online::RESULT_OK)
        return;
    for (auto& [id, stat] : stats) {
        // Average-rate stats read their value into floatValue, like float stats.
        if (stat.type == STAT_INT)
            userStats->getStat(stat.apiName, &stat.intValue);
        else if (stat.type == STAT_FLOAT || stat.type == STAT_AVG_RATE)
            userStats->getStat(stat.apiName, &stat.floatValue);
    }
    for (Achievement& achievement : achievements) {
        userStats->getAchievement(achievement.apiName, &achievement.achieved);
        achievement.displayName = userStats->getAchievementDisplayAttribute(achievement.apiName, "name");
        achievement.description = userStats->getAchievementDisplayAttribute(achievement.apiName, "desc");
    }
    // Set only after the local values match the platform's, which is what lets storeStats write
    // stats back.
    statsReceived = true;
    if (statsReceivedFunction)
        statsReceivedFunction();
}

void Achievements::onUserStatsStored(const online::UserStatsStored& result) {
    // The platform refused values it holds differently: read its own back.
    if (isOwnGame(result.gameId) && result.result == online::RESULT_INVALID_PARAM)
        onUserStatsReceived(online::UserStatsReceived{result.gameId, online::RESULT_OK, 0});
}

// Results of achievement stores need no handling.
void Achievements::onUserAchievementStored(const online::UserAchievementStored&) {}

void openUrl(const std::string& url) {
    online::Utils* utils = online::utils();
    online::User* user = online::user();
    online::Friends* friends = online::friends();
    // The platform overlay is used only when it is enabled and the user is logged on; otherwise
    // the URL opens externally through HttpConnectMgr.
    if (utils && user && friends && utils->isOverlayEnabled() && user->isLoggedOn())
        friends->activateGameOverlayToWebPage(url);
    else
        http::HttpConnectMgr::openUrlExternally(url);
}

std::string getLanguage() {
    // Maps platform language names to two-letter codes; both Chinese variants map to zh and
    // brazilian maps to pt.
    static const std::map<std::string, std::string> codes = {
        {"english", "en"},   {"german", "de"},     {"french", "fr"},    {"spanish", "es"},
        {"italian", "it"},   {"dutch", "nl"},      {"korean", "ko"},    {"schinese", "zh"},
        {"tchinese", "zh"},  {"thai", "th"},       {"japanese", "ja"},  {"portuguese", "pt"},
        {"polish", "pl"},    {"danish", "da"},     {"finnish", "fi"},   {"norwegian", "no"},
        {"swedish", "sv"},   {"russian", "ru"},    {"hungarian", "hu"}, {"czech", "cs"},
        {"romanian", "ro"},  {"turkish", "tr"},    {"arabic", "ar"},    {"brazilian", "pt"},
        {"bulgarian", "bg"},
    };
    online::Apps* apps = online::apps();
    // A missing apps interface and an unlisted language both give an empty string.
    if (!apps)
        return {};
    auto it = codes.find(apps->getCurrentGameLanguage());
    return it == codes.end() ? std::string() : it->second;
}

} // namespace qx::steam
