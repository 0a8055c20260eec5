// The Ethernet programmer page: its layout, what it hands its views and its
// station, erase, and the "Test Device" setting.
#include "ethernet/ethernet_programmer_dlg.h"

#include <optional>
#include <string>
#include <utility>

#include "device/channel.h"
#include "eeprom/eeprom_image.h"
#include "platform/settings_store.h"
#include "session/models.h"
#include "session/session.h"
#include "shell/page_queries.h"
#include "ui/group_visibility.h"
#include "ui/layout.h"

namespace orn {

namespace {

// Posted when the page is first initialised: the leftover burn journal is
// looked at once the whole sheet is up, so its question shows over it.
ui::MessageId LeftoverJournalMessage() {
  // The id is registered once, on the first call, and then reused. The constructor's handler and
  // the Post in OnInitDialog both go through this function, so they agree on the number.
  static const ui::MessageId id = ui::RegisterWindowMessage("ORN62xxLeftoverBurnJournal");
  return id;
}

// Set by the page's constructor and reset by its destructor. It does not own the page.
CEthernetProgrammerDlg* g_ethernetProgrammer = nullptr;

}  // namespace

CEthernetProgrammerDlg* EthernetProgrammerPage() {
  // Null before a page is constructed and after the current one is destroyed, so callers have to
  // check it.
  return g_ethernetProgrammer;
}

CEthernetProgrammerDlg::CEthernetProgrammerDlg(EthernetConfig& ethernet, ProgrammerActions actions)
    : ui::PropertyPage(kCaption),
      views_(ethernet,
             ProgrammerViewControls{contentsBox, macLabel, macEdit, serialEdit, SettingControls()}),
      station_(StationControls{*this, messageList, statusLine, connectionLine, ledgerLine,
                               autoBurnBox, testDeviceBox},
               views_, std::move(actions)),
      production_(station_, ethernet) {
  g_ethernetProgrammer = this;
  messageList.SetAccessibleName("Programmer messages");
  // Labels read on one line, as the form's fixed template drew them.
  macLabel.ReserveRoomFor(kCurrentMacLabel);
  statusLine.ReserveRoomFor(kPreTestsPassedText);
  connectionLine.ReserveRoomFor(kNotConnectedLine);
  ledgerLine.ReserveRoomFor("Warning: only 100 MAC addresses remain in the ledger's range.");
  OnMessage(LeftoverJournalMessage(), [this](ui::WParam, ui::LParam) -> ui::LResult {
    if (!journalLookedAt_) {
      journalLookedAt_ = true;
      // Declined, the journal stays and every burn asks again first.
      production_.ResolveLeftoverJournal(true);
    }
    return 0;
  });
  // Laid out again at OnInitDialog, when the session's model is known.
  LayOut(true);
}

void CEthernetProgrammerDlg::LayOut(bool macBesideSerial) {
  macBesideSerial_ = macBesideSerial;
  // Side by side, so the message list has two more lines; beside the GPIO
  // settings the column is too narrow for both, and those settings set the
  // page's height there anyway.
  const ui::LayoutItem macAndSerial =
      macBesideSerial ? ui::LayoutItem(ui::Row{ui::Form{macLabel, macEdit}, ui::Form{serialEdit}})
                      : ui::LayoutItem(ui::Form{macLabel, macEdit, ui::br, serialEdit});
  SetLayout(ui::Column{
      ui::Group{
          contentsBox,
          ui::Row{
              ui::Column{
                  macAndSerial,
                  // Side by side, so the page fits a screen 768 pixels high.
                  ui::Row{
                      ui::Group{stringsBox, ui::Form{manufacturerEdit, ui::br, productEdit, ui::br,
                                                     configurationEdit, ui::br, interfaceEdit}},
                      ui::Group{usbIdBox, ui::Form{productIdEdit, ui::br, vendorIdEdit, ui::br,
                                                   bcdDeviceEdit}},
                  },
                  ui::Row{
                      ui::Group{pollingBox, ui::Form{fullSpeedEdit, ui::br, highSpeedEdit}},
                      ui::Group{powerBox, ui::Row{maxPowerEdit, maxPowerUnit}, busPowerBox,
                                remoteWakeupBox},
                  },
              },
              ui::Column{
                  ui::Group{configBox, ui::Row{phyBoostEdit, phyBoostUnit},
                            ui::Form{ledSelectEdit}},
                  // Two settings a line, so the page fits a screen 768 pixels high.
                  ui::Group{pmeBox, pmeEnableBox,
                            ui::Grid{pmeEdits[0], pmeEdits[3], ui::br, pmeEdits[1], pmeEdits[4],
                                     ui::br, pmeEdits[2], pmeEdits[5]}},
                  ui::Group{wakeBox,
                            ui::Grid{wakeBoxes[0], wakeBoxes[1], wakeBoxes[2], wakeBoxes[3], ui::br,
                                     wakeBoxes[4], wakeBoxes[5], wakeBoxes[6], wakeBoxes[7], ui::br,
                                     wakeBoxes[8], wakeBoxes[9], wakeBoxes[10]}},
                  ui::Stretch{},
              },
          },
      },
      messageList,
      statusLine,
      ledgerLine,
      ui::Row{connectionLine, ui::Stretch{}, autoBurnBox, testDeviceBox},
  });
}

CEthernetProgrammerDlg::~CEthernetProgrammerDlg() {
  views_.DropMirrors();
  if (g_ethernetProgrammer == this) {
    g_ethernetProgrammer = nullptr;
  }
  CloseDevice();
}

bool CEthernetProgrammerDlg::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  const std::optional<std::string> stored =
      platform::ReadRegistryString(platform::kUtilitySettingsKey, kTestDeviceValue);
  testDeviceBox.SetCheck(!stored || *stored == "1" ? ui::kChecked : ui::kUnchecked);
  views_.InitFields();
  views_.SetGpioSection(SessionModel().gpioSettings);
  if (macBesideSerial_ == views_.HasGpioSection()) {
    LayOut(!views_.HasGpioSection());
  }
  if (!views_.HasGpioSection()) {
    // The layout gives the hidden block's room to the values beside it; the
    // list and the lines below keep their places.
    for (ui::Window* box : GpioBoxes()) {
      ui::ShowGroup(*this, *box, false);
    }
  }
  // Interrupted burns of the ledger, and what remains of its range.
  production_.ShowLedgerAtStart();
  Invalidate();
  initialised_ = true;
  if (!journalLookedAt_) {
    Post(LeftoverJournalMessage());
  }
  station_.StartPresenceTimer();
  return true;
}

std::array<ui::Window*, kEthernetSettingCount> CEthernetProgrammerDlg::SettingControls() {
  std::array<ui::Window*, kEthernetSettingCount> controls{};
  controls[kSettingVendorId] = &vendorIdEdit;
  controls[kSettingProductId] = &productIdEdit;
  controls[kSettingBcdDevice] = &bcdDeviceEdit;
  controls[kSettingHighSpeed] = &highSpeedEdit;
  controls[kSettingFullSpeed] = &fullSpeedEdit;
  controls[kSettingMaxPower] = &maxPowerEdit;
  controls[kSettingBusPower] = &busPowerBox;
  controls[kSettingRemoteWakeup] = &remoteWakeupBox;
  controls[StringSettingAt(kManufacturerString)] = &manufacturerEdit;
  controls[StringSettingAt(kProductString)] = &productEdit;
  controls[StringSettingAt(kConfigurationString)] = &configurationEdit;
  controls[StringSettingAt(kInterfaceString)] = &interfaceEdit;
  controls[kSettingPhyBoost] = &phyBoostEdit;
  controls[kSettingLedSelect] = &ledSelectEdit;
  // The enable flag, then the six settings.
  controls[GpioPmeSettingAt(0)] = &pmeEnableBox;
  for (size_t i = 0; i < pmeEdits.size(); ++i) {
    controls[GpioPmeSettingAt(i + 1)] = &pmeEdits[i];
  }
  for (size_t j = 0; j < wakeBoxes.size(); ++j) {
    controls[GpioWakeSettingAt(j)] = &wakeBoxes[j];
  }
  return controls;
}

// --- Operations -------------------------------------------------------------------------

bool CEthernetProgrammerDlg::EraseEeprom(EepromImage& image) {
  ToListAndLog(station_, kEraseBanner);
  if (!image.EraseE2p()) {
    ToListAndLog(station_, kEraseFailedText);
    return false;
  }
  ToListAndLog(station_, kErasedText);
  return true;
}

void CEthernetProgrammerDlg::OnTimer(int timerId) {
  if (timerId == kPresenceTimer) {
    production_.Presence().OnTick();
  }
}

// --- Toolkit ----------------------------------------------------------------------------

bool CEthernetProgrammerDlg::OnSetActive() {
  pageActive_ = true;
  if (!views_.ShowsEepromContents()) {
    views_.ShowFileContents();
  }
  return true;
}

bool CEthernetProgrammerDlg::OnKillActive() {
  // While this is false, OnQuerySiblings does not redraw the page; OnSetActive catches up later.
  pageActive_ = false;
  return true;
}

ui::LResult CEthernetProgrammerDlg::OnQuerySiblings(ui::WParam wParam, ui::LParam) {
  if (wParam == kQueryProgrammerActivated && pageActive_ && !views_.ShowsEepromContents()) {
    views_.ShowFileContents();
  }
  return 0;
}

void CEthernetProgrammerDlg::TestDeviceClicked() {
  // Stored on every click, in the form OnInitDialog reads back: "1" for checked and "0" for
  // unchecked.
  platform::WriteRegistryValue(platform::kUtilitySettingsKey, kTestDeviceValue,
                               testDeviceBox.IsChecked() ? "1" : "0");
}

}  // namespace orn
