// The programmer page as the production run sees it: the ProgrammerStation
// over the page's message list, lines, boxes and views, its timer and its
// queries, and the actions of the Programmer page that holds it. It is
// handed the controls and knows neither the page's class nor the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ethernet/programmer_actions.h"
#include "ethernet/programmer_station.h"
#include "ui/controls.h"
#include "ui/property_sheet.h"

namespace orn {

class ProgrammerViews;

// The page's one-second presence timer.
inline constexpr int kProgrammerPresenceTimer = 1;
inline constexpr uint32_t kProgrammerPresencePeriodMs = 1000;

// The page's controls the station works on.
struct StationControls {
  // The page itself: its timer and its queries through the programmer sheet.
  ui::PropertyPage& page;
  ui::ListBox& messageList;
  ui::Static& statusLine;
  ui::Static& connectionLine;
  ui::Static& ledgerLine;
  ui::CheckBox& autoBurnBox;
  ui::CheckBox& testDeviceBox;
};

class ProgrammerPageStation final : public ProgrammerStation {
 public:
  // Empty actions do nothing, but for the file views, which this page's
  // own view shows then.
  ProgrammerPageStation(StationControls controls, ProgrammerViews& views,
                        ProgrammerActions actions);

  void Write(std::string_view text, bool toList, bool toStatus, bool toLog) override;
  bool AutoBurnChecked() const override { return controls_.autoBurnBox.IsChecked(); }
  void SetAutoBurn(bool on) override;
  bool TestDeviceChecked() const override { return controls_.testDeviceBox.IsChecked(); }
  bool ShowsEepromContents() const override;
  bool ShowsFileContents() const override;
  void ShowEepromContents(EepromImage& image) override;
  void ShowFileViews() override;
  void ShowProgress(const std::string& text) override;
  void ShowCurrentMacAndSerial(const std::string& mac, const std::string& serial) override;
  void SetConnectionLine(const std::string& text) override;
  void SetLedgerLine(const std::string& text) override;
  ui::LResult QueryProgrammerSheet(ui::WParam code, ui::LParam lParam) override;
  void AnnounceConnection(bool connected) override;
  void ShowContentsFileRows() override;
  void InvalidateContents() override;
  void StopPresenceTimer() override;
  void StartPresenceTimer() override;
  void WriteThroughProgrammingPage() override;

 private:
  StationControls controls_;
  ProgrammerViews& views_;
  ProgrammerActions actions_;
};

}  // namespace orn
