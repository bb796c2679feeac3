#include "tolvis/cli/collect_group.h"

#include <cstdint>

namespace tolvis::cli::collect {

namespace {

// FNV-1a, 64 bits: the same on every machine and run, so that collectors
// built apart agree on the owners.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// splitmix64's finaliser: FNV-1a alone leaves the high bits, which decide
// the comparison, nearly the same for keys that differ in their first bytes.
std::uint64_t mixed(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

std::string rendezvous_owner(const std::set<std::string>& live, const std::string& key) {
  std::string owner;
  std::uint64_t best = 0;
  for (const auto& member : live) {
    // A separator no id holds, so that ("ab", "c") and ("a", "bc") differ.
    const auto weight = mixed(fnv1a(member + '\n' + key));
    if (owner.empty() || weight > best) {
      owner = member;
      best = weight;
    }
  }
  return owner;
}

Group::Group(std::string prefix, std::string name, std::string self)
    : prefix_(std::move(prefix)), name_(std::move(name)), self_(std::move(self)) {}

std::vector<std::string> Group::subscriptions() const {
  return {prefix_ + "/collectors/+/online", prefix_ + "/collectors/+/group"};
}

std::string Group::group_topic() const { return prefix_ + "/collectors/" + self_ + "/group"; }

void Group::heard(const std::string& topic, const std::string& payload) {
  const std::string head = prefix_ + "/collectors/";
  if (topic.rfind(head, 0) != 0) return;
  const auto rest = topic.substr(head.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return;
  const auto id = rest.substr(0, slash), leaf = rest.substr(slash + 1);
  std::lock_guard lock(mutex_);
  if (leaf == "online") online_[id] = payload;
  if (leaf == "group") group_[id] = payload;
}

std::set<std::string> Group::live() const {
  std::set<std::string> members{self_};
  std::lock_guard lock(mutex_);
  for (const auto& [id, state] : online_) {
    const auto group = group_.find(id);
    if (state == "online" && group != group_.end() && group->second == name_) members.insert(id);
  }
  return members;
}

bool Group::owns(const std::string& gateway) const { return rendezvous_owner(live(), gateway) == self_; }

}  // namespace tolvis::cli::collect
