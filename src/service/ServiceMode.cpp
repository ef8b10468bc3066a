/*
 * Runs the relay as a service from start to stop. RunService opens the log and hands over to
 * Serve, which loads the settings, starts the relay and, if asked for, the status port, then waits
 * for events. A reload is read and applied on the ReloadRunner's thread, while the status port's
 * callbacks read the relay, ServiceState and the call records afresh at each request. The stop
 * goes in a fixed order: reloads first, then the relay, and the status port last.
 */
#include "service/ServiceMode.h"

#include <atomic>
#include <mutex>
#include <iostream>
#include <memory>
#include <optional>

#include "client/ServerRests.h"
#include "contract/RelaySettings.h"
#include "log/CallHistory.h"
#include "log/RecentCalls.h"
#include "log/RelayLog.h"
#include "platform/Version.h"
#include "service/RelayMetrics.h"
#include "service/ReloadRunner.h"
#include "service/ServiceConfiguration.h"
#include "platform/ServiceEvents.h"
#include "service/ServiceNotify.h"
#include "service/StatusServer.h"

namespace relay {
namespace {

std::string Address(const std::string& address, int port) { return address + ":" + std::to_string(port); }

std::vector<ServerState> ServerStates(const Relay& aRelay) {
  // One pointer serves both reads, so the server list and its rests come from the same
  // configuration even if a reload is applied in between.
  const RelayConfigPtr config = aRelay.Config();
  return config->rests->StatesOf(config->settings.servers);
}

ListenerFigures ListenerFigures(const HTTPEndpoint& aServer) {
  const HTTPListener& listener = aServer.Listener();
  // The values fill ListenerFigures by position, so their order has to follow the order of its
  // fields.
  return {aServer.CallsInFlight(), static_cast<std::int64_t>(listener.OpenConnections()),
          listener.RefusedConnections(), listener.RequestBodyBytes()};
}

// Fractions of a second are dropped. A default time point gives 0, which CertificateMetricsText
// takes for the root as nothing to show.
std::int64_t SecondsSinceEpoch(std::chrono::system_clock::time_point aTime) {
  return std::chrono::duration_cast<std::chrono::seconds>(aTime.time_since_epoch()).count();
}

// The identity of the configuration in use and how the last reload went, written by the main
// thread and read by the status port's threads.
class ServiceState {
 public:
  void Loaded(const RelayIdentity& anIdentity) {
    // All three change under one lock, so a reader never meets a new identity beside the previous
    // reload's outcome or time.
    std::lock_guard lock(fLock);
    fIdentity = anIdentity;
    fReloadSucceeded = true;
    fLastSuccess = std::chrono::system_clock::now();
  }
  void ReloadFailed() {
    std::lock_guard lock(fLock);
    // The identity and the time of the last success stay, so the metrics show 0 for the last
    // reload beside the time of the last good one.
    fReloadSucceeded = false;
  }
  RelayIdentity Identity() const {
    std::lock_guard lock(fLock);
    return fIdentity;
  }
  bool LastReloadFailed() const {
    std::lock_guard lock(fLock);
    return !fReloadSucceeded;
  }
  // Takes the shown identity as an argument because ShownIdentity calls Identity, which locks
  // fLock too, and one thread must not lock a std::mutex twice.
  std::string MetricsText(const RelayIdentity& aShown) const {
    std::lock_guard lock(fLock);
    return CertificateMetricsText(SecondsSinceEpoch(aShown.clientNotAfter), SecondsSinceEpoch(aShown.rootNotAfter)) +
           ReloadMetricsText(fReloadSucceeded, SecondsSinceEpoch(fLastSuccess));
  }

 private:
  mutable std::mutex fLock;
  RelayIdentity fIdentity;
  bool fReloadSucceeded = true;
  std::chrono::system_clock::time_point fLastSuccess{};
};

// What is shown follows a renewed client certificate once calls present it.
RelayIdentity ShownIdentity(const Relay& aRelay, const ServiceState& aState) {
  // A copy of what the last good load found. Only the client certificate's name and end are
  // replaced below; the root's end stays as loaded.
  RelayIdentity identity = aState.Identity();
  if (const auto& certificate = aRelay.Config()->certificate) {
    const ClientCertificateWatch::ShownCertificate shown = certificate->Shown();
    identity.commonName = shown.commonName;
    identity.clientNotAfter = shown.notAfter;
  }
  return identity;
}

StatusReport MakeStatusReport(const Relay& aRelay, const ServiceState& aState, const RecentCalls& aCalls,
                           const CallHistory& aHistory) {
  const RelayIdentity identity = ShownIdentity(aRelay, aState);
  RecentCalls::SnapshotList calls = aCalls.Snapshot();
  StatusReport report{kVersion, identity.commonName, identity.clientNotAfter, identity.rootNotAfter, {},
                       std::move(calls.calls), aHistory.Series(), aState.LastReloadFailed()};
  // Only calls.calls was moved out above, so calls.servers can still be looked up here. Each
  // server's text is worded against the same report.now.
  for (const ServerState& server : ServerStates(aRelay))
    report.servers.push_back({server.server, calls.servers[server.server], ServerStateText(server, report.now),
                              server.restingUntil});
  return report;
}

void LogConfiguration(const char* anEvent, const RelayStart& configuration) {
  LogNotice(LogLine(anEvent)
                .Add("registered", configuration.identity.commonName)
                .Add("servers", std::to_string(configuration.settings.servers.size()))
                .Add("session-reuse", configuration.settings.sessionReuse ? "on" : "off")
                .Add("allowed-sources", AllowedSourcesText(configuration.allowedSources)));
  if (configuration.identity.sendsUnencrypted)
    LogWarning(LogLine("unencrypted-upstream").Add("why", "a server line is a plain http:// address"));
  LogCertificateExpiry(configuration.identity);
  LogEndedRoots(configuration.identity);
}

// Reads the settings, the pass phrase and the certificates on the reloads' thread. What it returns
// puts them in use, or keeps the old ones and says why: a bad new setting must not take the relay down.
ReloadRunner::Apply ReadReload(const ServiceOptions& options, const std::string& executablePath, Relay& aRelay,
                                 ServiceState& aState) {
  // An exception that left the reloads' thread would end the process, so a failed reading becomes
  // an Apply that reports it.
  try {
    auto configuration =
        std::make_shared<const RelayStart>(LoadServiceConfiguration(options, executablePath));
    // The relay and the state are used only inside the returned Apply, not while reading. Run
    // calls it under its lock and not after a stop, so a reading left behind cannot touch them
    // once Serve has returned.
    return [configuration, &aRelay, &aState] {
      ApplyRelayStart(aRelay, *configuration);
      aState.Loaded(configuration->identity);
      LogConfiguration("settings-reloaded", *configuration);
      NotifyReady("Listening");
    };
  } catch (const std::exception& error) {
    // The message is copied because the exception is gone by the time the Apply runs.
    return [why = std::string(error.what()), &aState] {
      LogWarning(LogLine("reload-refused").Add("why", why).Add("kept", "the settings in use"));
      aState.ReloadFailed();
      NotifyReady("Listening");
    };
  }
}

// A reload request also opens the log file anew, at once, for the rotation tool that sent it.
void Reload(RelayLog& aLog, ReloadRunner& aReloads) {
  try {
    aLog.Reopen();
  } catch (const std::exception& error) {
    LogWarning(LogLine("log-reopen-failed").Add("why", error.what()).Add("kept", "the file open until now"));
  }
  // Sent before the request: the other thread may finish at once, and its NotifyReady has to come
  // after this.
  NotifyReloading();
  if (!aReloads.Request())
    LogWarning(LogLine("reload-waiting").Add("why", "the previous reload has not ended; this one runs after it"));
}

// A reload whose files never answered is left behind at a stop, and said so.
void LogUnfinishedReload(std::optional<std::chrono::steady_clock::duration> aRunning) {
  if (!aRunning) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*aRunning).count();
  LogWarning(LogLine("reload-unfinished")
                 .Add("seconds", std::to_string(seconds))
                 .Add("why", "the settings, pass phrase or certificate files did not answer")
                 .Add("kept", "the settings in use until the stop"));
}

int Serve(const ServiceOptions& options, const std::string& executablePath, ServiceEvents& events, RelayLog& log) {
  RelayMetrics metrics;  // outlives the listener, whose calls count into it
  const CallSubscription counting([&metrics](const CallRecord& call) { metrics.CallFinished(call); });
  Relay relay(options.listen.address, options.listen.port);
  HTTPEndpoint& server = relay.Server();
  server.Listener().StopGrace = std::chrono::seconds(options.stopGraceSeconds);
  std::atomic<bool> stopping = false;
  std::optional<StatusServer> status;
  ServiceState state;
  RecentCalls recentCalls;
  SubscribedCallHistory callHistory;
  try {
    const RelayStart configuration = StartRelay(relay, LoadServiceConfiguration(options, executablePath));
    state.Loaded(configuration.identity);
    LogNotice(LogLine("listener-started").Add("address", Address(options.listen.address, server.Port())));
    LogConfiguration("settings-loaded", configuration);
    if (options.status) {
      // The first callback tests stopping before anything else, so it answers no from the start of
      // a stop, even while the listener is still active, and skips the check of the certificate
      // files.
      status.emplace(
          *options.status,
          [&] { return !stopping && server.Active() && UpstreamTLSUsable(relay); },
          [&] {
            return metrics.Text(ListenerFigures(server), ServerStates(relay)) +
                   state.MetricsText(ShownIdentity(relay, state)) + LogMetricsText(log.WriteFailures());
          },
          [&] { return MakeStatusReport(relay, state, recentCalls, callHistory); });
      LogNotice(LogLine("status-started").Add("address", Address(options.status->address, status->Port())));
    }
  } catch (const std::exception& error) {
    LogStartRefused(error.what());
    WriteSystemLog(SystemLogKind::kError, std::string("The relay did not start: ") + error.what());
    return 1;
  }
  // Comes after the status port has opened too, so ready means that every configured port listens.
  NotifyReady("Listening");
  WriteSystemLog(SystemLogKind::kInformation,
                 "The relay listens on " + Address(options.listen.address, server.Port()) + ".");
  // The reading copies what it needs: it may outlive this function when its files never answer.
  ReloadRunner reloads([options, executablePath, &relay, &state] {
    return ReadReload(options, executablePath, relay, state);
  });
  // A certificate nearing its end is told of once a day, besides at start and at each reload.
  for (ServiceEvent event; (event = events.Wait(std::chrono::hours(24))) != ServiceEvent::kStop;) {
    // The 24 hours begin anew after each event: a reload at hour 20 moves the next daily notice to
    // hour 44.
    if (event == ServiceEvent::kReload)
      Reload(log, reloads);
    else
      LogCertificateExpiry(ShownIdentity(relay, state));
  }
  stopping = true;
  // Reloads end before the relay does. Otherwise an Apply could hand new settings to a stopping
  // relay, or send NotifyReady after NotifyStopping.
  LogUnfinishedReload(reloads.Stop());
  NotifyStopping(std::chrono::seconds(options.stopGraceSeconds));
  LogNotice(LogLine("stopping").Add("calls-in-flight", "finishing"));
  StopRelay(relay);
  // The status port answers until the relay has stopped. It has to be closed here, since its
  // callbacks refer to state, recentCalls and callHistory, which are declared after status and so
  // would be destroyed before it.
  status.reset();
  LogListenerStopped();
  WriteSystemLog(SystemLogKind::kInformation, "The relay stopped.");
  return 0;
}

}  // namespace

int RunService(const ServiceOptions& options, const std::string& executablePath) {
  ServiceEvents events;
  std::optional<RelayLog> log;
  try {
    // A Windows service's standard error is read by nobody: the event log is told instead.
    log.emplace(LogOptions{.filePath = ServiceLogFile(options, executablePath),
                           .onFileTrouble = [](bool failing, const std::string& line) {
                             WriteSystemLog(failing ? SystemLogKind::kWarning : SystemLogKind::kInformation, line);
                           }});
  } catch (const std::exception& error) {
    std::cerr << "ProxyServer: not started: the log cannot be written: " << error.what() << std::endl;
    WriteSystemLog(SystemLogKind::kError, std::string("The relay did not start: the log cannot be written: ") +
                                               error.what());
    return 1;
  }
  // The optional lets the log be opened inside the try and still live until Serve returns.
  return Serve(options, executablePath, events, *log);
}

}  // namespace relay
