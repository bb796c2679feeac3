#include "platform/hostlib/shared_entries.h"

#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace platform::hostlib {

namespace {

std::size_t mixed(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}
std::size_t text_hash(const Text& text) { return std::hash<const void*>()(text.identity()); }

}  // namespace

std::size_t EnumEntryTraits::hash(const Data& d) {
  std::size_t h = mixed(static_cast<std::size_t>(d.key), static_cast<std::size_t>(d.value));
  return mixed(mixed(h, text_hash(d.description)), text_hash(d.help));
}

std::size_t ResponseCodeTraits::hash(const Data& d) {
  std::size_t h = mixed(static_cast<std::size_t>(d.value), static_cast<std::size_t>(d.type));
  return mixed(mixed(h, text_hash(d.description)), text_hash(d.help));
}

std::size_t DataItemTraits::hash(const Data& d) {
  std::size_t h = mixed(static_cast<std::size_t>(d.item_type), static_cast<std::size_t>(d.mask));
  h = mixed(mixed(h, static_cast<std::size_t>(d.kind)), text_hash(d.name));
  h = mixed(h, static_cast<std::size_t>(d.ref_set) | static_cast<std::size_t>(d.has_ref) << 1 |
                   static_cast<std::size_t>(d.info) << 2 | static_cast<std::size_t>(d.index) << 3 |
                   static_cast<std::size_t>(d.has_constant) << 4);
  return mixed(h, static_cast<std::size_t>(d.constant.type()));
}

std::size_t MenuItemTraits::hash(const Data& d) {
  std::size_t h = mixed(static_cast<std::size_t>(d.kind), text_hash(d.name));
  h = mixed(h, static_cast<std::size_t>(d.ref_set) | static_cast<std::size_t>(d.has_ref) << 1);
  for (auto q : d.qualifiers) h = mixed(h, static_cast<std::size_t>(q));
  return h;
}

// Kept for good, as the texts are: a table is as constant as the device
// description it comes from, and a host asks for the same ones again with
// every device model.
template <class Traits>
std::shared_ptr<const typename SharedEntries<Traits>::Table> SharedEntries<Traits>::shared_table(Table table) {
  struct Pool {
    std::mutex mutex;
    std::unordered_multimap<std::size_t, std::shared_ptr<const Table>> tables;
  };
  static auto* pool = new Pool;  // never destroyed: lists may outlive static destruction
  std::size_t h = table.size();
  for (const auto& entry : table) h = mixed(h, Traits::hash(entry));
  std::lock_guard lock(pool->mutex);
  for (auto [at, end] = pool->tables.equal_range(h); at != end; ++at)
    if (*at->second == table) return at->second;
  auto made = std::make_shared<const Table>(std::move(table));
  pool->tables.emplace(h, made);
  return made;
}

template class SharedEntries<EnumEntryTraits>;
template class SharedEntries<ResponseCodeTraits>;
template class SharedEntries<DataItemTraits>;
template class SharedEntries<MenuItemTraits>;

}  // namespace platform::hostlib
