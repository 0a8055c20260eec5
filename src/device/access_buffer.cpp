// The process-wide request record, the status names and the command in lengths.
#include "device/access_buffer.h"

#include "session/session.h"

namespace orn {

// Holds the single request record shared by the driver requests, names the driver's statuses and
// tells how many bytes of the record a command sends. The record is created zeroed on first use
// and lasts until the process exits.
AccessRecord& MpAccessBuffer() {
  static AccessRecord record;
  return record;
}

const char* DriverStatusName(uint32_t status) {
  switch (status) {
    case kDriverStsSuccess:
      return "DRIVER_STS_SUCCESS";
    case kDriverStsFailure:
      return "DRIVER_STS_FAILURE";
    case kDriverStsCommandDisabled:
      return "DRIVER_STS_COMMAND_DISABLED";
    case kDriverStsSizeTooSmall:
      return "DRIVER_STS_SIZE_TOO_SMALL";
    case kDriverStsBusy:
      return "DRIVER_STS_BUSY";
    case kDriverStsInterfaceRevisionMismatch:
      return "DRIVER_STS_INTERFACE_REVISION_MISMATCH";
    default:
      return "<** UNKNOWN STATUS **>";
  }
}

uint32_t InLength(Command command) {
  switch (command) {
    case Command::kE2pWriteByte:
    case Command::kE2pCommand:
      // The 16-byte header plus one data byte; a register write below adds four and a PHY write
      // two.
      return 17;
    case Command::kE2pWriteBlock:
      // An EepromSize of 512 gives 16 + 512 = 528 bytes.
      return kAccessDataOffset + (static_cast<uint32_t>(EepromSize()) & 0xFFFFu);
    case Command::kWriteRegister:
      return 20;
    case Command::kWritePhy:
      return 18;
    case Command::kNop:
    case Command::kE2pReadByte:
    case Command::kE2pReadBlock:
    case Command::kGetDriverVersion:
    case Command::kReadRegister:
    case Command::kReadPhy:
    case Command::kGetDriverFlags:
      break;
  }
  // The commands without a length of their own send the whole record.
  return kAccessRecordSize;
}

}  // namespace orn
