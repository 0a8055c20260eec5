// The adapter's own IPv4 address as the system knows it (getifaddrs), and the
// watch that tells the diagnostics page that some address of the system changed
// (a netlink route socket, read without blocking).
#pragma once

#include <optional>
#include <string>

namespace orn {

// The numeric IPv4 address of the named interface: the last of its addresses
// that converts, "" when it has none (or the last conversion failed), nullopt
// when there is no such interface or the system cannot say.
std::optional<std::string> InterfaceIpv4Address(const std::string& interfaceName);

// Notices of added and removed IPv4 addresses. Like the system notice it
// stands for, it is armed once: after the first notice it stays signalled.
class AddressChangeWatch {
 public:
  // Opens a non-blocking NETLINK_ROUTE socket on the IPv4 address group; a
  // system without one gives a watch that is never signalled.
  AddressChangeWatch();
  // Over a descriptor the caller opened (tests); the watch closes it.
  explicit AddressChangeWatch(int descriptor) : fd_(descriptor) {}
  ~AddressChangeWatch();
  AddressChangeWatch(const AddressChangeWatch&) = delete;
  AddressChangeWatch& operator=(const AddressChangeWatch&) = delete;

  bool Open() const { return fd_ >= 0; }
  // Takes whatever notices are pending, without waiting.
  bool Signalled();

 private:
  int fd_ = -1;
  bool signalled_ = false;
};

}  // namespace orn
