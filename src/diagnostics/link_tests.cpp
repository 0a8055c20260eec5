// The PHY link tests: a link and a partner with every mode, then each forced
// mode in turn, waiting on the platform clock while the window keeps running.
#include "diagnostics/link_tests.h"

#include "device/channel.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "ui/dispatcher.h"

namespace orn {

namespace {
// Runs the PHY link tests and keeps the pointer through which other callers reach the page's
// tests. InitializationChecks makes sure of a link and, for link checks, of a partner with every
// mode. Each forced-mode test then advertises one mode, restarts negotiation and lets
// AutoNegotiateRestarted compare the mode the PHY settled on. RestoreLinkMode goes the same way
// with the saved advertisement. A failed PHY access in the checks closes the device, while
// RestoreLinkMode leaves a failed write to its caller.
DiagnosticsTests* g_pageDiagnostics = nullptr;
// A static inside a function is built on first use, so an observer can be set even while other
// files' globals are still being built. It starts empty, which NoticeWait takes as nobody
// listening.
WaitObserver& Observer() {
  static WaitObserver observer;
  return observer;
}
}  // namespace

void SetWaitObserver(WaitObserver observer) {
  Observer() = std::move(observer);
}

void NoticeWait(std::string_view what, uint32_t milliseconds) {
  if (Observer()) {
    Observer()(what, milliseconds);
  }
}

std::string WaitText(std::string_view what, uint32_t milliseconds) {
  return "waiting for " + std::string(what) + " (up to " +
         std::to_string((milliseconds + 999) / 1000) + " s)";
}

WaitNotices::WaitNotices(WaitObserver observer) : previous_(Observer()) {
  Observer() = [observer = std::move(observer), previous = previous_](std::string_view what,
                                                                      uint32_t milliseconds) {
    observer(what, milliseconds);
    if (previous) {
      previous(what, milliseconds);
    }
  };
}

WaitNotices::~WaitNotices() {
  Observer() = std::move(previous_);
}

DiagnosticsTests* PageDiagnostics() {
  return g_pageDiagnostics;
}

// The pointer is not owned here: whoever sets it has to set null before the tests object goes
// away, or PageDiagnostics hands out a dangling pointer.
void SetPageDiagnostics(DiagnosticsTests* tests) {
  g_pageDiagnostics = tests;
}

namespace {

constexpr int kLinkPresentPolls = 500;
constexpr int kLinkDropRounds = 300;
constexpr int kLinkReturnRounds = 500;
constexpr uint32_t kPollMilliseconds = 10;
constexpr uint16_t kLinkStatusBit = 0x0004;
// The union of the mode bits in the four advertisement values: 0x0020 (10hd), 0x0040 (10fd),
// 0x0080 (100hd) and 0x0100 (100fd) give 0x01E0.
constexpr uint16_t kAllModes = 0x01E0;

bool NoLink(uint32_t flags) {
  return (flags & kDriverFlagNoLinkBit) != 0;
}

}  // namespace

// With neither a link check nor the ping selected this returns true without touching the device.
// The ping alone needs a link but not a partner with every mode, so register 5 is read for link
// checks only.
bool DiagnosticsTests::InitializationChecks(MessageWriter* writer) {
  MessageWriter& out = WriterOr(writer);
  const bool anyLink = selections.AnyLinkCheck();
  if (anyLink || selections.ping) {
    ToListAndLog(out, "Performing Initialization Check");
    platform::Clock& clock = platform::GetClock();
    bool stoppedEarly = false;
    NoticeWait("a link", kLinkPresentPolls * kPollMilliseconds);
    // Waits up to 500 x 10 ms = 5 seconds for the link. A driver that cannot give its flags ends
    // the wait at once, and the PHY's own status bit below decides.
    for (int poll = 0; poll < kLinkPresentPolls; ++poll) {
      clock.Sleep(kPollMilliseconds);
      uint32_t flags = 0;
      if (!GetDriverFlags(hDevice(), flags) || !NoLink(flags)) {
        stoppedEarly = true;
        break;
      }
    }
    NoticeWait("", 0);
    if (!stoppedEarly) {
      platform::ShowMessage(kNoLinkText);
      ToListAndLog(out, kNoLinkText);
    }
    uint16_t status = 0;
    if (!PhyReadRegW(hDevice(), kPhyStatus, status)) {
      CloseDevice();
      ToLog(out, "InitializationChecks() - PhyReadRegW(hDevice, 1UL, &wVal) failed.");
      return false;
    }
    if ((status & kLinkStatusBit) == 0) {
      platform::ShowMessage(kNoLinkText);
      ToListAndLog(out, kNoLinkText);
      return false;
    }
    ToListAndLog(out, "Link check passed");
    if (anyLink) {
      uint16_t abilities = 0;
      if (!PhyReadRegW(hDevice(), kPhyPartnerAbility, abilities)) {
        CloseDevice();
        ToLog(out, "InitializationChecks() - PhyReadRegW(hDevice, 5UL, &wVal) failed.");
        return false;
      }
      // All four bits must be there: a partner offering 0x00E0 lacks 100fd, so that forced test
      // could not succeed and the checks end here.
      if ((abilities & kAllModes) != kAllModes) {
        platform::ShowMessage(kPartnerLacksModesText);
        ToListAndLog(out, kPartnerLacksModesText);
        return false;
      }
      ToListAndLog(out, "Partners support all speed and duplex modes.");
    }
  }
  if (selections.ping) {
    return PingTest(writer);
  }
  return true;
}

bool DiagnosticsTests::RunLinkCheck(const LinkCheck& check, MessageWriter* writer) {
  MessageWriter& out = WriterOr(writer);
  ToListAndLog(out, check.title);
  if (!PhyWriteRegW(hDevice(), kPhyAdvertisement, check.advertisement)) {
    ToLog(out, check.advertisementWriteFailed);
    CloseDevice();
    return false;
  }
  if (!PhyWriteRegW(hDevice(), kPhyControl, kRestartAutoNegotiation)) {
    ToLog(out, check.controlWriteFailed);
    CloseDevice();
    return false;
  }
  // The waits and the ping write where the test does: a burn's pre-burn
  // tests keep their lines with the burn that ran them.
  if (!AutoNegotiateRestarted(check.advertisement, writer)) {
    return false;
  }
  if (PingBoxChecked() && !PingTest(writer)) {
    return false;
  }
  ToListAndLog(out, check.passed);
  return true;
}

bool DiagnosticsTests::AutoNegotiateRestarted(uint16_t expected, MessageWriter* writer) {
  MessageWriter& out = WriterOr(writer);
  platform::Clock& clock = platform::GetClock();
  // Neither wait fails by itself: a driver that cannot tell ends both at once
  // and the resolved mode decides.
  auto waitWhile = [&](int rounds, bool whileNoLink) {
    // Messages are pumped in each round, so the page's handlers, Stop among them, can run in the
    // middle of a test.
    for (int round = 0; round < rounds; ++round) {
      ui::PumpMessages();
      clock.Sleep(kPollMilliseconds);
      uint32_t flags = 0;
      if (!GetDriverFlags(hDevice(), flags) || NoLink(flags) != whileNoLink) {
        return;
      }
    }
  };
  NoticeWait("the link to go down and come back",
             (kLinkDropRounds + kLinkReturnRounds) * kPollMilliseconds);
  // First waits up to 3 seconds for the old link to drop, then up to 5 for a new one. Without the
  // first wait the second would see the old link still up and end at once, and the mode read below
  // could be the old one.
  waitWhile(kLinkDropRounds, false);
  waitWhile(kLinkReturnRounds, true);
  NoticeWait("", 0);

  uint16_t vendorStatus = 0;
  if (!PhyReadRegW(hDevice(), kPhyVendorStatus, vendorStatus)) {
    ToLog(out, "AutoNegotiateRestarted() - PhyReadRegW(hDevice, 31UL, &wVal) failed.");
    CloseDevice();
    return false;
  }
  struct Resolved {
    uint8_t code;
    const char* line;
    uint16_t advertisement;
  };
  static constexpr Resolved kResolved[] = {
      {1, "Link mode after auto-negotiation: 10 HD", kAdvertise10hd},
      {2, "Link mode after auto-negotiation: 100 HD", kAdvertise100hd},
      {5, "Link mode after auto-negotiation: 10 FD", kAdvertise10fd},
      {6, "Link mode after auto-negotiation: 100 FD", kAdvertise100fd},
  };
  // The mode code sits in bits 2 to 4: 0x0018 shifted right by two is 6, which the table resolves
  // to 100 FD. Codes outside the table count as no link set.
  const uint8_t code = static_cast<uint8_t>((vendorStatus >> 2) & 7);
  for (const Resolved& resolved : kResolved) {
    if (resolved.code == code) {
      ToLog(out, resolved.line);
      return expected == resolved.advertisement;
    }
  }
  ToListAndLog(out, kNoLinkSetText);
  return false;
}

LinkRestore DiagnosticsTests::RestoreLinkMode(uint16_t savedAdvertisement, MessageWriter* writer) {
  if (!PhyWriteRegW(hDevice(), kPhyAdvertisement, savedAdvertisement)) {
    return LinkRestore::kAdvertisementWriteFailed;
  }
  if (!PhyWriteRegW(hDevice(), kPhyControl, kRestartAutoNegotiation)) {
    return LinkRestore::kControlWriteFailed;
  }
  // The result is dropped on purpose: a saved value offering several modes, such as 0x05E1, equals
  // none of the single-mode values in the table, so the comparison is false even after a good
  // negotiation.
  AutoNegotiateRestarted(savedAdvertisement, writer);
  return LinkRestore::kRestored;
}

}  // namespace orn
