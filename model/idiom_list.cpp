/*
 * Packs the texts of all entries end to end in one buffer and notes for each where it starts and
 * where its meaning and reading begin. Append makes room, copies the three parts behind the
 * committed text and lets Commit turn them into an entry; a reader that writes there itself needs
 * the same order. An entry's end is not stored but taken from the next slot, so the slots must
 * follow the text in order and without gaps.
 */
#include "model/idiom_list.h"

#include <algorithm>
#include <limits>

#include "base/check.h"

namespace mozaru {

IdiomList::IdiomList(std::initializer_list<IdiomEntry> entries) {
  for (const IdiomEntry& entry : entries) {
    Append(entry.idiom, entry.meaning, entry.reading);
  }
}

IdiomList::IdiomList(const std::vector<IdiomEntry>& entries) {
  for (const IdiomEntry& entry : entries) {
    Append(entry.idiom, entry.meaning, entry.reading);
  }
}

IdiomList::IdiomList(const IdiomList& other) : slots_(other.slots_) {
  // text_size_ is still 0 here, so this only allocates. The copied slots stay valid because they
  // hold offsets, not pointers.
  GrowText(other.text_size_);
  std::copy_n(other.text_.get(), other.text_size_, text_.get());
  text_size_ = other.text_size_;
}

IdiomList& IdiomList::operator=(const IdiomList& other) {
  // The copy is complete before it is moved in, so a failed allocation leaves this list as it was.
  if (this != &other) *this = IdiomList(other);
  return *this;
}

void IdiomList::Reserve(size_t entries, size_t code_units) {
  slots_.reserve(entries);
  GrowText(code_units);
}

void IdiomList::MakeRoom(size_t code_units) {
  if (text_capacity_ - text_size_ >= code_units) return;
  // Doubling keeps repeated appends cheap: with 100 units held, a request for 5 grows a full
  // buffer to 200, one for 300 to 400.
  GrowText(std::max(text_size_ + code_units, 2 * text_size_));
}

void IdiomList::GrowText(size_t capacity) {
  if (capacity <= text_capacity_) return;
  // Without value initialisation: the new room stays untouched until it
  // is written.
  std::unique_ptr<char16_t[]> grown(new char16_t[capacity]);
  std::copy_n(text_.get(), text_size_, grown.get());
  text_ = std::move(grown);
  text_capacity_ = capacity;
}

void IdiomList::Append(std::u16string_view idiom, std::u16string_view meaning,
                       std::u16string_view reading) {
  MakeRoom(idiom.size() + meaning.size() + reading.size());
  // Taken only after MakeRoom, which may move the buffer.
  char16_t* out = Unwritten();
  out = std::copy(idiom.begin(), idiom.end(), out);
  out = std::copy(meaning.begin(), meaning.end(), out);
  std::copy(reading.begin(), reading.end(), out);
  Commit(idiom.size(), meaning.size(), reading.size());
}

void IdiomList::Commit(size_t idiom, size_t meaning, size_t reading) {
  // The offsets are kept small for the millions of short entries. A line of
  // four billion code units would take a file of at least four gigabytes,
  // far beyond what the reader of jukugo.txt takes in.
  constexpr size_t kMostUnits = std::numeric_limits<uint32_t>::max();
  // The reading's length is not stored, so only these two must fit 32 bits together.
  MOZARU_CHECK(idiom + meaning <= kMostUnits);
  slots_.push_back({text_size_, static_cast<uint32_t>(idiom),
                    static_cast<uint32_t>(idiom + meaning)});
  text_size_ += idiom + meaning + reading;
}

size_t IdiomList::EndOf(size_t index) const {
  return index + 1 < slots_.size() ? slots_[index + 1].start : text_size_;
}

// The views point into the buffer and dangle once it is reallocated.
IdiomView IdiomList::operator[](size_t index) const {
  const Slot& slot = slots_[index];
  const std::u16string_view text(text_.get(), text_size_);
  const size_t end = EndOf(index);
  // A slot of start 100, meaning 4 and reading 9 with end 112 gives views at 100, 104 and 109, of
  // 4, 5 and 3 units.
  return {
      text.substr(slot.start, slot.meaning),
      text.substr(slot.start + slot.meaning, slot.reading - slot.meaning),
      text.substr(slot.start + slot.reading, end - slot.start - slot.reading)};
}

bool operator==(const IdiomList& list, const std::vector<IdiomEntry>& entries) {
  if (list.size() != entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IdiomView view = list[i];
    const IdiomEntry& entry = entries[i];
    if (view.idiom != entry.idiom || view.meaning != entry.meaning ||
        view.reading != entry.reading) {
      return false;
    }
  }
  return true;
}

}  // namespace mozaru
