#include "platform/hostlib/recorder.h"

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/hostlib/host_object.h"

namespace platform::hostlib {

std::uint32_t next_object_serial() {
  static std::atomic<std::uint32_t> counter{0};
  return ++counter;
}

namespace {
constexpr std::size_t max_classes = 128;
std::array<std::atomic<const char*>, max_classes> class_names{};
std::atomic<std::size_t> class_count{0};
std::mutex class_registration;
}  // namespace

std::uint16_t class_number(const char* class_name) {
  const auto known = class_count.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < known; ++i)
    if (class_names[i].load(std::memory_order_relaxed) == class_name) return static_cast<std::uint16_t>(i);
  // The same name may reach us through another pointer: compare the texts.
  std::lock_guard lock(class_registration);
  const auto count = class_count.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(class_names[i].load(std::memory_order_relaxed), class_name) == 0)
      return static_cast<std::uint16_t>(i);
  if (count == max_classes) throw std::length_error("too many host classes");
  class_names[count].store(class_name, std::memory_order_relaxed);
  class_count.store(count + 1, std::memory_order_release);
  return static_cast<std::uint16_t>(count);
}

const char* class_name_of(std::uint16_t number) { return class_names[number].load(std::memory_order_relaxed); }

bool recording_on = false;

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

void Recorder::start() {
  calls_.clear();
  recording_on = true;
}

void Recorder::stop() { recording_on = false; }

void Recorder::record(const host::Unknown& object, std::string_view operation, std::vector<host::Value> arguments) {
  RecordedCall call;
  if (auto* host_object = dynamic_cast<const HostObject*>(&object)) {
    call.object_class = host_object->class_name();
    call.object_serial = host_object->serial();
  } else {
    call.object_class = object.ObjectName();
    call.object_serial = 0;
  }
  call.operation = std::string(operation);
  call.arguments = std::move(arguments);
  calls_.push_back(std::move(call));
}

std::vector<std::string> Recorder::lines() const { return render(true); }
std::vector<std::string> Recorder::lines_without_serials() const { return render(false); }

std::vector<std::string> Recorder::render(bool with_serials) const {
  // Renumber objects per class in order of first appearance in this recording.
  std::map<std::pair<std::string, std::uint64_t>, int> numbers;
  std::map<std::string, int> next_number;
  auto name_of = [&](const std::string& cls, std::uint64_t serial) {
    if (!with_serials) return cls;
    auto [it, inserted] = numbers.try_emplace({cls, serial}, 0);
    if (inserted) it->second = ++next_number[cls];
    return cls + "#" + std::to_string(it->second);
  };
  auto object_name = [&](const host::Value& v) -> std::string {
    const auto& object = v.as_object();
    if (!object) return "null";
    if (auto* host_object = dynamic_cast<const HostObject*>(object.get()))
      return "obj:" + name_of(host_object->class_name(), host_object->serial());
    return "obj:" + object->ObjectName();
  };

  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const auto& call : calls_) {
    std::string line = name_of(call.object_class, call.object_serial) + "." + call.operation + "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
      if (i) line += ", ";
      const auto& arg = call.arguments[i];
      line += arg.type() == host::ValueType::object ? object_name(arg) : arg.describe();
    }
    out.push_back(line + ")");
  }
  return out;
}

}  // namespace platform::hostlib
