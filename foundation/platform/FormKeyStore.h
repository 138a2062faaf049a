#pragma once
// Per-user form and dialog state: a small file-backed store of sections, each
// holding named text or 32-bit integer values. Section and value names match
// ignoring (ASCII) case. The store is one file, FormKeys.ini, in
// ${XDG_CONFIG_HOME:-$HOME/.config}/Velquist/Questro/, saved atomically.
#include <cstdint>
#include <optional>
#include <string>

class TFormKeyStore {
public:
  // A folder below the user's configuration folder (${XDG_CONFIG_HOME:-$HOME/.config},
  // /tmp without either); root is its path there. The store's own is
  // "Velquist/Questro"; the manager's settings folder is another.
  static std::string StoreFolder(const std::string &root = "Velquist/Questro");

  explicit TFormKeyStore(std::string folder = StoreFolder());

  // Missing section or value -> nullopt. A value of the other kind throws
  // std::runtime_error "Invalid data type for '%s'".
  std::optional<std::string> ReadText(const std::string &section, const std::string &name);
  std::optional<int32_t> ReadInteger(const std::string &section, const std::string &name);
  // False when the store cannot be written. A value of either kind is replaced.
  bool WriteText(const std::string &section, const std::string &name, const std::string &value);
  bool WriteInteger(const std::string &section, const std::string &name, int32_t value);

  const std::string &FileName() const { return FFileName; }

private:
  std::string FFolder;
  std::string FFileName;
};
