// getifaddrs for the adapter's address; a netlink route socket for the notice
// that an address changed.
#include "diagnostics/adapter_address.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orn {

std::optional<std::string> InterfaceIpv4Address(const std::string& interfaceName) {
  if (interfaceName.empty()) {
    return std::nullopt;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  bool found = false;
  std::string address;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || interfaceName != entry->ifa_name) {
      continue;
    }
    found = true;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0,
                      NI_NUMERICHOST) == 0) {
      address = host;
    } else {
      address.clear();
    }
  }
  ::freeifaddrs(list);
  if (!found) {
    return std::nullopt;
  }
  return address;
}

AddressChangeWatch::AddressChangeWatch() {
  fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd_ < 0) {
    return;
  }
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_IPV4_IFADDR;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

AddressChangeWatch::~AddressChangeWatch() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool AddressChangeWatch::Signalled() {
  if (fd_ < 0) {
    return signalled_;
  }
  // Drain the socket so that a burst of notices never fills its buffer; one is
  // enough to signal.
  char buffer[8192];
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got > 0) {
      signalled_ = true;
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // ENOBUFS: notices were lost, so an address may well have changed.
    if (got < 0 && errno == ENOBUFS) {
      signalled_ = true;
      continue;
    }
    break;
  }
  return signalled_;
}

}  // namespace orn
