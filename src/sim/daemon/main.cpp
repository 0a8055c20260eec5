// orn62xx-simd: the simulated-device driver daemon. "serve" hosts one
// simulated controller on a Unix socket; the other commands steer it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/unix_socket_device.h"
#include "session/session.h"
#include "sim/fault_injecting_device.h"
#include "sim/program_help.h"
#include "sim/sim_provider.h"
#include "sim/sim_server.h"
#include "sim/sim_settings.h"

namespace {

// Parses one subcommand and either runs the device server in this process or sends a single text
// command to a running daemon. Serve stacks the simulated provider, the fault layer and the socket
// server, then stays in Run until serving ends; the signal handler reaches that server through
// g_server. The client commands are put together as one line of words and key=value pairs and go
// through Control, which prints the reply. The exit code is 0 for success, 1 for a failed
// operation and 2 for wrong usage.
orn::sim::SimServer* g_server = nullptr;

// A signal that arrives while no server is running finds a null pointer and has no effect.
extern "C" void OnStopSignal(int) {
  if (g_server != nullptr) {
    g_server->Stop();
  }
}

// An empty model or driver and a zero eeprom mean that the option was not given, and Serve then
// keeps the default in SimOptions. The image, the state path and the write time are handed over as
// they are.
struct ServeOptions {
  std::string socket;
  std::string model;
  uint32_t eeprom = 0;
  std::string image;
  std::string state;
  std::string driver;
  uint64_t seed = 1;
  bool unplugged = false;
  bool verbose = false;
  uint32_t writeCycleMicros = 0;
};

int Serve(const ServeOptions& options) {
  orn::sim::SimOptions sim;
  // The serve options that name a setting are read as the settings are.
  orn::sim::SimSettingValues values;
  const std::pair<const char*, std::string> given[] = {
      {"model", options.model},
      {"eeprom", options.eeprom != 0 ? std::to_string(options.eeprom) : ""},
      {"driver", options.driver}};
  for (const auto& [key, value] : given) {
    std::string why;
    if (!value.empty() &&
        orn::sim::ParseSimSetting(key, value, {"model", "eeprom", "driver"}, values, why) !=
            orn::sim::SimSettingResult::kRead) {
      std::cerr << "orn62xx-simd: " << why << "\n";
      return 2;
    }
  }
  sim.model = values.model;
  sim.eepromSize = values.eepromSize;
  sim.driver = values.driver;
  if (options.unplugged) {
    sim.plugged = false;
  }
  sim.statePath = options.state;
  sim.imagePath = options.image;
  sim.eepromWriteCycleMicros = options.writeCycleMicros;

  std::string error;
  std::unique_ptr<orn::sim::SimProvider> provider = orn::sim::SimProvider::Create(sim, error);
  if (!provider) {
    std::cerr << "orn62xx-simd: " << error << "\n";
    return 1;
  }
  orn::sim::FaultInjectingProvider devices(*provider, options.seed);
  devices.Faults().SetUnplugHook([&provider] {
    std::string ignored;
    provider->SetPlugged(false, ignored);
  });
  orn::sim::SimServer server(devices, *provider, &devices.Faults());
  if (!server.Listen(options.socket, error)) {
    std::cerr << "orn62xx-simd: " << error << "\n";
    return 1;
  }

  g_server = &server;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit fails the state file's save, which the device reports
  // as a failed write; the signal would end the daemon and strand its socket.
  std::signal(SIGXFSZ, SIG_IGN);

  const orn::sim::SimStatus status = provider->Status();
  std::cout << "orn62xx-simd: serving ORN" << orn::sim::ModelName(status.model) << " with a "
            << status.eepromSize << "-byte EEPROM on " << options.socket << std::endl;
  const bool ok = server.Run(error);
  g_server = nullptr;
  if (options.verbose) {
    std::cerr << "orn62xx-simd: stopped serving " << options.socket << "\n";
  }
  if (!ok) {
    std::cerr << "orn62xx-simd: " << error << "\n";
    return 1;
  }
  return 0;
}

// The same reply string serves both outcomes: it goes to standard output on success, and to
// standard error behind the program's name on failure.
int Control(const std::string& socket, const std::string& command) {
  std::string reply;
  const bool ok = orn::platform::SendControlCommand(socket, command, reply);
  (ok ? std::cout : std::cerr) << (ok ? "" : "orn62xx-simd: ") << reply;
  // The empty check comes first because back() needs at least one character.
  if (!reply.empty() && reply.back() != '\n') {
    (ok ? std::cout : std::cerr) << "\n";
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{std::string("orn62xx-simd: the simulated ORN62xx driver daemon, version ") +
                   orn::kProgramVersion + ".",
               "orn62xx-simd"};
  app.set_version_flag("--version", std::string("orn62xx-simd ") + orn::kProgramVersion);
  app.require_subcommand(1);
  // The same switch as the other programs': the daemon has no driver channel
  // of its own, so it only adds its own progress lines on standard error.
  ServeOptions serve;
  const char* verboseEnvironment = std::getenv("ORN62XX_VERBOSE");
  serve.verbose = verboseEnvironment != nullptr && *verboseEnvironment != '\0' &&
                  std::string(verboseEnvironment) != "0";
  app.add_flag("--verbose", serve.verbose,
               "Progress lines on standard error (also $ORN62XX_VERBOSE=1)");

  CLI::App* serveCommand = app.add_subcommand("serve", "Serve one simulated device (foreground)");
  serveCommand->add_option("--socket", serve.socket, "Unix socket path")->required();
  serveCommand->add_option("--model", serve.model, orn::sim::ModelChoices())->default_str("6250");
  serveCommand->add_option("--eeprom", serve.eeprom, "EEPROM size: 128, 256 or 512")
      ->default_str("256");
  serveCommand->add_option("--image", serve.image, "Binary file preloaded into the EEPROM");
  serveCommand->add_option("--state", serve.state, "Keep the device in this state file");
  serveCommand->add_option("--driver", serve.driver, "special (default) or ordinary")
      ->check(CLI::IsMember({"special", "ordinary"}));
  serveCommand->add_option("--seed", serve.seed, "Seed of the fault layer's random choices");
  serveCommand->add_flag("--unplugged", serve.unplugged, "Start with the device unplugged");
  serveCommand
      ->add_option("--write-cycle-us", serve.writeCycleMicros,
                   "EEPROM write time per byte in microseconds (0: none; a real part takes 5000)")
      ->check(CLI::Range(0u, 1000000u));
  serveCommand->fallthrough();

  std::string socket;
  auto addSocket = [&socket](CLI::App* command) {
    command->add_option("--socket", socket, "The daemon's Unix socket path")->required();
  };
  CLI::App* plug = app.add_subcommand("plug", "Plug the simulated device in");
  addSocket(plug);
  CLI::App* unplug = app.add_subcommand("unplug", "Unplug the simulated device");
  addSocket(unplug);
  CLI::App* status = app.add_subcommand("status", "Print model, EEPROM size and plug state");
  addSocket(status);

  CLI::App* set =
      app.add_subcommand("set", "Change settings (model and size only while unplugged)");
  addSocket(set);
  std::string setModel;
  std::string setDriver;
  std::string setCable;
  std::string setPartner;
  uint32_t setEeprom = 0;
  set->add_option("--model", setModel, orn::sim::ModelChoices());
  set->add_option("--eeprom", setEeprom, "128, 256 or 512");
  set->add_option("--driver", setDriver, "special or ordinary")
      ->check(CLI::IsMember({"special", "ordinary"}));
  set->add_option("--cable", setCable, "yes or no: a cable to the link partner")
      ->check(CLI::IsMember({"yes", "no"}));
  set->add_option("--partner", setPartner, "Link partner's abilities (register 5), e.g. 0x05E1");
  std::string setNegotiates;
  set->add_option("--negotiates", setNegotiates,
                  "yes or no: the link partner auto-negotiates (no: fixed at its fastest speed)")
      ->check(CLI::IsMember({"yes", "no"}));
  // The simulated network behind the adapter: nothing of it leaves the machine.
  std::vector<std::pair<std::string, std::string>> networkKeys = {
      {"iface", ""}, {"address", ""}, {"partner-address", ""}, {"hosts", ""}, {"silent", ""}};
  set->add_option("--iface", networkKeys[0].second, "The adapter's interface name, e.g. orn0");
  set->add_option("--address", networkKeys[1].second, "The adapter's IPv4 address");
  set->add_option("--partner-address", networkKeys[2].second,
                  "The link partner's IPv4 address (it answers pings while the link is up)");
  set->add_option("--hosts", networkKeys[3].second,
                  "Other hosts reached through the partner: IPV4+IPV4..., or none");
  set->add_option("--silent", networkKeys[4].second, "yes or no: nobody answers pings")
      ->check(CLI::IsMember({"yes", "no"}));

  CLI::App* fault = app.add_subcommand(
      "fault",
      "Inject a fault: fail command=N count=N status=S|error=E; random command=N probability=P "
      "status=S|error=E; corrupt count=N; drop-writes count=N; nop "
      "answer=normal|mismatch-same|mismatch-other|failure-other; disabled on|off; deny-open "
      "on|off; unplug-after count=N; seed value=N; clear");
  addSocket(fault);
  std::vector<std::string> faultWords;
  fault->add_option("words", faultWords, "The fault and its arguments")->required();

  // After the commands, which would take it over as their own.
  app.footer(std::string(orn::sim::kDaemonExitHelp) + "\n" + orn::sim::kDaemonFilesHelp + "\n" +
             orn::sim::kDaemonEnvironmentHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is a success; every other complaint is a usage error.
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (serveCommand->parsed()) {
    return Serve(serve);
  }
  if (plug->parsed()) {
    return Control(socket, "plug");
  }
  if (unplug->parsed()) {
    return Control(socket, "unplug");
  }
  if (status->parsed()) {
    return Control(socket, "status");
  }
  if (set->parsed()) {
    std::string command = "set";
    if (!setModel.empty()) {
      command += " model=" + setModel;
    }
    if (setEeprom != 0) {
      command += " eeprom=" + std::to_string(setEeprom);
    }
    if (!setDriver.empty()) {
      command += " driver=" + setDriver;
    }
    if (!setCable.empty()) {
      command += " cable=" + setCable;
    }
    if (!setPartner.empty()) {
      command += " partner=" + setPartner;
    }
    if (!setNegotiates.empty()) {
      command += " negotiates=" + setNegotiates;
    }
    for (const auto& [key, value] : networkKeys) {
      if (!value.empty()) {
        command += " " + key + "=" + value;
      }
    }
    return Control(socket, command);
  }
  std::string command = "fault";
  for (const std::string& word : faultWords) {
    command += " " + word;
  }
  return Control(socket, command);
}
