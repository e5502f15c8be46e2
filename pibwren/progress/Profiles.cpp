/*
 * Keeps the single ProgressStore and moves it between slots by setting the current profile index
 * and reloading its files. Functions that read or change another slot switch to it, act and switch
 * back. The count of profiles is cached after countProfiles and adjusted by deleteProfile and
 * setProfileRecord rather than recounted. Creating or destroying the store makes the count unknown
 * again.
 */
#include "pibwren/progress/Profiles.h"

#include <memory>

#include "pibwren/progress/SaveIO.h"

namespace pibwren::progress {

namespace {

std::unique_ptr<ProgressStore> gStore;
// While the count is -1, adjustCount leaves it alone and the next countProfiles scans every slot.
s32 gProfileCountCache = -1; // -1 until counted

bool isSlot(s32 index) { return index >= 0 && index < PROFILE_SLOTS; }

// Every slot switch goes through here, so the store always holds the files of the current index;
// gStore must exist.
void makeCurrent(s32 index) {
    setCurrentProfileIndex(index);
    gStore->load();
}

// Whether the slot is among the counted profiles.
bool isCounted(s32 slot, const ProfileRecord& record) {
    // A slot whose name could not be read is counted, since it may hold a profile.
    return !record.name.empty() || isProfileNameUnknown(slot);
}

void adjustCount(s32 delta) {
    if (gProfileCountCache >= 0)
        gProfileCountCache += delta;
}

} // namespace

bool createProgressStore() {
    if (!gStore) {
        gProfileCountCache = -1;
        gStore = std::make_unique<ProgressStore>();
    }
    return true;
}

void destroyProgressStore() {
    gStore.reset();
    gProfileCountCache = -1;
}

ProgressStore* getProgressStore() { return gStore.get(); }

s32 countProfiles() {
    if (!gStore)
        return 0;
    if (gProfileCountCache >= 0)
        return gProfileCountCache;
    // Counting loads each slot in turn and then reloads the previous index, even when that is
    // NO_PROFILE.
    const s32 previous = getCurrentProfileIndex();
    s32 count = 0;
    for (s32 slot = 0; slot < PROFILE_SLOTS; ++slot) {
        makeCurrent(slot);
        if (isCounted(slot, gStore->profile))
            ++count;
    }
    makeCurrent(previous);
    gProfileCountCache = count;
    return count;
}

void selectProfile(s32 index) {
    // The current slot is not reloaded.
    if (gStore && (isSlot(index) || index == NO_PROFILE) && index != getCurrentProfileIndex())
        makeCurrent(index);
}

bool isProfileNameUnknown(s32 index) {
    return isSlot(index) && wasUnreadable(getProfileBasePath(index) + "_extra.sav");
}

bool isLastChoiceUnknown() { return gStore && wasUnreadable(gStore->getGlobalRecord().path); }

bool areSettingsUnknown() { return wasUnreadable(getProfileBasePath(getCurrentProfileIndex()) + ".sav"); }

bool selectFirstNamedProfile() {
    if (!gStore)
        return false;
    for (s32 slot = 0; slot < PROFILE_SLOTS; ++slot) {
        makeCurrent(slot);
        if (!gStore->profile.name.empty())
            return true;
    }
    // The store must hold the no-profile files, not the last slot's.
    makeCurrent(NO_PROFILE);
    return false;
}

void deleteProfile(s32 index) {
    if (!gStore || !isSlot(index))
        return;
    const s32 previous = getCurrentProfileIndex();
    if (index != previous)
        makeCurrent(index);
    // The count is adjusted before the reset, which would otherwise clear the name.
    if (isCounted(index, gStore->profile))
        adjustCount(-1);
    gStore->resetToDefaults();
    gStore->save();
    makeCurrent(index == previous ? NO_PROFILE : previous);
}

void setProfileRecord(s32 index, const ProfileRecord& record) {
    if (!gStore || !isSlot(index))
        return;
    const s32 previous = getCurrentProfileIndex();
    if (index != previous)
        makeCurrent(index);
    ProfileRecord& stored = gStore->profile;
    const std::u16string name = limitProfileName(record.name);
    // The count moves only when the counted state flips: an empty slot given "Ann" adds 1, a named
    // slot given "" removes 1, and a slot with an unreadable name given "Ann" stays counted.
    if (isCounted(index, stored) == name.empty())
        adjustCount(name.empty() ? -1 : 1);
    stored.name = name;
    stored.secondText = limitProfileName(record.secondText);
    stored.reservedFlag = record.reservedFlag;
    stored.fullscreenTaken = record.fullscreenTaken;
    gStore->save();
    if (index != previous)
        makeCurrent(previous);
}

ProfileRecord getProfileRecord(s32 index) {
    if (!gStore || !isSlot(index))
        return {};
    const s32 previous = getCurrentProfileIndex();
    // The current slot is copied without reloading anything.
    if (index == previous)
        return gStore->profile;
    makeCurrent(index);
    ProfileRecord record = gStore->profile;
    makeCurrent(previous);
    return record;
}

void storeCurrentProfile() {
    if (!gStore)
        return;
    gStore->global.currentProfile = getCurrentProfileIndex();
    gStore->global.write();
}

std::u16string limitProfileName(const std::u16string& name) {
    std::u16string limited = name.substr(0, MAX_PROFILE_NAME);
    // When the cut ends on a high surrogate (0xD800 to 0xDBFF), that half is dropped, so the
    // result can be one unit shorter than the limit.
    if (limited.size() < name.size() && !limited.empty() && limited.back() >= 0xD800 && limited.back() <= 0xDBFF)
        limited.pop_back();
    return limited;
}

} // namespace pibwren::progress
