// The diagnostics page's test operations without its controls: the link-present
// and partner checks, the four forced-mode link checks, the wait for
// auto-negotiation, the link-mode restore and the ping test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/message_writer.h"

namespace orn {

// The page's test selections, kept equal to its boxes and to the stored settings.
struct TestSelections {
  bool ping = true;
  bool linkCheck10hd = true;
  bool linkCheck100hd = true;
  bool linkCheck10fd = true;
  bool linkCheck100fd = true;
  bool eeprom = true;
  // "Restore link mode after tests.": the advertisement is saved before the
  // link checks and written back after them.
  bool restoreLink = true;

  bool operator==(const TestSelections&) const = default;

  bool AnyLinkCheck() const {
    return linkCheck10hd || linkCheck100hd || linkCheck10fd || linkCheck100fd;
  }
  // What the programmer runs before a burn: the ping and the link checks.
  bool AnyPreBurnTest() const { return ping || AnyLinkCheck(); }
};

// PHY registers and values the tests use.
inline constexpr uint32_t kPhyControl = 0;
inline constexpr uint32_t kPhyStatus = 1;
inline constexpr uint32_t kPhyAdvertisement = 4;
inline constexpr uint32_t kPhyPartnerAbility = 5;
inline constexpr uint32_t kPhyVendorStatus = 31;
inline constexpr uint16_t kRestartAutoNegotiation = 0x1300;
inline constexpr uint16_t kAdvertise10hd = 0x0421;
inline constexpr uint16_t kAdvertise100hd = 0x0481;
inline constexpr uint16_t kAdvertise10fd = 0x0441;
inline constexpr uint16_t kAdvertise100fd = 0x0501;
inline constexpr uint32_t kDriverFlagNoLinkBit = 0x4;

inline constexpr const char* kNoLinkText =
    "No link exists.  Make sure a cable is connected and restart the test.";
inline constexpr const char* kPartnerLacksModesText =
    "Partner does not support all speed and duplex modes so this partner cannot be used.  Use a "
    "partner that supports all duplex and speed modes and test again.";
inline constexpr const char* kNoLinkSetText = "AutoNegotiateRestarted() failed.  No link set";

// How the link-mode restore ended; the caller writes its own line for a failed
// register write and closes the device.
enum class LinkRestore { kRestored, kAdvertisementWriteFailed, kControlWriteFailed };

// The four forced-mode checks in the order every caller runs them: the
// selection that asks for each, the mode it advertises, its lines (the
// title, the two logged write failures, the verdict) and the line its
// failure adds.
struct LinkCheck {
  bool TestSelections::*selected;
  const char* title;
  uint16_t advertisement;
  const char* advertisementWriteFailed;
  const char* controlWriteFailed;
  const char* passed;
  const char* failedText;
};
inline constexpr LinkCheck kLinkChecks[] = {
    {.selected = &TestSelections::linkCheck10hd,
     .title = "Link Check 10hd Test",
     .advertisement = kAdvertise10hd,
     .advertisementWriteFailed = "LinkCheck10hdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) )",
     .controlWriteFailed = "LinkCheck10hdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal))",
     .passed = "LinkCheck10hdTest() passed.",
     .failedText = "Link Check 10hd Test failed."},
    {.selected = &TestSelections::linkCheck100hd,
     .title = "Link Check 100hd Test",
     .advertisement = kAdvertise100hd,
     .advertisementWriteFailed = "LinkCheck100hdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal)",
     .controlWriteFailed = "LinkCheck100hdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal)",
     .passed = "LinkCheck100hdTest() passed.",
     .failedText = "Link Check 100hd Test failed."},
    {.selected = &TestSelections::linkCheck10fd,
     .title = "Link Check 10fd Test",
     .advertisement = kAdvertise10fd,
     .advertisementWriteFailed =
         "LinkCheck10fdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) failed",
     .controlWriteFailed = "LinkCheck10fdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal) failed",
     .passed = "LinkCheck10fdTest() passed.",
     .failedText = "Link Check 10fd Test failed."},
    {.selected = &TestSelections::linkCheck100fd,
     .title = "Link Check 100fd Test",
     .advertisement = kAdvertise100fd,
     .advertisementWriteFailed =
         "LinkCheck100fdTest() failed - PhyWriteRegW(hDevice, 4UL, &wVal) failed",
     .controlWriteFailed = "LinkCheck100fdTest() failed - PhyWriteRegW(hDevice, 0UL, &wVal) failed",
     .passed = "LinkCheck100fdTest() passed.",
     .failedText = "Link Check 100fd Test failed."},
};

class DiagnosticsTests {
 public:
  // pageWriter receives the lines of an operation given no writer.
  explicit DiagnosticsTests(MessageWriter& pageWriter) : pageWriter_(pageWriter) {}
  virtual ~DiagnosticsTests() = default;
  DiagnosticsTests(const DiagnosticsTests&) = delete;
  DiagnosticsTests& operator=(const DiagnosticsTests&) = delete;

  // What the page's controls hold. The page overrides these to read its
  // controls; by themselves they read the members below.
  virtual std::string DestinationText() const { return destination; }
  virtual bool PingBoxChecked() const { return pingBox; }
  virtual bool LoopBoxChecked() const { return loopBox; }

  TestSelections selections;
  std::string destination = "192.168.1.100";
  bool pingBox = true;
  bool loopBox = false;
  // A ping test started with a valid address stores it as "IPAddress"; a
  // command that takes its destination from its options keeps the store as
  // it is.
  bool storeDestination = true;

  // Each writer may be null: the page's writer then takes the lines.
  bool InitializationChecks(MessageWriter* writer);
  // One forced-mode check of kLinkChecks: advertise its mode alone,
  // renegotiate, and ping when the ping box is checked.
  bool RunLinkCheck(const LinkCheck& check, MessageWriter* writer);
  bool AutoNegotiateRestarted(uint16_t expected, MessageWriter* writer);
  // Advertises the saved value again and renegotiates; the result of the
  // negotiation itself is not the caller's concern.
  // The negotiation's lines go to `writer` (null: the page's writer).
  LinkRestore RestoreLinkMode(uint16_t savedAdvertisement, MessageWriter* writer = nullptr);
  // Echo requests to the destination through the adapter under test.
  bool PingTest(MessageWriter* writer);

 private:
  MessageWriter& WriterOr(MessageWriter* writer) {
    return writer != nullptr ? *writer : pageWriter_;
  }

  MessageWriter& pageWriter_;
};

// Told of the tests' long waits (the link coming back after a forced mode, the
// pauses between pings) so that a front end can say what it waits for and how
// long at most; an empty text says the wait is over.
using WaitObserver = std::function<void(std::string_view what, uint32_t milliseconds)>;
void SetWaitObserver(WaitObserver observer);
void NoticeWait(std::string_view what, uint32_t milliseconds);

// A wait in the words of the progress lines: "waiting for WHAT (up to N s)",
// the seconds rounded up.
std::string WaitText(std::string_view what, uint32_t milliseconds);

// One more observer of those waits while it lives (a page's progress line),
// told before the observers installed earlier, which keep being told.
class WaitNotices {
 public:
  explicit WaitNotices(WaitObserver observer);
  ~WaitNotices();
  WaitNotices(const WaitNotices&) = delete;
  WaitNotices& operator=(const WaitNotices&) = delete;

 private:
  WaitObserver previous_;
};

// The diagnostics page's tests while the page exists, else null: the
// programmer reads its selections and runs its tests before and after a burn.
DiagnosticsTests* PageDiagnostics();
void SetPageDiagnostics(DiagnosticsTests* tests);

}  // namespace orn
