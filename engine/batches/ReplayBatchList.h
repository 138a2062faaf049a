#pragma once
// The batch players that are running. The list owns them: Add starts a player,
// and every way out of the list (by name, by tag, or all at once) stops the
// player, waits for its thread and releases it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/batches/BatchClock.h"
#include "engine/batches/BatchPlayer.h"
#include "engine/core/LockableObject.h"

class TBatchSettingsList;

class TReplayBatchList : public TLockableObject {
public:
  // Seeds the engine's pseudo-random generator from the clock. AClock is the
  // clock the players made for this list run on (see Clock).
  explicit TReplayBatchList(TBatchClock &AClock = TSystemBatchClock::Instance());
  // Stops and releases every player still held.
  ~TReplayBatchList() override;

  // Takes the player over: a running player with the same batch name (exact
  // comparison; the first one only) is stopped and released, the new player
  // gets a fresh tag and is started unless it already was. Returns the tag.
  // Throws, keeping nothing, when the system cannot make the player's thread.
  int64_t Add(std::unique_ptr<TBatchPlayer> ABatchPlayer);
  // Stops and releases the first player with that batch name. False, with
  // "Batch %s not found" in the log, when none runs.
  bool RemoveIfExists(const std::string &AName);
  // Stops and releases the player with that tag. False, with "Batch player not
  // found by Tag" in the log, when none has it.
  bool Remove(int64_t ATag);
  void ClearAll();
  // The events set when the players' threads end, in list order; the list
  // keeps them. A harness whose clock ends every play at its first wait waits
  // on them so that a play takes place whole before it stops the players.
  std::vector<TEvent *> PlayEndEvents();
  // Copies of the running players' settings, in list order, owned by the caller.
  std::unique_ptr<TBatchSettingsList> GetAllBatchSettings();
  size_t Count();
  // The clock players made for this list run on.
  TBatchClock &Clock() { return FClock; }

private:
  static void StopAndRelease(std::unique_ptr<TBatchPlayer> APlayer, const std::string &AName);

  TBatchClock &FClock;
  std::vector<std::unique_ptr<TBatchPlayer>> FBatches;
  // Tags come from a counter, so no two players ever share one and removing a
  // finished batch can never hit another.
  int64_t FNextTag = 1;
};
