// The text control commands of the simulated device and its fault layer.
#include "sim/sim_control.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <vector>

#include "sim/fault_injecting_device.h"

namespace orn::sim {

namespace {

// Splits at spaces, tabs, carriage returns and line feeds, so a command may keep its line ending:
// "  set model=6250\r\n" gives "set" and "model=6250". The words are views into text, not copies,
// so the caller's buffer must outlive them.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
      ++i;
    }
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
           text[i] != '\n') {
      ++i;
    }
    // After trailing blanks start equals i, and no empty word is added.
    if (i > start) {
      words.push_back(text.substr(start, i - start));
    }
  }
  return words;
}

// key=value words after the verbs; a bare word is kept with an empty value.
bool ParseArguments(const std::vector<std::string_view>& words, size_t first,
                    std::map<std::string, std::string, std::less<>>& arguments,
                    std::string& error) {
  for (size_t i = first; i < words.size(); ++i) {
    std::string_view word = words[i];
    size_t equals = word.find('=');
    // Without '=' the position is npos and substr takes the whole word, so "on" becomes the key
    // "on". The split is at the first '=': "a=b=c" gives "a" and "b=c".
    std::string key(word.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view()
                                                       : word.substr(equals + 1));
    if (key.empty()) {
      error = "malformed argument \"" + std::string(word) + "\"";
      return false;
    }
    // A repeated key keeps its last value: "count=1 count=5" gives 5.
    arguments[key] = value;
  }
  return true;
}

// Takes exactly one of status= and error=. Both together, or neither, fall through to the last
// message. failure is written only on success.
bool ParseFailure(const std::map<std::string, std::string, std::less<>>& arguments,
                  Failure& failure, std::string& error) {
  auto status = arguments.find("status");
  auto call = arguments.find("error");
  uint32_t value = 0;
  if (status != arguments.end() && call == arguments.end()) {
    if (!ParseNumber32(status->second, value)) {
      error = "bad status \"" + status->second + "\"";
      return false;
    }
    failure = Failure::Status(value);
    return true;
  }
  if (call != arguments.end() && status == arguments.end()) {
    // Zero is refused as an error code, while status=0 is accepted above.
    if (!ParseNumber32(call->second, value) || value == 0) {
      error = "bad error code \"" + call->second + "\"";
      return false;
    }
    failure = Failure::Call(value);
    return true;
  }
  error = "give either status=S or error=E";
  return false;
}

// Leaving out command= means the same as command=any, so a rule is narrowed to one command only
// when a number is given.
bool ParseCommandCode(const std::map<std::string, std::string, std::less<>>& arguments,
                      uint32_t& command, std::string& error) {
  auto it = arguments.find("command");
  if (it == arguments.end() || it->second == "any") {
    command = kAnyCommand;
    return true;
  }
  if (!ParseNumber32(it->second, command)) {
    error = "bad command \"" + it->second + "\"";
    return false;
  }
  return true;
}

// The key also goes into the message, so one helper serves count= and after=: a bad after= is
// answered with "give after=N". A missing key and an unreadable number get the same answer.
bool RequireCount(const std::map<std::string, std::string, std::less<>>& arguments, const char* key,
                  uint32_t& count, std::string& error) {
  auto it = arguments.find(key);
  if (it == arguments.end() || !ParseNumber32(it->second, count)) {
    error = std::string("give ") + key + "=N";
    return false;
  }
  return true;
}

// Runs one fault command: words[0] is the verb, words[1] the kind, and the rest goes through
// ParseArguments. A branch checks its arguments before it calls the injector, so a command with a
// bad argument leaves the faults in force as they were. reply holds the error on false and the
// injector's own description after the change on true.
bool RunFault(const std::vector<std::string_view>& words, FaultInjector& faults,
              std::string& reply) {
  if (words.size() < 2) {
    reply = "fault needs a kind";
    return false;
  }
  std::string_view kind = words[1];
  std::map<std::string, std::string, std::less<>> arguments;
  if (!ParseArguments(words, 2, arguments, reply)) {
    return false;
  }
  uint32_t count = 0;
  if (kind == "fail" || kind == "random") {
    uint32_t command = 0;
    Failure failure;
    if (!ParseCommandCode(arguments, command, reply) || !ParseFailure(arguments, failure, reply)) {
      return false;
    }
    if (kind == "fail") {
      if (!RequireCount(arguments, "count", count, reply)) {
        return false;
      }
      uint32_t after = 0;
      // after= may be left out and then stays 0, but one that is given must be a readable number.
      if (arguments.contains("after") && !RequireCount(arguments, "after", after, reply)) {
        return false;
      }
      if (!faults.FailNext(command, count, failure, after)) {
        reply = "too many fault rules in force (at most " + std::to_string(kMaxFaultRules) +
                "); \"fault clear\" removes them";
        return false;
      }
    } else {
      auto it = arguments.find("probability");
      // -1 lies outside the accepted range and marks a missing or unreadable value, so both meet
      // the one check below. from_chars must also use up the whole text: "0.5x" stops at the x and
      // is refused.
      double probability = -1.0;
      if (it != arguments.end()) {
        const std::string& text = it->second;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), probability);
        if (ec != std::errc() || end != text.data() + text.size()) {
          probability = -1.0;
        }
      }
      if (probability < 0.0 || probability > 1.0) {
        reply = "give probability=P between 0 and 1";
        return false;
      }
      faults.FailRandomly(command, probability, failure);
    }
  } else if (kind == "corrupt" || kind == "drop-writes" || kind == "unplug-after") {
    if (!RequireCount(arguments, "count", count, reply)) {
      return false;
    }
    if (kind == "corrupt") {
      faults.CorruptNextBlockReads(count);
    } else if (kind == "drop-writes") {
      faults.DropNextWrites(count);
    } else {
      faults.UnplugAfter(count);
    }
  } else if (kind == "nop") {
    static const std::map<std::string, NopAnswer, std::less<>> kAnswers = {
        {"normal", NopAnswer::kNormal},
        {"mismatch-same", NopAnswer::kMismatchSameVersion},
        {"mismatch-other", NopAnswer::kMismatchOtherVersion},
        {"failure-other", NopAnswer::kFailureOtherVersion}};
    auto answer = arguments.find("answer");
    // A missing answer= is turned into end() as well, so it gets the same message as an unknown
    // one.
    auto known = answer == arguments.end() ? kAnswers.end() : kAnswers.find(answer->second);
    if (known == kAnswers.end()) {
      reply = "give answer=normal|mismatch-same|mismatch-other|failure-other";
      return false;
    }
    uint32_t version = kOtherInterfaceVersion;
    if (auto it = arguments.find("version");
        it != arguments.end() && !ParseNumber32(it->second, version)) {
      reply = "bad version \"" + it->second + "\"";
      return false;
    }
    faults.SetNopAnswer(known->second, version);
  } else if (kind == "disabled" || kind == "deny-open") {
    bool on = false;
    // on and off are bare words, so they are read from words and not from the map. "fault disabled
    // on" is three words; a longer or shorter command is refused.
    if (words.size() != 3 || !ParseYesNo(words[2], on)) {
      reply = std::string(kind) + " needs on or off";
      return false;
    }
    if (kind == "disabled") {
      faults.SetCommandDisabled(on);
    } else {
      faults.SetAccessDenied(on);
    }
  } else if (kind == "seed") {
    auto it = arguments.find("value");
    uint64_t seed = 0;
    if (it == arguments.end() || !ParseNumber(it->second, seed)) {
      reply = "give value=N";
      return false;
    }
    faults.Reseed(seed);
  } else if (kind == "clear") {
    faults.Clear();
  } else {
    reply = "unknown fault \"" + std::string(kind) + "\"";
    return false;
  }
  reply = faults.Describe();
  return true;
}

// The loop refuses a key other than to=, and the map holds to= at most once, so EchoAnswered is
// asked at most once. A plain "echo" asks nothing: it reports answered=no and still names the
// interface.
bool RunEcho(const std::vector<std::string_view>& words, SimControl& control, std::string& reply) {
  std::map<std::string, std::string, std::less<>> arguments;
  if (!ParseArguments(words, 1, arguments, reply)) {
    return false;
  }
  bool answered = false;
  for (const auto& [key, value] : arguments) {
    if (key != "to") {
      reply = "echo takes only to=IPV4";
      return false;
    }
    uint32_t destination = 0;
    if (!ParseIpv4(value, destination)) {
      reply = "\"" + value + "\" is no dotted IPv4 address";
      return false;
    }
    answered = control.EchoAnswered(destination);
  }
  reply = std::string("answered=") + (answered ? "yes" : "no") +
          "\ninterface=" + control.Status().network.interfaceName + "\n";
  return true;
}

// Works in three steps: read the words into values, merge them with the present status, then call
// the setters for what differs. On true reply is the new status in the form the status command
// gives.
bool RunSet(const std::vector<std::string_view>& words, SimControl& control, std::string& reply) {
  std::map<std::string, std::string, std::less<>> arguments;
  if (!ParseArguments(words, 1, arguments, reply)) {
    return false;
  }
  if (arguments.empty()) {
    reply =
        "set needs model=, eeprom=, driver=, cable=, partner=, negotiates=, iface=, address=, "
        "partner-address=, hosts= or silent=";
    return false;
  }
  // Everything is checked before anything changes.
  SimStatus status = control.Status();
  SimSettingValues values;
  for (const auto& [key, value] : arguments) {
    const SimSettingResult read =
        ParseSimSetting(key, value,
                        {"model", "eeprom", "driver", "cable", "partner", "negotiates", "iface",
                         "address", "partner-address", "hosts", "silent"},
                        values, reply);
    // For a refused value the reason comes from ParseSimSetting through reply; an unknown key is
    // worded here.
    if (read == SimSettingResult::kRefused) {
      return false;
    }
    if (read == SimSettingResult::kUnknownKey) {
      reply = "unknown setting \"" + key + "\"";
      return false;
    }
  }
  const uint32_t model = values.model.value_or(status.model);
  const uint32_t size = values.eepromSize.value_or(status.eepromSize);
  const DriverKind driver = values.driver.value_or(status.driver);
  LinkPartner partner = status.partner;
  partner.cableAttached = values.cable.value_or(partner.cableAttached);
  partner.autoNegotiation = values.negotiates.value_or(partner.autoNegotiation);
  partner.abilities = values.partnerAbilities.value_or(partner.abilities);
  NetworkSettings network = status.network;
  values.ApplyNetwork(network);
  // The merged settings are checked as a whole, and only when they differ from those in force.
  if (network != status.network && !ValidateNetwork(network, reply)) {
    return false;
  }
  // Only a real change counts: "set model=6250 cable=no" on a plugged 6250 passes and just
  // detaches the cable. A different model or size is refused here, before a setter has run.
  if ((model != status.model || size != status.eepromSize) && status.plugged) {
    reply = "unplug the device before changing its model or EEPROM size";
    return false;
  }
  // The order is model, size, driver, partner, network. The chain stops at the first setter that
  // returns false, with its reason in reply. The partner is compared field by field but set as a
  // whole.
  if ((model != status.model && !control.SetModel(model, reply)) ||
      (size != status.eepromSize && !control.SetEepromSize(size, reply)) ||
      (driver != status.driver && !control.SetDriverKind(driver, reply)) ||
      ((partner.cableAttached != status.partner.cableAttached ||
        partner.abilities != status.partner.abilities ||
        partner.autoNegotiation != status.partner.autoNegotiation) &&
       !control.SetLinkPartner(partner, reply)) ||
      (network != status.network && !control.SetNetwork(network, reply))) {
    return false;
  }
  // Status is read again because the copy above holds the values from before the change.
  reply = FormatStatus(control.Status());
  return true;
}

}  // namespace

// One key=value line for each value, in a fixed order. The keys are those that set takes, except
// plugged and modelled-write-us, which RunSet does not list.
std::string FormatStatus(const SimStatus& status) {
  // "0x" and four hex digits take six characters and the terminator a seventh, so 0x01E1 fits.
  char partner[8];
  std::snprintf(partner, sizeof partner, "0x%04X", status.partner.abilities);
  return "model=" + ModelName(status.model) + "\neeprom=" + std::to_string(status.eepromSize) +
         "\nplugged=" + (status.plugged ? "yes" : "no") +
         "\ndriver=" + (status.driver == DriverKind::kSpecial ? "special" : "ordinary") +
         "\ncable=" + (status.partner.cableAttached ? "yes" : "no") + "\npartner=" + partner +
         "\nnegotiates=" + (status.partner.autoNegotiation ? "yes" : "no") +
         "\niface=" + status.network.interfaceName + "\naddress=" + status.network.adapterAddress +
         "\npartner-address=" + status.network.partnerAddress +
         "\nhosts=" + FormatHostList(status.network.hosts) +
         "\nsilent=" + (status.network.silent ? "yes" : "no") +
         "\nmodelled-write-us=" + std::to_string(status.modelledWriteMicros) + "\n";
}

// Picks the handler by the first word. plug, unplug and status take no further words and are
// answered here; echo, set and fault check their own arguments. On false reply holds the reason.
bool RunControlCommand(std::string_view command, SimControl& control, FaultInjector* faults,
                       std::string& reply) {
  const std::vector<std::string_view> words = SplitWords(command);
  if (words.empty()) {
    reply = "empty control command";
    return false;
  }
  const std::string_view verb = words[0];
  if ((verb == "plug" || verb == "unplug" || verb == "status") && words.size() != 1) {
    reply = std::string(verb) + " takes no arguments";
    return false;
  }
  if (verb == "plug" || verb == "unplug") {
    // The fault layer is told of the new plug before the device is plugged in, and without waiting
    // for SetPlugged to succeed.
    if (verb == "plug" && faults != nullptr) {
      faults->Replug();
    }
    if (!control.SetPlugged(verb == "plug", reply)) {
      return false;
    }
    reply = FormatStatus(control.Status());
    return true;
  }
  if (verb == "status") {
    reply = FormatStatus(control.Status());
    // The faults line is added only when there is a fault layer, so a reader of the status must
    // accept its absence.
    if (faults != nullptr) {
      reply += "faults=" + faults->Describe() + "\n";
    }
    return true;
  }
  if (verb == "echo") {
    return RunEcho(words, control, reply);
  }
  if (verb == "set") {
    return RunSet(words, control, reply);
  }
  if (verb == "fault") {
    if (faults == nullptr) {
      reply = "this device has no fault layer";
      return false;
    }
    return RunFault(words, *faults, reply);
  }
  reply = "unknown control command \"" + std::string(verb) + "\"";
  return false;
}

}  // namespace orn::sim
