// MacAddress: one Ethernet MAC address as a 48-bit value, from the
// configuration file's text to the image's bytes and the ledger's number.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orn {

// How a text breaks the rules of a station's address, judged in the order the
// MAC address field reports them: the form (five colons, six groups of one or
// two hexadecimal digits), the broadcast address, a multicast first byte, the
// all-zero address.
enum class MacTextFault {
  kNone,
  kFormat,
  kBroadcast,
  kMulticast,
  kZero,
};

class MacAddress {
 public:
  using Bytes = std::array<uint8_t, 6>;
  static constexpr uint64_t kHighest = 0xFFFFFFFFFFFFull;
  // "xx:xx:xx:xx:xx:xx".
  static constexpr size_t kTextLength = 17;

  constexpr MacAddress() = default;
  // The low 48 bits of number; FitsNumber tells whether anything was lost.
  constexpr explicit MacAddress(uint64_t number) : value_(number & kHighest) {}
  static constexpr bool FitsNumber(uint64_t number) { return number <= kHighest; }
  // Bytes in image order: the first octet first.
  static constexpr MacAddress FromBytes(const Bytes& bytes) {
    uint64_t value = 0;
    for (uint8_t byte : bytes) {
      value = value << 8 | byte;
    }
    return MacAddress(value);
  }

  // The configuration file's form: six groups of one or two hexadecimal
  // digits (either case) separated by five colons. Any address of that form,
  // multicast and broadcast included.
  static std::optional<MacAddress> Parse(std::string_view text);
  // The form typed on the command line: twelve hexadecimal digits in pairs,
  // which ':' or '-' may separate ("02:1a:2b:00:00:01", "02-1A-2B-00-00-01",
  // "021a2b000001").
  static std::optional<MacAddress> ParseDigitPairs(std::string_view text);
  // The file's form and the rules of a station's own address (not broadcast,
  // not multicast, not zero). The address is set when the form is right,
  // whatever the rules say.
  static MacTextFault Check(std::string_view text, std::optional<MacAddress>* address = nullptr);

  // The address as a number, the first octet in bits 40 to 47.
  constexpr uint64_t Number() const { return value_; }
  constexpr Bytes ToBytes() const {
    Bytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(value_ >> (8 * (bytes.size() - 1 - i)));
    }
    return bytes;
  }
  // "02:1a:2b:00:00:01": lower case, as the configuration file, the lists,
  // the image's decoding and the ledger write it.
  std::string Text() const;
  // "02:1A:2B:00:00:01": the MAC address field's canonical rewrite.
  std::string UpperText() const;

  // This address plus step, carried across the octets; nothing when the sum
  // passes FF:FF:FF:FF:FF:FF.
  constexpr std::optional<MacAddress> Plus(uint64_t step) const {
    if (step > kHighest - value_) {
      return std::nullopt;
    }
    return MacAddress(value_ + step);
  }

  constexpr bool IsZero() const { return value_ == 0; }
  constexpr bool IsBroadcast() const { return value_ == kHighest; }
  // The group bit: the lowest bit of the first octet.
  constexpr bool IsMulticast() const { return (value_ >> 40 & 1) != 0; }

  // Compares the octets from the first one.
  constexpr auto operator<=>(const MacAddress&) const = default;

 private:
  uint64_t value_ = 0;
};

}  // namespace orn
