// The simulated clause-22 PHY: its registers, link setup against the link
// partner (auto-negotiation, parallel detection, forced modes) and the cable
// measurement.
#include "platform/clock.h"
#include "sim/simulated_controller.h"

namespace orn::sim {

namespace {

// Answers PHY register reads and applies register writes, working out the link state afresh on
// each read instead of storing it. A write to register 0 or 25 can start a timed phase by noting
// the tick count, and UpdateTimers ends the phase once its time has passed. CurrentLink derives
// speed, duplex and partner page from the plug state, the partner and registers 0 and 4, and
// ReadPhy turns them into register bits. Reads look at the phase flags and not at the clock, so
// UpdateTimers has to run before them.
constexpr uint16_t kControlReset = 0x8000;
constexpr uint16_t kControlSpeed100 = 0x2000;
constexpr uint16_t kControlAutoNegotiation = 0x1000;
constexpr uint16_t kControlRestart = 0x0200;
constexpr uint16_t kControlFullDuplex = 0x0100;
constexpr uint16_t kControlDefault = 0x3100;
constexpr uint16_t kAdvertisementDefault = 0x05E1;
constexpr uint16_t kAbilityMask = 0x01E0;
constexpr uint16_t kAbility10Half = 0x0020;
constexpr uint16_t kAbility10Full = 0x0040;
constexpr uint16_t kAbility100Half = 0x0080;
constexpr uint16_t kAbility100Full = 0x0100;
constexpr uint16_t kPartnerAcknowledge = 0x4000;
// 100 full/half and 10 full/half capable, auto-negotiation able, extended registers.
constexpr uint16_t kStatusCapabilities = 0x7809;
constexpr uint16_t kStatusNegotiationComplete = 0x0020;
constexpr uint16_t kStatusLink = 0x0004;
constexpr uint16_t kVendorAutoDone = 0x1000;
constexpr uint16_t kCableStart = 0x8000;
constexpr uint16_t kCableResultMask = 0x0600;

constexpr uint8_t kMode10Half = 1;
constexpr uint8_t kMode100Half = 2;
constexpr uint8_t kMode10Full = 5;
constexpr uint8_t kMode100Full = 6;

}  // namespace

// Registers 1, 5, 25, 28 and 31 are composed at read time; the others come back as stored. The
// index must be below 32, the size of phy_. With a negotiated link register 1 reads 0x7809 |
// 0x0020 | 0x0004 = 0x782D.
uint16_t SimulatedController::ReadPhy(uint32_t index) const {
  const Link link = CurrentLink();
  switch (index) {
    case 1: {
      uint16_t value = kStatusCapabilities;
      if (link.negotiated) {
        value |= kStatusNegotiationComplete;
      }
      if (link.up) {
        value |= kStatusLink;
      }
      return value;
    }
    case 5:
      return link.partnerPage;
    case 25: {
      uint16_t value = phy_[25];
      if (cableState_ == CableState::kRunning) {
        value |= kCableStart;
      } else if (cableState_ == CableState::kDone) {
        // Result 3 becomes 0x0600. WritePhy strips these bits and the start bit before storing, so
        // the OR never mixes with old ones.
        value |= static_cast<uint16_t>((cable_.result & 3) << 9);
      }
      return value;
    }
    case 28:
      return cableState_ == CableState::kDone
                 ? static_cast<uint16_t>((cable_.lengthCode & 0xF) << 12)
                 : 0;
    case 31:
      if (!link.up) {
        return 0;
      }
      // Negotiated 100 full (code 6) reads 0x1000 | 6 << 2 = 0x1018, the same mode when forced
      // 0x0018.
      return static_cast<uint16_t>((link.negotiated ? kVendorAutoDone : 0) | (link.modeCode << 2));
    default:
      return phy_[index];
  }
}

void SimulatedController::WritePhy(uint32_t index, uint16_t value) {
  switch (index) {
    case 0: {
      const uint16_t old = phy_[0];
      // A reset overrides the other bits of the write and is not itself stored, so register 0
      // reads 0x3100 straight away. A running cable measurement goes on.
      if ((value & kControlReset) != 0) {
        phy_[0] = kControlDefault;
        phy_[4] = kAdvertisementDefault;
        StartLinkSetup();
        return;
      }
      const uint16_t now = static_cast<uint16_t>(value & ~kControlRestart);
      phy_[0] = now;
      const bool autoNegotiation = (now & kControlAutoNegotiation) != 0;
      const uint16_t changed = old ^ now;
      // The link is set up again only for changes CurrentLink acts on; it ignores the speed and
      // duplex bits while auto-negotiation is on. So 0x3100 to 0x2100 restarts, but 0x3100 to
      // 0x1100 does not.
      const bool restart =
          (autoNegotiation && (value & kControlRestart) != 0) ||
          (changed & kControlAutoNegotiation) != 0 ||
          (!autoNegotiation && (changed & (kControlSpeed100 | kControlFullDuplex)));
      if (restart) {
        StartLinkSetup();
      }
      return;
    }
    case 1:
    case 2:
    case 3:
    case 5:
    case 28:
    case 31:
      return;  // read-only
    case 25:
      if ((value & kCableStart) != 0) {
        cableState_ = CableState::kRunning;
        cableStart_ = platform::GetClock().TickCount();
      }
      // Without the start bit a write leaves a running or finished measurement as it is.
      phy_[25] = static_cast<uint16_t>(value & ~(kCableStart | kCableResultMask));
      return;
    default:
      phy_[index] = value;
      return;
  }
}

void SimulatedController::StartLinkSetup() {
  linkSettling_ = true;
  linkSetupStart_ = platform::GetClock().TickCount();
}

// Leaves the link settled. A caller that wants the setup delay must call StartLinkSetup
// afterwards, because this clears the flag.
void SimulatedController::ResetPhy() {
  phy_.fill(0);
  phy_[0] = kControlDefault;
  phy_[2] = 0x0007;
  phy_[3] = 0xC0F1;
  phy_[4] = kAdvertisementDefault;
  linkSettling_ = false;
  cableState_ = CableState::kIdle;
}

void SimulatedController::UpdateTimers() {
  if (linkSettling_ && Elapsed(linkSetupStart_, timing_.linkSetupMs)) {
    linkSettling_ = false;
  }
  if (cableState_ == CableState::kRunning && Elapsed(cableStart_, timing_.cableMeasurementMs)) {
    cableState_ = CableState::kDone;
  }
}

bool SimulatedController::Elapsed(uint32_t since, uint32_t milliseconds) const {
  // With a 32-bit tick count the unsigned difference survives a wrap: from 0xFFFFFF00 to
  // 0x00000100 is 512 ms.
  return platform::GetClock().TickCount() - since >= milliseconds;
}

SimulatedController::Link SimulatedController::CurrentLink() const {
  Link link;
  if (!state_.plugged || !partner_.cableAttached) {
    return link;
  }
  if (linkSettling_) {
    return link;
  }
  // A partner without auto-negotiation sends only the signal of its one speed.
  const bool partnerFixed100 = (partner_.abilities & (kAbility100Half | kAbility100Full)) != 0;
  const bool partnerFixed10 = (partner_.abilities & (kAbility10Half | kAbility10Full)) != 0;
  const uint16_t control = phy_[0];
  if ((control & kControlAutoNegotiation) != 0 && !partner_.autoNegotiation) {
    if (!partnerFixed100 && !partnerFixed10) {
      return link;
    }
    link.up = true;
    link.negotiated = true;
    // Parallel detection finds the speed but not the duplex, hence half. Abilities 0x05E1 without
    // negotiation give 100 half and page 0x0080.
    link.modeCode = partnerFixed100 ? kMode100Half : kMode10Half;
    link.partnerPage = partnerFixed100 ? kAbility100Half : kAbility10Half;
    return link;
  }
  if ((control & kControlAutoNegotiation) != 0) {
    // The best common mode wins, tested from 100 full down to 10 half. A partner showing 0x0061
    // against our 0x05E1 leaves 0x0060, so 10 full.
    const uint16_t common = phy_[4] & partner_.abilities & kAbilityMask;
    if ((common & kAbility100Full) != 0) {
      link.modeCode = kMode100Full;
    } else if ((common & kAbility100Half) != 0) {
      link.modeCode = kMode100Half;
    } else if ((common & kAbility10Full) != 0) {
      link.modeCode = kMode10Full;
    } else if ((common & kAbility10Half) != 0) {
      link.modeCode = kMode10Half;
    } else {
      return link;  // nothing in common: no link
    }
    link.up = true;
    link.negotiated = true;
    link.partnerPage = static_cast<uint16_t>(partner_.abilities | kPartnerAcknowledge);
    return link;
  }
  // Forced: the partner detects the speed; our side decides the duplex.
  const bool speed100 = (control & kControlSpeed100) != 0;
  const bool full = (control & kControlFullDuplex) != 0;
  const uint16_t speedAbilities =
      speed100 ? (kAbility100Half | kAbility100Full) : (kAbility10Half | kAbility10Full);
  // A fixed partner runs only at its fastest speed, so forcing 10 against one that can do 100
  // gives no link.
  const bool partnerHasSpeed =
      partner_.autoNegotiation ? (partner_.abilities & speedAbilities) != 0
                               : (speed100 ? partnerFixed100 : !partnerFixed100 && partnerFixed10);
  if (!partnerHasSpeed) {
    return link;
  }
  link.up = true;
  link.modeCode =
      speed100 ? (full ? kMode100Full : kMode100Half) : (full ? kMode10Full : kMode10Half);
  return link;
}

}  // namespace orn::sim
