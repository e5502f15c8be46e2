#pragma once
// The one global progress store and the four profile slots it switches
// between. Switching loads the other slot's files; functions that look at
// another slot switch back to the current one afterwards. The count of
// named profiles is kept once known.
#include <string>

#include "pibwren/progress/ProgressStore.h"

namespace pibwren::progress {

// Creates the global store when there is none (reading the global record and
// the current profile's files); true when it exists.
bool createProgressStore();
void destroyProgressStore();
ProgressStore* getProgressStore();

// The profiles among slots 0 to 3: the named slots, and those whose name
// could not be read.
s32 countProfiles();
// Whether the slot's name could not be read in this run (its "_extra.sav"
// exists but reading it failed): it may hold a profile, and whose is not
// known. Known once the slot has been loaded in this run.
bool isProfileNameUnknown(s32 index);
// Whether the current profile's settings (full screen and the rest of its
// main file) are defaults standing in for a file that could not be read in
// this run.
bool areSettingsUnknown();
// Makes the slot (0 to 3, or NO_PROFILE) current and loads it when it is
// not current already.
void selectProfile(s32 index);
// Whether the profile chosen last is not known in this run: the global
// record exists but could not be read (a missing or damaged one counts as
// no choice).
bool isLastChoiceUnknown();
// The first named slot becomes current (true); without one, no profile (false).
bool selectFirstNamedProfile();
// A fresh start saved over the slot's files. Deleting the current slot
// leaves no profile current.
void deleteProfile(s32 index);
// Stores name, second text and flags into the slot and saves it.
void setProfileRecord(s32 index, const ProfileRecord& record);
// A copy of the slot's record; empty for an index outside 0 to 3.
ProfileRecord getProfileRecord(s32 index);
// Writes the current slot into the global record.
void storeCurrentProfile();

// At most MAX_PROFILE_NAME UTF-16 units, never ending in half a surrogate pair.
std::u16string limitProfileName(const std::u16string& name);

} // namespace pibwren::progress
