#pragma once
// Folders and files a program makes for itself get fixed modes, whatever the
// umask it was started with: folders 0755, files 0600 (they may hold what only
// the program's own user should read). Modes of what already exists are left alone.
#include <string>
#include <sys/types.h>
#include <system_error>

namespace folders {

constexpr mode_t KFolderMode = 0755;
constexpr mode_t KFileMode = 0600;

// Creates AFolder and any missing parents, each new one with AMode exactly.
// True when the folder exists afterwards; otherwise AError says why.
bool CreateFolders(const std::string &AFolder, std::error_code &AError, mode_t AMode = KFolderMode);
// As above; throws std::system_error naming the folder when it cannot be made.
void CreateFolders(const std::string &AFolder, mode_t AMode = KFolderMode);

// Opens AFileName with AFlags (O_CREAT among them); a file this call creates gets
// AMode exactly. The descriptor, or -1 with errno set.
int OpenFile(const std::string &AFileName, int AFlags, mode_t AMode = KFileMode);

} // namespace folders
