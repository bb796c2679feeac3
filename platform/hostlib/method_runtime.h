// The method runtime of the host library: the HART DD method built-ins that
// a running method calls, performed for real.
//
// A method reaches the device only through a DeviceLink and the user only
// through a MethodUi; the host application plugs in its HART codec and its
// terminal, tests plug in scripts. Each run keeps its own working values:
// what the method reads starts from the host variables' current values,
// what it assigns stays the method's until SaveValues, and what a device
// replies lands both in the working values and in the host variables.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/items.h"
#include "host/methods.h"
#include "platform/hostlib/host_object.h"

namespace platform::hostlib {

class Kernel;

// A method's working values, as a device link reads them to build a request.
class WorkingValues {
 public:
  // The working value of the variable; its host value until the method has
  // one of its own. A failure for a name that is no variable.
  virtual host::Value value(const std::string& variable) = 0;

 protected:
  ~WorkingValues() = default;
};

// What the device answered to one exchange.
struct LinkReply {
  bool answered = true;            // false: no valid reply came
  std::uint8_t response_code = 0;  // 0: success
  std::uint8_t device_status = 0;
  std::uint8_t comm_status = 0;                             // communication errors reported back, 0 when none
  std::vector<std::pair<std::string, host::Value>> values;  // the reply's data, by variable name
};

// The way to the field device: the host application's HART codec and
// transport, or a script in tests.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;
  // Performs transaction `transaction` of command `command`, the request
  // built from `values`.
  virtual LinkReply exchange(std::int16_t command, std::int16_t transaction, WorkingValues& values) = 0;
};

// One dialog, in the runtime's language, variable values filled in.
struct Dialog {
  enum class Kind {
    message,  // Acknowledge, DisplayResponseStatus, a refused entry: answered ok or aborted
    select,   // SelectFromList: chosen or aborted
    entry,    // GetDevVarValue, GetLocalVarValue: entered, cancelled or aborted
    delay,    // DelayFor: shown while the runtime waits; ok or aborted
  };
  Kind kind = Kind::message;
  std::string prompt;
  std::vector<std::string> options;  // select
  std::string value;                 // entry: the present value, as text
  std::int32_t seconds = 0;          // delay

  static Dialog message(std::string prompt) { return make(Kind::message, std::move(prompt)); }
  static Dialog select(std::string prompt, std::vector<std::string> options) {
    auto d = make(Kind::select, std::move(prompt));
    d.options = std::move(options);
    return d;
  }
  static Dialog entry(std::string prompt, std::string value) {
    auto d = make(Kind::entry, std::move(prompt));
    d.value = std::move(value);
    return d;
  }
  static Dialog delay(std::string prompt, std::int32_t seconds) {
    auto d = make(Kind::delay, std::move(prompt));
    d.seconds = seconds;
    return d;
  }

 private:
  static Dialog make(Kind kind, std::string prompt) {
    Dialog d;
    d.kind = kind;
    d.prompt = std::move(prompt);
    return d;
  }
};

struct Answer {
  enum class Kind { ok, chosen, entered, cancelled, aborted };
  Kind kind = Kind::ok;
  std::int32_t option = 0;  // chosen: 0-based
  std::string text;         // entered

  static Answer ok() { return {}; }
  static Answer choose(std::int32_t option) { return {Kind::chosen, option, {}}; }
  static Answer enter(std::string text) { return {Kind::entered, 0, std::move(text)}; }
  static Answer cancel() { return {Kind::cancelled, 0, {}}; }
  static Answer abort() { return {Kind::aborted, 0, {}}; }
};

// The user, as a running method meets them.
class MethodUi {
 public:
  virtual ~MethodUi() = default;
  // Shows the dialog and waits for the user's answer.
  virtual Answer ask(const Dialog& dialog) = 0;
};

// Waits for DelayFor; injectable so that tests never really sleep.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::seconds duration) = 0;
};
HOST_API std::shared_ptr<Sleeper> thread_sleeper();

struct MethodServices {
  std::shared_ptr<DeviceLink> link;
  std::shared_ptr<MethodUi> ui;
  std::shared_ptr<Sleeper> sleeper = thread_sleeper();
  std::string language = "en";  // the section tag: "en", "de", "fr", "kt", "it"
  // How a language-tagged text is shown, for a host that has its own way;
  // unset: text_in_language with `language`.
  std::function<std::string(std::string_view text)> localize;
  // The value a method starts from for a variable it has no working value
  // of yet; unset: the host's value. A host reads here what it has not read
  // from the device yet, so that no method works from an empty value.
  std::function<host::Value(const std::string& variable)> present_value;
  // A variable's value as the entry dialog shows it (display format, unit);
  // unset: the plain value.
  std::function<std::string(const std::string& variable, const host::Value& value)> show_value;
  // Called before a variable's value is shown in a prompt: a host brings
  // what the display depends on (the variable that selects its display
  // format) up to date, and builds the variable's attributes again.
  std::function<void(const std::string& variable)> before_display;
  // The value the user typed for a variable, checked as the host checks a
  // value it writes (type, limits, enumeration); throws std::exception whose
  // message says what does not fit. Unset: a number of the variable's kind.
  std::function<host::Value(const std::string& variable, const std::string& text)> check_entry;
};

// Reactions to what an exchange reports. Under reaction_go_on the outcome is
// left to the method; any other reaction aborts it. Until a method sets
// them, a failed exchange and a response code other than 0 abort, and no
// status bit does.
inline constexpr std::int32_t reaction_go_on = 0;
inline constexpr std::int32_t reaction_abort = 1;

// Results of Send and SendCommandTrans.
inline constexpr std::int32_t exchange_done = 0;
inline constexpr std::int32_t exchange_failed = 1;  // the device did not answer
// Results of the dialogs.
inline constexpr std::int32_t dialog_done = 0;
inline constexpr std::int32_t dialog_cancelled = 1;
inline constexpr std::int32_t dialog_aborted = -1;

class HOST_API MethodRuntime final : public HostObject,
                                     public host::IDDMethodRuntime,
                                     public host::IDDMethodRuntime2,
                                     public WorkingValues {
 public:
  MethodRuntime(std::weak_ptr<Kernel> kernel, MethodServices services);

  host::Bool16 Aborted() override;
  host::Ptr<host::IDDReferenceList> AbortMethods() override;
  void SetDeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) override;
  void SetResponseCodeReaction(std::int32_t reaction) override;
  void SetCommStatusReaction(std::uint8_t mask, std::int32_t reaction) override;
  void SetCommErrorReaction(std::int32_t reaction) override;
  std::int32_t Acknowledge(const std::string& prompt, const host::Value& ids) override;
  bool AddAbortMethod(const std::string& method_name) override;
  bool AssignFloat(const std::string& variable_name, float value) override;
  bool AssignInt(const std::string& variable_name, std::int16_t value) override;
  void DelayFor(std::int32_t seconds, const std::string& prompt, const host::Value& ids) override;
  void DisplayResponseStatus(std::int16_t command, std::int16_t response_code) override;
  float FloatValue(const std::string& variable_name) override;
  std::int32_t GetDevVarValue(const std::string& prompt, const host::Value& ids,
                              const std::string& variable_name) override;
  std::int32_t GetLocalVarValue(const std::string& prompt, const host::Value& ids, float& value) override;
  bool IntAssign(const std::string& variable_name, std::int16_t value) override;
  bool LongAssign(const std::string& variable_name, std::int32_t value) override;
  std::int32_t LongValue(const std::string& variable_name) override;
  bool RemoveAbortMethod(const std::string& method_name) override;
  std::int32_t SaveValues() override;
  std::int32_t SelectFromList(const std::string& prompt, const host::Value& ids, const std::string& options) override;
  std::int32_t Send(std::int16_t command, host::Ptr<host::IDDByteArray>& status) override;
  std::int32_t SendCommandTrans(std::int16_t command, std::int16_t transaction) override;
  std::int16_t VarId(const std::string& variable_name) override;
  std::string DictionaryText(const std::string& text) override;
  void SetLocals(host::Ptr<host::IKeyedCollection>& locals) override;

  std::int32_t InterfaceVersion() const override { return 2; }

  host::Value value(const std::string& variable) override;

  // The host's own stop: the method ends at its next abort test.
  void abort() { aborted_ = true; }
  // The locals that the method handed over last; their references are good
  // only while the method runs.
  const host::Ptr<host::IKeyedCollection>& locals() const { return locals_; }

 private:
  struct Reactions {
    std::uint8_t device_status_mask = 0;
    std::int32_t device_status = reaction_go_on;
    std::uint8_t comm_status_mask = 0;
    std::int32_t comm_status = reaction_go_on;
    std::int32_t response_code = reaction_abort;
    std::int32_t comm_error = reaction_abort;
  };

  std::shared_ptr<Kernel> kernel() const;
  host::Ptr<host::IDDVariable> variable(const std::string& name) const;
  host::Ptr<host::IDDHartCommand> command_description(std::int16_t number) const;
  LinkReply exchange(std::int16_t command, std::int16_t transaction);
  bool assign(const std::string& name, host::Value value);
  Answer ask(const Dialog& dialog, const char* operation);
  std::string shown(const std::string& prompt, const host::Value& ids);
  std::string shown_value(std::int32_t id);
  std::string in_language(std::string_view text) const;

  std::weak_ptr<Kernel> kernel_;
  MethodServices services_;
  bool aborted_ = false;
  Reactions reactions_;
  std::map<std::string, host::Value> working_;
  std::vector<std::string> assigned_;  // in the order first assigned, for SaveValues
  std::vector<std::string> abort_methods_;
  host::Ptr<host::IKeyedCollection> locals_;
};

// The runtimes of the runs that are going on. A method and the abort methods
// it runs share one runtime (working values, abort-method list, Aborted):
// MethodRuntime(Obj, Name) gives the same runtime for the same Obj while Obj
// lives. A host starts each run with an Obj of its own.
class HOST_API MethodRuns {
 public:
  MethodRuns(std::weak_ptr<Kernel> kernel, MethodServices services)
      : kernel_(std::move(kernel)), services_(std::move(services)) {}

  std::shared_ptr<MethodRuntime> runtime_for(const host::Ptr<host::Unknown>& obj);
  // The run of `obj`, or null when none is going on.
  std::shared_ptr<MethodRuntime> find(const host::Ptr<host::Unknown>& obj) const;
  // Forgets the run of `obj`: the next method run for it starts afresh.
  void end(const host::Ptr<host::Unknown>& obj);

 private:
  std::weak_ptr<Kernel> kernel_;
  MethodServices services_;
  std::vector<std::pair<std::weak_ptr<host::Unknown>, std::shared_ptr<MethodRuntime>>> runs_;
};

// Makes the kernel's component model give every running method a
// MethodRuntime on these services.
HOST_API std::shared_ptr<MethodRuns> install_method_runtime(const std::shared_ptr<Kernel>& kernel,
                                                            MethodServices services);

// The section of a language-tagged text in `language`: "|xx|" sections, the
// "|049" German section, else the default (English) text.
HOST_API std::string text_in_language(std::string_view text, std::string_view language);

}  // namespace platform::hostlib
