#pragma once
// The owning list every list of owned items keeps them in (messages,
// destinations, receivers, batch settings, structured-data elements, saved
// batches): a std::vector of std::unique_ptr with what each of them needs once:
// a deep copy that copies every item by its own class, and the one check of an
// index, which raises the fault that list's callers know. An item is reached by
// that check (Get, Set, Delete) or by walking the list; the vector's unchecked
// index stays inside, so no caller can step past the end.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// How a list refuses an index outside 0 to Count-1. Each list keeps the
// exception and the text its callers, its tests and its log readers rely on.
enum class TIndexFault {
  ArgumentIndex, // EArgumentOutOfRangeException "Argument out of range (index %d)"
  Argument,      // EArgumentOutOfRangeException "Argument out of range"
  ListIndex,     // EListError "List index out of bounds (%d)"
  OutOfRange,    // std::out_of_range "Argument out of range: %d"
};

[[noreturn]] void RaiseIndexFault(TIndexFault AFault, int AIndex);

template <class T, TIndexFault AFault = TIndexFault::ArgumentIndex>
class TOwningList : private std::vector<std::unique_ptr<T>> {
  using TItems = std::vector<std::unique_ptr<T>>;

public:
  using TItems::begin;
  using TItems::clear;
  using TItems::empty;
  using TItems::end;
  using TItems::push_back;
  using TItems::reserve;
  using TItems::size;

  TOwningList() = default;
  TOwningList(const TOwningList &ASource) : TItems() {
    this->reserve(ASource.size());
    for (const auto &item : ASource)
      this->push_back(CopyOf(item.get()));
  }
  // Copies first: a copy that raises leaves the list as it was.
  TOwningList &operator=(const TOwningList &ASource) {
    if (this != &ASource) {
      TOwningList copy(ASource);
      this->swap(copy);
    }
    return *this;
  }
  TOwningList(TOwningList &&) noexcept = default;
  TOwningList &operator=(TOwningList &&) noexcept = default;

  int Count() const { return static_cast<int>(this->size()); }
  // The item at the index; the list keeps ownership.
  T &Get(std::ptrdiff_t AIndex) { return *TItems::operator[](Checked(AIndex)); }
  const T &Get(std::ptrdiff_t AIndex) const { return *TItems::operator[](Checked(AIndex)); }
  // Puts AItem at the index; the item that stood there is freed.
  void Set(std::ptrdiff_t AIndex, std::unique_ptr<T> AItem) {
    TItems::operator[](Checked(AIndex)) = std::move(AItem);
  }
  // Removes and frees the item at the index; the ones after it move up.
  void Delete(std::ptrdiff_t AIndex) {
    Checked(AIndex);
    this->erase(this->begin() + AIndex);
  }

private:
  size_t Checked(std::ptrdiff_t AIndex) const {
    if (AIndex < 0 || AIndex >= static_cast<std::ptrdiff_t>(this->size()))
      RaiseIndexFault(AFault, static_cast<int>(AIndex));
    return static_cast<size_t>(AIndex);
  }

  // A message is copied by Clone(), which keeps its concrete class; every
  // other item by the constructor its class copies with, which gives the
  // defaults for a null.
  static std::unique_ptr<T> CopyOf(const T *AItem) {
    if constexpr (requires(const T &AValue) { AValue.Clone(); })
      return AItem ? AItem->Clone() : nullptr;
    else
      return std::make_unique<T>(AItem);
  }
};
