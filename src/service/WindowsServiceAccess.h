// What the Windows service's own account may use, and the firewall's way in to the relay's
// programs. The installer and --install-service grant both; uninstalling takes them back.
#pragma once
#include <string>
#include <vector>

#include "service/CommandLine.h"

namespace relay {

// Gives the service's account (kServiceAccount) read access to the settings file's folder, the
// certificate files the settings name and the pass phrase file, and write access to its log
// (the log's folder, the log files there and the ones it makes). Adds to each access list;
// takes nothing away. Returns what could not be granted, one line each.
std::vector<std::string> GrantServiceAccess(const ServiceOptions& options, const std::string& executablePath);
// Removes the account's entries from the settings and log folders; the files stay.
void RevokeServiceAccess(const ServiceOptions& options, const std::string& executablePath);

// The inbound firewall rule "Qovix claims relay" for each program on aPort (TCP), replacing
// earlier ones. Returns false, with the reason on standard error, when netsh refused.
bool OpenFirewall(const std::vector<std::string>& programs, int aPort);
void CloseFirewall();

// The firewall rule's name, for the README's commands that narrow it.
inline constexpr const char* kFirewallRuleName = "Qovix claims relay";

}  // namespace relay
