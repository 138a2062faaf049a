/*
 * Keeps the running batch players, at most one for each name, and owns them until they are
 * removed. Add replaces a player of the same name, numbers the new one and starts its thread; a
 * player leaves by name, by tag or when the list is cleared. The list's lock guards every access
 * to the players held. Removing one player takes it out under the lock and waits for its thread
 * after letting go, whereas Add and ClearAll wait with the lock held.
 */
#include "engine/batches/ReplayBatchList.h"

#include <exception>
#include <system_error>

#include "engine/batches/EngineRandom.h"
#include "foundation/ClientText.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "model/BatchSettings.h"

TReplayBatchList::TReplayBatchList(TBatchClock &AClock) : FClock(AClock) { TEngineRandom::SeedFromClock(); }

TReplayBatchList::~TReplayBatchList() { ClearAll(); }

void TReplayBatchList::StopAndRelease(std::unique_ptr<TBatchPlayer> APlayer, const std::string &AName) {
  try {
    APlayer->ThreadStop(true, INFINITE_WAIT);
    APlayer.reset();
  } catch (const std::exception &e) {
    LogError("Exception removing batch %s: %s", EscapeForLog(AName), std::string(e.what()));
  }
}

int64_t TReplayBatchList::Add(std::unique_ptr<TBatchPlayer> ABatchPlayer) {
  std::lock_guard<TLockableObject> guard(*this);
  const std::string name = ABatchPlayer->BatchName();
  for (auto it = FBatches.begin(); it != FBatches.end(); ++it) {
    if ((*it)->BatchName() == name) {
      // Stopped while the lock is held: a player's thread never takes this lock,
      // so the wait cannot deadlock.
      std::unique_ptr<TBatchPlayer> old = std::move(*it);
      FBatches.erase(it);
      StopAndRelease(std::move(old), name);
      break;
    }
  }
  const int64_t tag = FNextTag++;
  // The tag is set before the thread starts, because the player posts its removal with it and a
  // short batch may end at once. Such a removal waits for the lock, held until the player is in
  // the list.
  ABatchPlayer->SetTag(tag);
  // A player without its thread would stand in the list and never play.
  if (!ABatchPlayer->Started() && !ABatchPlayer->ThreadStart(false, INFINITE_WAIT))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            Format("Batch %s not started: no thread for it", EscapeForLog(name)));
  FBatches.push_back(std::move(ABatchPlayer));
  return tag;
}

bool TReplayBatchList::RemoveIfExists(const std::string &AName) {
  std::unique_ptr<TBatchPlayer> found;
  {
    std::lock_guard<TLockableObject> guard(*this);
    for (auto it = FBatches.begin(); it != FBatches.end(); ++it) {
      if ((*it)->BatchName() == AName) {
        found = std::move(*it);
        FBatches.erase(it);
        break;
      }
    }
  }
  if (!found) {
    LogError("Batch %s not found", EscapeForLog(AName));
    return false;
  }
  // The player has already left the list, so a failure here returns false yet the name is no
  // longer found.
  try {
    found->ThreadStop(true, INFINITE_WAIT);
    found.reset();
  } catch (const std::exception &e) {
    LogError("Exception removing batch %s: %s", EscapeForLog(AName), std::string(e.what()));
    return false;
  }
  return true;
}

// Each Add takes a new tag, so a late removal cannot hit a successor of the same name: if tag 7
// was replaced by tag 8, Remove(7) finds nothing.
bool TReplayBatchList::Remove(int64_t ATag) {
  std::unique_ptr<TBatchPlayer> found;
  std::string name;
  {
    std::lock_guard<TLockableObject> guard(*this);
    for (auto it = FBatches.begin(); it != FBatches.end(); ++it) {
      if ((*it)->Tag() == ATag) {
        name = (*it)->BatchName();
        LogDebug("Found batch %s by Tag. Removing", EscapeForLog(name));
        found = std::move(*it);
        FBatches.erase(it);
        break;
      }
    }
  }
  if (!found) {
    LogError("Batch player not found by Tag");
    return false;
  }
  StopAndRelease(std::move(found), name);
  return true;
}

void TReplayBatchList::ClearAll() {
  std::lock_guard<TLockableObject> guard(*this);
  for (auto &player : FBatches) {
    const std::string name = player->BatchName();
    // The move leaves a null entry behind, so the lock must stay held until the clear below.
    StopAndRelease(std::move(player), name);
  }
  FBatches.clear();
}

// The pointers lead to the players' own events and are good only while those players exist; the
// lock is released on return.
std::vector<TEvent *> TReplayBatchList::PlayEndEvents() {
  std::vector<TEvent *> result;
  std::lock_guard<TLockableObject> guard(*this);
  for (auto &player : FBatches)
    result.push_back(&player->FinishedEvent());
  return result;
}

// Each player hands over a copy, so the result stays usable after players are removed.
std::unique_ptr<TBatchSettingsList> TReplayBatchList::GetAllBatchSettings() {
  auto result = std::make_unique<TBatchSettingsList>();
  std::lock_guard<TLockableObject> guard(*this);
  for (auto &player : FBatches)
    result->AddSettings(player->GetSettings());
  return result;
}

size_t TReplayBatchList::Count() {
  std::lock_guard<TLockableObject> guard(*this);
  return FBatches.size();
}
