// The control-device transport to the simulated-device daemon over a Unix
// socket, and the framing both ends of that socket speak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_device.h"

namespace orn::platform {

namespace wire {

// A frame is a little-endian u32 body length followed by the body: one kind
// byte and its payload.
inline constexpr uint8_t kFrameRequest = 0x01;        // u32 out length, then the in bytes
inline constexpr uint8_t kFrameOpen = 0x02;           // the control device name
inline constexpr uint8_t kFrameControl = 0x03;        // a control command text
inline constexpr uint8_t kFrameBeginSequence = 0x04;  // the holder's name for others to see
inline constexpr uint8_t kFrameEndSequence = 0x05;    // nothing
inline constexpr uint8_t kFrameAnswer = 0x81;         // u8 carried, u32 error, answer bytes
inline constexpr uint8_t kFrameOpenAnswer = 0x82;     // u32 error
inline constexpr uint8_t kFrameControlAnswer = 0x83;  // u8 ok, reply text
// Answers both sequence frames: u8 kSequence*, then the holder or the reason.
inline constexpr uint8_t kFrameSequenceAnswer = 0x84;
inline constexpr uint8_t kSequenceStarted = 0;  // or ended
inline constexpr uint8_t kSequenceBusy = 1;
inline constexpr uint8_t kSequenceFailed = 2;

inline constexpr uint32_t kMaxRecord = 4096;
// The longest body either side accepts; anything longer ends the connection.
inline constexpr uint32_t kMaxBody = 64 * 1024;

// Appends one frame to buffer; the payload is the concatenation of a and b.
void AppendFrame(std::vector<uint8_t>& buffer, uint8_t kind, const uint8_t* a, size_t aLength,
                 const uint8_t* b = nullptr, size_t bLength = 0);

enum class Take { kNeedMore, kFrame, kMalformed };
// Takes the first whole frame off the front of buffer. kMalformed when the
// announced body length is 0 or above kMaxBody: the stream cannot be resynced.
Take TakeFrame(std::vector<uint8_t>& buffer, uint8_t& kind, std::vector<uint8_t>& payload);

}  // namespace wire

// Connects to a Unix stream socket; -1 with a system error code as the channel
// prints it: a missing socket or one nobody serves is kErrorFileNotFound, a
// socket the user may not open kErrorAccessDenied.
int ConnectUnixSocket(const std::string& path, uint32_t& error);

// Opens control devices served at socketPath. The daemon answers the open
// itself (an unplugged device is not found); a daemon that goes away in the
// middle of a request makes that request and every later one fail with
// kErrorDeviceNotConnected. The daemon serves one connection's sequence at a
// time; the programs' files about the device live beside the socket.
class UnixSocketDeviceProvider final : public ControlDeviceProvider {
 public:
  explicit UnixSocketDeviceProvider(std::string socketPath);
  std::unique_ptr<ControlDevice> Open(std::string_view name, uint32_t& error) override;
  const std::string& SocketPath() const { return socketPath_; }

 private:
  std::string socketPath_;
};

// Sends one control command to the daemon; reply holds its answer or, on
// false, the reason (the daemon's refusal or the connection's failure).
bool SendControlCommand(const std::string& socketPath, std::string_view command,
                        std::string& reply);

}  // namespace orn::platform
