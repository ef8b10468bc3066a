#include "service/ServiceMode.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "app/StartupRegistrations.h"
#include "server/RelayListener.h"
#include "service/CallCounting.h"
#include "service/RelayMetrics.h"
#include "service/ServiceConfiguration.h"
#include "service/StatusServer.h"
#include "service/SystemdNotify.h"

namespace relay {
namespace {

void Log(const std::string& line) { std::cerr << "ProxyServer: " << line << std::endl; }

// Blocked in every thread, so they arrive only where the main thread waits for them.
sigset_t ServiceSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

std::string Address(const std::string& address, int port) { return address + ":" + std::to_string(port); }

std::string OpenConnectionsTable() {
  std::ifstream table("/proc/self/net/tcp");
  return {std::istreambuf_iterator<char>(table), {}};
}

void WarnWhenUnencrypted(const TServiceConfiguration& configuration) {
  if (configuration.identity.sendsUnencrypted)
    Log("warning: a server line is a plain http:// address; calls sent to it travel unencrypted");
}

// A bad new setting must not take the relay down: the old configuration stays in use.
void Reload(const TServiceOptions& options, const std::string& executablePath) {
  NotifyReloading();
  try {
    const TServiceConfiguration configuration = LoadServiceConfiguration(options, executablePath);
    ApplyServiceConfiguration(configuration);
    Log("reloaded settings: registered to \"" + configuration.identity.commonName + "\", " +
        std::to_string(configuration.settings.servers.size()) + " server line(s)");
    WarnWhenUnencrypted(configuration);
  } catch (const std::exception& error) {
    Log(std::string("reload refused, keeping the settings in use: ") + error.what());
  }
  NotifyReady("Listening");
}

}  // namespace

int RunService(const TServiceOptions& options, const std::string& executablePath) {
  const sigset_t signals = ServiceSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  TStartupRegistrations registrations;
  TRelayMetrics metrics;  // outlives the listener, whose calls count into it
  TRelayListener listener = CreateRelayListener(options.listen.address, options.listen.port);
  CountRelayedCalls(*listener.server, metrics);
  listener.server->IndyServer().StopGrace = std::chrono::seconds(options.stopGraceSeconds);
  std::atomic<bool> stopping = false;
  std::optional<TStatusServer> status;
  try {
    const TServiceConfiguration configuration = LoadServiceConfiguration(options, executablePath);
    ApplyServiceConfiguration(configuration);
    listener.server->SetActive(true);
    Log("listening on " + Address(options.listen.address, listener.server->Port()) + ", registered to \"" +
        configuration.identity.commonName + "\"");
    WarnWhenUnencrypted(configuration);
    if (options.status) {
      status.emplace(
          *options.status, [&] { return !stopping && listener.server->Active() && UpstreamTLSUsable(); },
          [&] { return metrics.Text(EstablishedConnections(OpenConnectionsTable(), listener.server->Port())); });
      Log("status on " + Address(options.status->address, status->Port()));
    }
  } catch (const std::exception& error) {
    Log(std::string("not started: ") + error.what());
    return 1;
  }
  NotifyReady("Listening");
  for (int signal = 0; sigwait(&signals, &signal) == 0 && signal == SIGHUP;) Reload(options, executablePath);
  stopping = true;
  NotifyStopping();
  Log("stopping: no new calls; waiting for the calls in flight");
  listener.server->SetActive(false);
  status.reset();
  Log("stopped");
  return 0;
}

}  // namespace relay
