// The browser workbench's questions answered from the device session: who
// the device is and how it is, menus with live values, values read again,
// and edits reviewed before anything is sent (tolvis/ui/workbench.h; the
// JSON shapes are in docs/UI.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tolvis/cli/ui_trend.h"
#include "tolvis/config/dataset.h"
#include "tolvis/session/device_session.h"
#include "tolvis/ui/workbench.h"

namespace tolvis::cli {

// The variable's type as the server describes it now: its display format
// follows other values (the measured value's follows `format`).
host::Ptr<host::IDDTypeSpec> type_now(tolvis::session::DeviceSession& session, const std::string& name);

class DeviceWorkbench final : public tolvis::ui::Workbench {
 public:
  // `link`: how the page names the way to the device ("sim", "hart-ip://...").
  // `clock`: seconds since some fixed start, for the values' age.
  DeviceWorkbench(tolvis::session::DeviceSession& session, std::string link, std::function<double()> clock);

  tolvis::ui::Json device() override;
  tolvis::ui::Json menu(const std::string& name) override;
  tolvis::ui::Json refresh(const std::string& name) override;
  tolvis::ui::Json review(const tolvis::ui::Json& edits) override;
  tolvis::ui::Json send(const std::string& review_id) override;
  tolvis::ui::Json live() override;
  std::string report() override;
  tolvis::ui::Json run_method(const std::string& name, tolvis::ui::DialogChannel& channel) override;
  // The configuration (ui_config.cpp).
  tolvis::ui::Json upload_configuration() override;
  tolvis::ui::Json compare_configuration(const tolvis::ui::Json& file) override;
  tolvis::ui::Json review_download(const tolvis::ui::Json& file) override;
  tolvis::ui::Json send_download(const std::string& review_id) override;
  tolvis::ui::Json trend_sample(bool resumed) override { return trend_.sample(resumed); }
  tolvis::ui::Json trend(double window_s, std::uint64_t until) override { return trend_.window(window_s, until); }
  std::string trend_export(const std::string& format, double window_s, std::uint64_t until) override {
    return trend_.write(format, window_s, until);
  }

  // The variable the header shows live.
  static constexpr const char* live_variable = "measured_parameter";

 private:
  struct Edit {
    std::string name, text;
  };
  // A variable's value as the page shows it; read first unless this run has it.
  tolvis::ui::Json value_json(const std::string& name, bool read_only);
  // How the page lets the user enter a value: a selection, a number with
  // limits, a text with its length.
  tolvis::ui::Json edit_json(const std::string& name);
  tolvis::ui::Json status_json();
  double age_of(const std::string& name);
  std::vector<std::string> variables_of_menu(const std::string& name);
  tolvis::ui::Json sent_json(const Edit& edit, const std::vector<tolvis::session::ExchangeResult>& results,
                             const std::string& failure, bool unknown);

  tolvis::session::DeviceSession& session_;
  std::string link_;
  std::function<double()> clock_;
  // When the workbench first saw each value's exchange: its age.
  std::map<std::string, std::pair<std::uint64_t, double>> seen_;
  // Reviews not sent yet, by id; only the latest counts.
  std::string review_id_;
  std::vector<Edit> reviewed_;
  std::uint64_t reviews_ = 0;
  // The download reviewed last: the file's values that differ, by id.
  std::string download_id_;
  std::optional<tolvis::config::Dataset> download_;
  LiveTrend trend_{session_, clock_};
};

}  // namespace tolvis::cli
