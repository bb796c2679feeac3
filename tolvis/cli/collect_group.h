// `collect --group NAME`: collectors that divide the gateways among the live
// ones without a coordinator. Each announces itself retained under
// PREFIX/collectors/ID (its "online", with "offline" as its last will, and
// its group's name); each learns the live members of its group from those
// announcements and takes the gateways that rendezvous hashing gives it:
// a gateway goes to the live member whose hash of (member, gateway) is the
// highest, so a member that comes or goes moves only its own gateways.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tolvis::cli::collect {

// The member of `live` (not empty) that rendezvous hashing gives `key` to.
std::string rendezvous_owner(const std::set<std::string>& live, const std::string& key);

class Group {
 public:
  Group(std::string prefix, std::string name, std::string self);

  // What to subscribe to: every collector's online state and group.
  std::vector<std::string> subscriptions() const;
  // The collector's own group announcement (retained).
  std::string group_topic() const;
  const std::string& name() const { return name_; }

  // A message under the subscriptions (from the MQTT network thread).
  void heard(const std::string& topic, const std::string& payload);
  // The live members: this collector and every other that is "online" in
  // the same group.
  std::set<std::string> live() const;
  bool owns(const std::string& gateway) const;

 private:
  std::string prefix_, name_, self_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> online_, group_;  // by collector id
};

}  // namespace tolvis::cli::collect
