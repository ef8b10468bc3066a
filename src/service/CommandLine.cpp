/*
 * Turns the argument list into a mode and service options, and builds the help and version texts.
 * ParseCommandLine walks the arguments once from left to right, hands each option value to
 * SetServiceOption for conversion, and settles the mode after the loop. Help, version, uninstall
 * and reload end the walk where they stand, so what follows them is not looked at. Input that is
 * refused leaves as EUsageError, thrown at the first offending argument or by the final check.
 */
#include "service/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/OpenSSLVersion.h"
#include "platform/Version.h"

namespace relay {
namespace {

// Options of ours that take a value, accepted as "--name value" or "--name=value".
const std::vector<std::string> kValueOptions = {"--settings", "--pass-phrase-file", "--log", "--listen", "--status",
                                                "--stop-grace"};

// Modes that let the walk go on, because service options may stand before or after them. When
// several are given, the last one wins.
const std::map<std::string, CommandLine::Mode> kOptionModes = {
    {"--install-service", CommandLine::Mode::kInstallService},
    {"--grant-access", CommandLine::Mode::kGrantAccess},
    {"--revoke-access", CommandLine::Mode::kRevokeAccess}};

// The whole text must be one number: "30" gives 30, "30s" leaves end before the text's end, and
// "-5" parses but fails the sign test. from_chars skips no leading blanks and reports a number too
// large for int as an error.
int Seconds(const std::string& text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
    throw EUsageError("--stop-grace takes whole seconds, not \"" + text + "\"");
  return value;
}

// The name must come from kValueOptions: the last branch takes whatever is left as --status, so a
// new option needs its own test above it. A repeated option overwrites the earlier value.
void SetServiceOption(ServiceOptions& options, const std::string& name, const std::string& value) {
  if (name == "--settings") options.settingsFile = value;
  else if (name == "--pass-phrase-file") options.passPhraseFile = value;
  else if (name == "--log") options.logFile = value;
  else if (name == "--listen") options.listen = ParseListenAddress(value);
  else if (name == "--stop-grace") options.stopGraceSeconds = Seconds(value);
  else options.status = ParseListenAddress(value);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool service = false;
  bool serviceOptionSeen = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Returns default options, dropping what was collected so far; a mistake in an earlier
    // argument has already been thrown by then.
    if (argument == "--help" || argument == "-h") return {CommandLine::Mode::kHelp, {}, {}};
    if (argument == "--version") return {CommandLine::Mode::kVersion, {}, {}};
    if (argument == "--service") {
      service = true;
      continue;
    }
    // These take the service's options: the files and port the service will use.
    if (const auto mode = kOptionModes.find(argument); mode != kOptionModes.end()) {
      line.mode = mode->second;
      continue;
    }
    if (argument == "--uninstall-service") return {CommandLine::Mode::kUninstallService, {}, {}};
    if (argument == "--reload-service") return {CommandLine::Mode::kReloadService, {}, {}};
    // Without an equals sign find gives npos and substr keeps the whole argument, so both
    // spellings yield the bare name. Only the first sign splits: "--log=a=b" gives the name
    // "--log" and the value "a=b".
    const std::string name = argument.substr(0, argument.find('='));
    if (std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end()) {
      std::string value;
      if (name.size() < argument.size()) value = argument.substr(name.size() + 1);
      else if (i + 1 < arguments.size()) value = arguments[++i];
      else throw EUsageError(name + " needs a value");
      SetServiceOption(line.service, name, value);
      // Stored as two entries whichever spelling was used: "--log=x.log" becomes "--log" and
      // "x.log".
      line.serviceArguments.insert(line.serviceArguments.end(), {name, value});
      serviceOptionSeen = true;
    } else if (argument.rfind("--", 0) == 0) {
      throw EUsageError("unknown option " + argument);
    } else if (service) {
      throw EUsageError("unexpected argument " + argument);
    }
    // Anything else belongs to the window library (e.g. -platform offscreen).
  }
  // Install, grant and revoke leave here, so they may carry service options without --service.
  if (line.mode != CommandLine::Mode::kWindow) return line;
  // Without this check a forgotten --service would open the window and silently ignore the
  // options.
  if (serviceOptionSeen && !service) throw EUsageError("--settings, --pass-phrase-file, --log, --listen, --status and --stop-grace need --service");
  if (service) line.mode = CommandLine::Mode::kService;
  return line;
}

ListenAddress ParseListenAddress(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw EUsageError("expected ADDRESS:PORT, got \"" + text + "\"");
  const std::string port = text.substr(colon + 1);
  int value = -1;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535)
    throw EUsageError("\"" + port + "\" is not a port number (0 to 65535) in \"" + text + "\"");
  return {text.substr(0, colon), value};
}

// The defaults quoted here are plain text, not taken from ServiceOptions, so a changed default
// port or grace period must be changed in both places. The preprocessor picks one of two endings
// in the middle of the expression, and each ending has to close it with its own semicolon.
std::string UsageText(const std::string& programName) {
  return "Usage: " + programName + " [--help | --version]\n"
         "       " + programName + " --service [--settings FILE] [--pass-phrase-file FILE] [--log FILE]\n"
         "                   [--listen ADDRESS:PORT] [--status ADDRESS:PORT] [--stop-grace SECONDS]\n"
         "\n"
         "Without --service the relay's window opens (it needs a display).\n"
         "\n"
         "  --service                run without a window, as a system service\n"
         "  --settings FILE          the settings file (default: ProxyServer.ini beside the program);\n"
         "                           default certificate paths lie in its folder\n"
         "  --pass-phrase-file FILE  the client key's pass phrase, the file's first line; the file must\n"
         "                           not be readable or writable by group or others. Without this option,\n"
         "                           $CREDENTIALS_DIRECTORY/pass-phrase (a systemd credential) is read\n"
         "                           when it exists; otherwise the key must not be encrypted\n"
         "  --log FILE               the call log (default: ProxyServer.log beside the settings file),\n"
         "                           rotated by size; the same lines go to standard error\n"
         "  --listen ADDRESS:PORT    where hospital systems call the relay (IPv4; default 0.0.0.0:8098)\n"
         "  --status ADDRESS:PORT    serve /healthz and /metrics there (off by default; they have no\n"
         "                           authentication, so bind a loopback or management address)\n"
         "  --stop-grace SECONDS     how long SIGTERM lets calls in flight finish before their upstream\n"
         "                           exchanges are cancelled and their callers get a fault (default 30)\n"
         "  --help, --version        print this text or the version, and end\n"
#ifdef _WIN32
         "  --install-service [OPTIONS]  register the Windows service QovixRelay, which runs\n"
         "                           \"ProxyServer --service OPTIONS\" as NT SERVICE\\QovixRelay, and\n"
         "                           --grant-access OPTIONS (administrators only)\n"
         "  --grant-access [OPTIONS] let NT SERVICE\\QovixRelay read the settings, certificates and pass\n"
         "                           phrase file and write its log, and let the relay's programs take\n"
         "                           calls on the listening port through the firewall\n"
         "  --revoke-access [OPTIONS] take that access and the firewall rule back\n"
         "  --uninstall-service      stop and remove the service and its firewall rule; settings and\n"
         "                           log stay\n"
         "  --reload-service         have the running service read its settings again\n"
         "\n"
         "On Windows the default settings file is ProxyServer.ini in C:\\ProgramData\\Qovix Relay.\n"
         "A stop (sc stop QovixRelay, or Ctrl-C in a console) stops accepting calls, lets calls in\n"
         "flight finish within the grace and ends; the control 128 (sc control QovixRelay 128) reads\n"
         "the settings file and the certificates again and uses them for new calls, keeping the old\n"
         "ones when the new ones do not pass the start checks.\n";
#else
         "\n"
         "Signals in service mode: SIGTERM (or SIGINT) stops accepting calls, lets calls in flight\n"
         "finish within the grace and ends; SIGHUP reads the settings file and the certificates again\n"
         "and uses them for new calls, keeping the old ones when the new ones do not pass the start checks.\n";
#endif
}

// Starting from a std::string makes each + a concatenation.
std::string VersionText() {
  return std::string("Qovix Proxy Server ") + kVersion + "\n" + OpenSSLVersion() + "\n";
}

}  // namespace relay
