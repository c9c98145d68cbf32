#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/idiom.h"

namespace mozaru {

// A list of idioms kept as one text of all their lines and a place in it for
// each entry. A file of millions of short groups would spend more on the
// headers and heap blocks of three strings an entry than on its text; here
// an entry costs its characters and sixteen bytes.
class IdiomList {
 public:
  IdiomList() = default;
  IdiomList(std::initializer_list<IdiomEntry> entries);
  // Implicit, as the list is only a compact form of the same entries.
  IdiomList(const std::vector<IdiomEntry>& entries);  // NOLINT
  IdiomList(const IdiomList& other);
  IdiomList& operator=(const IdiomList& other);
  IdiomList(IdiomList&& other) noexcept = default;
  IdiomList& operator=(IdiomList&& other) noexcept = default;
  ~IdiomList() = default;

  // Room for `entries` entries of `code_units` in all, so that a list whose
  // size is known roughly beforehand is allocated once. Room that is never
  // written is never touched, so a generous guess costs no memory.
  void Reserve(size_t entries, size_t code_units);
  void Append(std::u16string_view idiom, std::u16string_view meaning,
              std::u16string_view reading);

  // For a reader that decodes straight into the list: the text of the next
  // entry is written from Unwritten() on, within the room reserved, and
  // becomes an entry of the given lengths (idiom, meaning, reading, one
  // after the other) by Commit. What is written and not committed is
  // overwritten by the next entry.
  char16_t* Unwritten() { return text_.get() + text_size_; }
  // Makes sure that at least `code_units` can be written at Unwritten().
  void MakeRoom(size_t code_units);
  void Commit(size_t idiom, size_t meaning, size_t reading);

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  IdiomView operator[](size_t index) const;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IdiomView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = IdiomView;

    Iterator() = default;
    Iterator(const IdiomList* list, size_t index)
        : list_(list), index_(index) {}
    IdiomView operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const {
      return index_ == other.index_;
    }

   private:
    const IdiomList* list_ = nullptr;
    size_t index_ = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  friend bool operator==(const IdiomList& list,
                         const std::vector<IdiomEntry>& entries);

 private:
  // The meaning and the reading follow the idiom in the text; the entry
  // ends where the next one starts.
  struct Slot {
    uint64_t start = 0;
    uint32_t meaning = 0;  // from `start`
    uint32_t reading = 0;  // from `start`
  };

  size_t EndOf(size_t index) const;
  void GrowText(size_t capacity);

  // Not a string: a string's room is filled when it grows, which would
  // touch the whole reservation.
  std::unique_ptr<char16_t[]> text_;
  size_t text_size_ = 0;
  size_t text_capacity_ = 0;
  std::vector<Slot> slots_;
};

}  // namespace mozaru
