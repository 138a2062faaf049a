/*
 * Loads the saved-batch index before making the folder it sits in, so an index that does not read
 * raises with no folder made.
 */
#include "engine/batches/CronThread.h"

#include <filesystem>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/Folders.h"

TCronThread::TCronThread(const std::string &AIndexFileName) : FList(std::make_unique<TCronJobList>()) {
  FList->LoadFromFile(AIndexFileName);
  FJobFolder = std::filesystem::path(AIndexFileName).parent_path().string();
  std::error_code error;
  if (!FJobFolder.empty() && !std::filesystem::is_directory(FJobFolder, error)) {
    folders::CreateFolders(FJobFolder, error);
    if (error || !std::filesystem::is_directory(FJobFolder))
      LogError("Unable to create Cron Job Folder %s. %s", FJobFolder,
               error ? error.message() : std::string("Not a folder"));
  }
}

// The thread is stopped here, before FList and FJobFolder are destroyed with the object.
TCronThread::~TCronThread() { ThreadStop(true, INFINITE_WAIT); }
