// Entries that a host keeps identically in every device model.
//
// The enumerations of the type descriptors and the response codes of the
// commands come from the device description; a host that keeps thousands of
// device models holds the same entries thousands of times over. Once the
// entry objects given to a list are held by that list alone (nobody else can
// change or tell them apart any more), their contents move into a table that
// every list with the same entries shares, process-wide, and the objects go.
// An entry object asked for later is made again from the table and kept by
// the list, so that it answers exactly what the one given answered and stays
// the same object from then on; adding to a list whose entries are shared
// first makes the list its own again (copy on write).
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/error.h"
#include "host/object.h"
#include "platform/hostlib/host_object.h"

namespace platform::hostlib {

// Traits: Object (the host-library class), Interface (what the list holds),
// Data (the key and the object's contents, comparable with ==), and
//   static Data read(std::int32_t key, const Object&);
//   static void fill(Object&, const Data&);
//   static std::size_t hash(const Data&);
//   static bool parts_alone(const Object&);  // the objects it holds, if any,
//                                            // held by it alone and unnamed
template <class Traits>
class SharedEntries {
 public:
  using Object = typename Traits::Object;
  using Interface = typename Traits::Interface;
  using Data = typename Traits::Data;
  using Table = std::vector<Data>;

  std::size_t size() const { return table_ ? table_->size() : slots_.size(); }
  bool empty() const { return size() == 0; }
  std::int32_t key_at(std::size_t position) const { return table_ ? (*table_)[position].key : slots_[position].first; }

  // The entry object at that position, made again from the shared table if
  // it was let go.
  host::Ptr<Interface> at(std::size_t position) const {
    if (!table_) return slots_[position].second;
    const auto pos = static_cast<std::int32_t>(position);
    auto at =
        std::lower_bound(slots_.begin(), slots_.end(), pos, [](const Slot& s, std::int32_t p) { return s.first < p; });
    if (at != slots_.end() && at->first == pos) return at->second;
    auto object = std::make_shared<Object>();
    Traits::fill(*object, (*table_)[position]);
    return slots_.insert(at, Slot{pos, std::move(object)})->second;
  }
  // The contents at that position, without making an object.
  Data data_at(std::size_t position) const {
    if (table_) {
      const auto pos = static_cast<std::int32_t>(position);
      auto at = std::lower_bound(slots_.begin(), slots_.end(), pos,
                                 [](const Slot& s, std::int32_t p) { return s.first < p; });
      if (at == slots_.end() || at->first != pos) return (*table_)[position];
      return read((*table_)[position].key, at->second);
    }
    return read(slots_[position].first, slots_[position].second);
  }

  void add(std::int32_t key, host::Ptr<Interface> object) {
    own();
    slots_.emplace_back(key, std::move(object));
  }
  void add_front(std::int32_t key, host::Ptr<Interface> object) {
    own();
    slots_.emplace(slots_.begin(), key, std::move(object));
  }

  // Moves the entries into a shared table when every entry object is of this
  // library and held by the list alone, and has not been named (a serial
  // handed out, as the recorder and logs do); otherwise leaves them.
  void seal();

  // Every entry as (key, object), in order; objects are made again as at().
  class Iterator {
   public:
    Iterator(const SharedEntries* list, std::size_t position) : list_(list), position_(position) {}
    std::pair<std::int32_t, host::Ptr<Interface>> operator*() const {
      return {list_->key_at(position_), list_->at(position_)};
    }
    Iterator& operator++() { return ++position_, *this; }
    bool operator!=(const Iterator& other) const { return position_ != other.position_; }

   private:
    const SharedEntries* list_;
    std::size_t position_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  // Every entry's object, in order, made again as at(): the view of a list.
  class Objects {
   public:
    class Iterator {
     public:
      Iterator(const SharedEntries* list, std::size_t position) : list_(list), position_(position) {}
      host::Ptr<Interface> operator*() const { return list_->at(position_); }
      Iterator& operator++() { return ++position_, *this; }
      bool operator!=(const Iterator& other) const { return position_ != other.position_; }

     private:
      const SharedEntries* list_;
      std::size_t position_;
    };
    explicit Objects(const SharedEntries* list) : list_(list) {}
    Iterator begin() const { return {list_, 0}; }
    Iterator end() const { return {list_, list_->size()}; }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }

   private:
    const SharedEntries* list_;
  };
  Objects objects() const { return Objects(this); }

  // Whether the entries are in a shared table now.
  bool shared() const { return table_ != nullptr; }

 private:
  // Without a table: every entry, (key, object). With one: the objects made
  // again since, (position, object), by position.
  using Slot = std::pair<std::int32_t, host::Ptr<Interface>>;

  // Makes the list its own again: every entry an object.
  void own() {
    if (!table_) return;
    std::vector<Slot> owned;
    owned.reserve(table_->size());
    for (std::size_t i = 0; i < table_->size(); ++i) owned.emplace_back((*table_)[i].key, at(i));
    table_.reset();
    slots_ = std::move(owned);
  }
  static Data read(std::int32_t key, const host::Ptr<Interface>& entry) {
    if (const auto* object = exact_cast<Object>(entry.get())) return Traits::read(key, *object);
    Data data;  // another library's object, or none: only its key is known here
    data.key = key;
    return data;
  }
  static bool alone(const host::Ptr<Interface>& entry) {
    const auto* object = exact_cast<Object>(entry.get());
    return object && entry.use_count() == 1 && !object->has_serial() && Traits::parts_alone(*object);
  }
  // The table equal to `table` that is already shared, or `table` shared.
  static std::shared_ptr<const Table> shared_table(Table table);

  std::shared_ptr<const Table> table_;
  mutable std::vector<Slot> slots_;
};

template <class Traits>
void SharedEntries<Traits>::seal() {
  if (table_ && slots_.empty()) return;
  if (!table_ && slots_.empty()) return;
  for (const auto& slot : slots_)
    if (!alone(slot.second)) return;
  Table table;
  if (table_) {
    table = *table_;
    for (const auto& [position, object] : slots_)
      table[static_cast<std::size_t>(position)] =
          Traits::read(table[static_cast<std::size_t>(position)].key, *exact_cast<Object>(object.get()));
  } else {
    table.reserve(slots_.size());
    for (const auto& [key, object] : slots_) table.push_back(Traits::read(key, *exact_cast<Object>(object.get())));
  }
  table_ = shared_table(std::move(table));
  std::vector<Slot>().swap(slots_);
}

// A list whose Add takes (object, before, after): before = 1 inserts at the
// front, anything else appends; its entries are shared once settled.
template <class Traits, class ListInterface>
class SharedPositionedList : public HostObject, public ListInterface {
 public:
  using Element = typename Traits::Interface;
  explicit SharedPositionedList(ClassNumber number) : HostObject(number) {}

  void Add(host::Ptr<Element> element, std::int32_t before, std::int32_t after) override {
    note("Add", element, before, after);
    if (before == 1)
      entries.add_front(0, std::move(element));
    else
      entries.add(0, std::move(element));
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(entries.size());
  }
  host::Ptr<Element> Item(std::int32_t position) const override {
    note("Item", position);
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size())
      throw host::Error(host::E_INVALIDARG, class_name(), "position " + std::to_string(position) + " out of range");
    return entries.at(static_cast<std::size_t>(position));
  }

  SharedEntries<Traits> entries;
  // The entries' objects in order, without recording.
  typename SharedEntries<Traits>::Objects items{&entries};
};

}  // namespace platform::hostlib
