// Downloading a dataset to the simulated transmitter inside the device's
// download hooks, and comparing configurations.
#include <gtest/gtest.h>

#include <memory>

#include "platform/hostlib/method_runtime.h"
#include "protocol/frame.h"
#include "protocol/status.h"
#include "sim/transmitter.h"
#include "tolvis/config/compare.h"
#include "tolvis/config/download.h"
#include "tolvis/config/model_check.h"
#include "tolvis/config/upload.h"

namespace {

using tolvis::config::Dataset;
using tolvis::config::Json;
using tolvis::config::WriteOutcome;
using Kind = WriteOutcome::Kind;

// The simulated transmitter, with a line that can drop a number of frames:
// a device that goes silent for a while and comes back.
class FlakyLine final : public protocol::Transport {
 public:
  explicit FlakyLine(std::shared_ptr<sim::Transmitter> device) : device_(std::move(device)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    commands.push_back(protocol::decode_frame(request).command);
    if (drop > 0) {
      --drop;
      return {};
    }
    return device_->answer(request);
  }
  int drop = 0;
  std::vector<int> commands;

 private:
  std::shared_ptr<sim::Transmitter> device_;
};

class Download : public ::testing::Test {
 protected:
  tolvis::session::DeviceSession make_session(tolvis::session::Language language = tolvis::session::Language::en) {
    tolvis::session::SessionOptions options;
    options.language = language;
    return tolvis::session::DeviceSession(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), line, options);
  }
  // The device's configuration as a dataset, taken through a session of its own.
  Dataset uploaded() {
    auto session = make_session();
    session.connect();
    return tolvis::config::upload(session, "2026-12-13T01:40:00Z");
  }
  static void set(Dataset& dataset, const std::string& name, Json value) {
    dataset.find(name)->value = std::move(value);
  }
  static std::vector<std::string> names(const std::vector<WriteOutcome>& writes, Kind kind) {
    std::vector<std::string> out;
    for (const auto& w : writes)
      if (w.kind == kind) out.push_back(w.name);
    return out;
  }
  static std::string unpadded(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  std::shared_ptr<FlakyLine> line = std::make_shared<FlakyLine>(device);
};

TEST_F(Download, WritesWhatDiffersInsideTheHooksAndPutsTheLockBack) {
  device->state().lock_value = 1234;
  auto dataset = uploaded();
  set(dataset, "pressure_damping", 3.5);
  set(dataset, "tag", "NEWTAG");
  auto session = make_session();
  const auto report = tolvis::config::download(session, dataset);
  EXPECT_TRUE(report.ok());
  EXPECT_FALSE(report.aborted);
  EXPECT_TRUE(report.post_download_ran);
  EXPECT_EQ(names(report.writes, Kind::written), (std::vector<std::string>{"tag", "pressure_damping"}));
  EXPECT_EQ(report.writes.size(), 2u);
  EXPECT_GT(report.unchanged, 5u);
  EXPECT_DOUBLE_EQ(device->state().damping_s, 3.5);
  EXPECT_EQ(unpadded(device->state().tag), "NEWTAG");
  EXPECT_EQ(device->state().lock_value, 1234) << "the lock value kept across the download";

  // The device equals the file now.
  auto again = make_session();
  again.connect();
  const auto now = tolvis::config::upload(again);
  EXPECT_TRUE(tolvis::config::compare(again.model(), dataset, now, tolvis::session::Language::en).empty());
}

TEST_F(Download, AWriteProtectedDeviceStopsItBeforeAnythingIsWrittenWithTheVerdictInTheUsersLanguage) {
  auto dataset = uploaded();
  set(dataset, "pressure_damping", 3.5);
  device->state().lock_value = sim::lock::write_protected;
  for (const auto& [language, verdict] :
       {std::pair{tolvis::session::Language::en, "Download aborted, device is in write protect mode."},
        std::pair{tolvis::session::Language::de, "Download abgebrochen: Schreibschutz aktiv"}}) {
    auto session = make_session(language);
    line->commands.clear();
    const auto report = tolvis::config::download(session, dataset);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.aborted, verdict);
    EXPECT_TRUE(report.writes.empty());
    EXPECT_FALSE(report.post_download_ran);
    EXPECT_EQ(std::count(line->commands.begin(), line->commands.end(), 145), 0) << "nothing written";
    EXPECT_DOUBLE_EQ(device->state().damping_s, 0.4);
    EXPECT_EQ(device->state().lock_value, sim::lock::write_protected);
  }
}

// However the writes end after the pre-download hook, the post-download hook
// puts the lock value back.
TEST_F(Download, ARefusalASilentDeviceOrAnInterruptionStillPutTheLockBack) {
  auto dataset = uploaded();
  set(dataset, "pressure_damping", 3.5);
  set(dataset, "tag", "NEWTAG");
  set(dataset, "descriptor", "CHANGED");
  device->state().lock_value = 42;
  struct Case {
    const char* what;
    std::function<void()> arrange;  // at the first write
    std::vector<std::string> written, refused, failed, not_written;
    bool interrupted;
  };
  bool interrupt = false;
  const Case cases[] = {
      {"the device refuses the damping",
       [&] { device->faults().response_codes[34] = protocol::response_code::access_restricted; },
       {"tag", "descriptor"},
       {"pressure_damping"},
       {},
       {},
       false},
      // The write goes out once (its outcome unknown) and the read-back
      // finds the old tag: "differs", listed in none of these.
      {"the device is silent for the first write, three tries long",
       [&] { line->drop = 3; },
       {},
       {},
       {},
       {"descriptor", "pressure_damping"},
       false},
      {"Ctrl-C before the second write",
       [&] { interrupt = true; },
       {"tag"},
       {},
       {},
       {"descriptor", "pressure_damping"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = make_session();
    interrupt = false;
    int asked = 0;
    std::uint16_t lock_during = 0;
    tolvis::config::DownloadOptions options;
    options.interrupted = [&] {
      ++asked;
      if (asked == 1) return false;  // before the pre-download hook
      if (asked == 2) {              // before the first write
        lock_during = device->state().lock_value;
        c.arrange();
        return false;
      }
      return interrupt;
    };
    const auto report = tolvis::config::download(session, dataset, options);
    device->faults() = {};
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(names(report.writes, Kind::written), c.written);
    EXPECT_EQ(names(report.writes, Kind::refused), c.refused);
    EXPECT_EQ(names(report.writes, Kind::failed), c.failed);
    EXPECT_EQ(names(report.writes, Kind::not_written), c.not_written);
    EXPECT_EQ(report.interrupted, c.interrupted);
    EXPECT_EQ(lock_during, sim::lock::released) << "the pre-download hook released the lock";
    EXPECT_TRUE(report.post_download_ran);
    EXPECT_EQ(device->state().lock_value, 42);
    // Back as it was for the next case.
    device->state().tag = "PT-101";
    device->state().descriptor = "LINE 4 INLET";
    device->state().damping_s = 0.4;
  }
  // Interrupted before the pre-download hook: the lock is never touched.
  {
    auto session = make_session();
    line->commands.clear();
    tolvis::config::DownloadOptions options;
    options.interrupted = [] { return true; };
    const auto report = tolvis::config::download(session, dataset, options);
    EXPECT_TRUE(report.interrupted);
    EXPECT_FALSE(report.ok());
    EXPECT_TRUE(report.writes.empty());
    EXPECT_FALSE(report.post_download_ran);
    EXPECT_EQ(std::count(line->commands.begin(), line->commands.end(), 145), 0);
    EXPECT_EQ(device->state().lock_value, 42);
  }
  // A refusal carries the device's text.
  device->faults().response_codes[34] = protocol::response_code::access_restricted;
  auto session = make_session();
  const auto report = tolvis::config::download(session, dataset);
  ASSERT_EQ(names(report.writes, Kind::refused), std::vector<std::string>{"pressure_damping"});
  for (const auto& w : report.writes)
    if (w.kind == Kind::refused) {
      EXPECT_NE(w.detail.find("(response code 16)"), std::string::npos) << w.detail;
    }
}

// Runs the hooks as the download does, with a line that drops frames
// before the hook named.
class NoUser final : public platform::hostlib::MethodUi {
 public:
  platform::hostlib::Answer ask(const platform::hostlib::Dialog&) override {
    return platform::hostlib::Answer::abort();
  }
};

TEST_F(Download, ALockThatCannotBeReadOrAPreDownloadHookCutShortNeverLeaveTheLockChanged) {
  auto dataset = uploaded();
  set(dataset, "pressure_damping", 3.5);
  device->state().lock_value = 42;
  for (const std::string silent_in : {tolvis::config::init_download_hook, tolvis::config::pre_download_hook}) {
    SCOPED_TRACE(silent_in);
    auto session = make_session();
    tolvis::config::DownloadOptions options;
    options.run_hook = [&](tolvis::session::DeviceSession& s, const std::string& hook) {
      // The device falls silent for the whole hook: what the host reads
      // ahead for the method and the hook's own exchanges get no answer.
      if (hook == silent_in) line->drop = 1000;
      struct Speaks {
        FlakyLine& line;
        ~Speaks() { line.drop = 0; }
      } speaks_again{*line};
      NoUser nobody;
      s.run_method(hook, nobody, tolvis::session::MethodRunOptions{.download_hooks = true});
    };
    if (silent_in == tolvis::config::init_download_hook) {
      try {
        tolvis::config::download(session, dataset, options);
        ADD_FAILURE() << "went on without the lock value";
      } catch (const tolvis::session::SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("lock value could not be read"), std::string::npos) << e.what();
      }
    } else {
      const auto report = tolvis::config::download(session, dataset, options);
      EXPECT_TRUE(report.post_download_ran);
    }
    EXPECT_EQ(device->state().lock_value, 42);
  }
}

TEST_F(Download, AUnitGoesBeforeTheValuesInItAndAllWritesEverything) {
  device->state().unit = 7;  // bar
  device->state().lower_range_pa = 0.5e5;
  auto dataset = uploaded();
  // The same number, now meant in mbar: the device must be given both.
  set(dataset, "pressure_unit_edit", 8);
  for (auto& entry : dataset.variables)
    if (entry.unit) entry.unit = 8;
  set(dataset, "lower_range_value", 0.5);
  set(dataset, "upper_range_value", 2500.0);  // as it is, in mbar
  auto session = make_session();
  const auto report = tolvis::config::download(session, dataset);
  for (const auto& w : report.writes) EXPECT_EQ(w.kind, Kind::written) << w.name << ": " << w.detail;
  EXPECT_TRUE(report.ok());
  const auto written = names(report.writes, Kind::written);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front(), "pressure_unit_edit");
  EXPECT_NE(std::find(written.begin(), written.end(), "lower_range_value"), written.end());
  EXPECT_EQ(device->state().unit, 8);
  EXPECT_DOUBLE_EQ(device->state().lower_range_pa, 50.0);
  EXPECT_DOUBLE_EQ(device->state().upper_range_pa, 2.5e5);

  auto all = make_session();
  tolvis::config::DownloadOptions options;
  options.all = true;
  const auto everything = tolvis::config::download(all, dataset, options);
  EXPECT_EQ(everything.unchanged, 0u);
  for (const auto& w : everything.writes) EXPECT_EQ(w.kind, Kind::written) << w.name << ": " << w.detail;
  EXPECT_GT(everything.writes.size(), 8u);
}

// The device takes every number in its own unit: a value in another unit, or
// a unit the device does not have, would be written as a wrong pressure.
TEST_F(Download, AValueInAnotherUnitOrAnUnknownUnitIsRefusedBeforeAnythingIsSent) {
  const auto bar_device = uploaded();  // unit 7, bar
  struct Case {
    const char* name;
    Json value;
    std::optional<std::int64_t> unit;
    std::string message;
  };
  const Case cases[] = {
      {"upper_range_value", 8.0, 6,
       "(upper_range_value) \"unit\": 6 (psi), but the dataset's pressure_unit_edit is 7 (bar)"},
      {"upper_range_value", 8.0, 99, "(upper_range_value) \"unit\": 99 is no unit of pressure_unit_edit"},
      {"pressure_unit_edit", 99, std::nullopt, "(pressure_unit_edit) \"value\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto dataset = bar_device;
    set(dataset, c.name, c.value);
    if (c.unit) dataset.find(c.name)->unit = c.unit;
    auto session = make_session();
    line->commands.clear();
    try {
      tolvis::config::download(session, dataset);
      ADD_FAILURE() << "downloaded";
    } catch (const tolvis::config::DatasetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(line->commands.empty()) << "nothing sent";
    EXPECT_DOUBLE_EQ(device->state().upper_range_pa, 2.5e5);
    EXPECT_EQ(device->state().unit, 7);
  }
}

TEST_F(Download, ADatasetThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
  auto dataset = uploaded();
  dataset.device.device_type = 15;
  set(dataset, "sensor_table_index", 12);
  auto session = make_session();
  line->commands.clear();
  EXPECT_THROW(tolvis::config::download(session, dataset), tolvis::config::DatasetError);
  EXPECT_TRUE(line->commands.empty());
}

TEST_F(Download, CompareListsTheDifferingConfigurationWithBothValuesAndUnits) {
  const auto before = uploaded();
  auto changed = before;
  set(changed, "pressure_damping", 3.5);
  set(changed, "measured_parameter", 99.0);  // a measurement: not configuration
  set(changed, "tag", "PT-101  ");           // the filling blanks do not count
  auto session = make_session();
  const auto differences = tolvis::config::compare(session.model(), changed, before, tolvis::session::Language::en);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].name, "pressure_damping");
  EXPECT_EQ(differences[0].file_text, "3.5 s");
  EXPECT_EQ(differences[0].other_text, "0.4 s");
  EXPECT_FALSE(differences[0].label.empty());
}

}  // namespace
