/*
 * Decides which sources may hold a connection and counts those that do. ParseSourceNetworks turns
 * the settings text into networks; Admit tests a source against them and then against the two
 * caps, and Release takes the connection out of the counts again. Addresses are brought to their
 * plain form before they are compared or used as a key, so a host counts as one source whether it
 * arrives over IPv4 or mapped into IPv6. One mutex guards the settings and the counts.
 */
#include "http/ConnectionLimits.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

namespace ip = boost::asio::ip;

namespace {

// IPv4 sources reached over IPv6 are compared as the IPv4 addresses they are.
ip::address Plain(const ip::address& anAddress) {
  if (anAddress.is_v6() && anAddress.to_v6().is_v4_mapped())
    return ip::make_address_v4(ip::v4_mapped, anAddress.to_v6());
  return anAddress;
}

// Sources are compared in their plain form, so an IPv4-mapped entry must become the IPv4 network
// it names; one that reaches beyond the mapped range names no IPv4 network at all.
SourceNetwork Plain(SourceNetwork aNetwork, const std::string& anEntry) {
  if (!aNetwork.address.is_v6() || !aNetwork.address.to_v6().is_v4_mapped()) return aNetwork;
  constexpr unsigned kMappedBits = 96;
  if (aNetwork.prefixLength < kMappedBits)
    throw EConvertError(Format("\"%s\", an IPv4-mapped network wider than the IPv4 addresses it maps", anEntry));
  // A mapped /120 becomes an IPv4 /24, as 120 - 96 = 24.
  return {Plain(aNetwork.address), aNetwork.prefixLength - kMappedBits};
}

template <typename Bytes>
bool SamePrefix(const Bytes& a, const Bytes& b, unsigned aBits) {
  // For a /20 the first two bytes are compared whole and the third under the mask 0xF0. Zero bits
  // match any address of the family, and the min keeps the unsigned count from wrapping below
  // zero.
  for (std::size_t i = 0; aBits > 0; ++i, aBits -= std::min(aBits, 8u)) {
    const unsigned mask = aBits >= 8 ? 0xFFu : (0xFFu << (8 - aBits)) & 0xFFu;
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

SourceNetwork ParseSourceNetwork(const std::string& anEntry) {
  const std::size_t slash = anEntry.find('/');
  boost::system::error_code ec;
  SourceNetwork network{ip::make_address(anEntry.substr(0, slash), ec)};
  const unsigned maxBits = network.address.is_v4() ? 32 : 128;
  network.prefixLength = maxBits;
  if (!ec && slash != std::string::npos) {
    const std::string bits = anEntry.substr(slash + 1);
    // At most three digits reach stoul, so it can't throw; anything else becomes maxBits + 1,
    // which the range check below rejects.
    const bool digits = !bits.empty() && bits.size() <= 3 && std::all_of(bits.begin(), bits.end(), ::isdigit);
    network.prefixLength = digits ? static_cast<unsigned>(std::stoul(bits)) : maxBits + 1;
  }
  if (ec || network.prefixLength > maxBits)
    throw EConvertError(Format("\"%s\" is neither an address nor a network such as 192.168.10.0/24", anEntry));
  return Plain(network, anEntry);
}

}  // namespace

bool SourceNetwork::Contains(const ip::address& aSource) const {
  const ip::address source = Plain(aSource);
  // Must come first: to_v4 and to_v6 throw for an address of the other family.
  if (source.is_v4() != address.is_v4()) return false;
  if (source.is_v4()) return SamePrefix(source.to_v4().to_bytes(), address.to_v4().to_bytes(), prefixLength);
  return SamePrefix(source.to_v6().to_bytes(), address.to_v6().to_bytes(), prefixLength);
}

std::string SourceNetwork::Text() const {
  const unsigned maxBits = address.is_v4() ? 32 : 128;
  std::string text = address.to_string();
  if (prefixLength != maxBits) text += "/" + std::to_string(prefixLength);
  return text;
}

std::vector<SourceNetwork> ParseSourceNetworks(std::string_view aList) {
  std::vector<SourceNetwork> networks;
  std::string entry;
  // Goes one step past the end, where a blank stands in, so the last entry is closed like the
  // others.
  for (std::size_t i = 0; i <= aList.size(); ++i) {
    const char c = i < aList.size() ? aList[i] : ' ';
    if (c != ',' && c != ' ' && c != '\t') {
      entry += c;
    } else if (!entry.empty()) {
      networks.push_back(ParseSourceNetwork(entry));
      entry.clear();
    }
  }
  return networks;
}

// Both caps start at zero, which refuses every source, so this has to run before the first Admit.
void ConnectionLimits::SetCaps(std::size_t aMaxConnections, std::size_t aMaxPerSource) {
  std::lock_guard lock(fLock);
  fMaxConnections = aMaxConnections;
  fMaxPerSource = aMaxPerSource;
}

void ConnectionLimits::SetAllowed(std::vector<SourceNetwork> aNetworks) {
  std::lock_guard lock(fLock);
  fAllowed = std::move(aNetworks);
}

// aMakeRoom runs with the lock held, and the mutex is not recursive: it must not call back into
// this object, but leave the Release of the connection it ends to a later step.
bool ConnectionLimits::Admit(const ip::address& aSource, const std::function<bool()>& aMakeRoom) {
  const ip::address source = Plain(aSource);
  std::lock_guard lock(fLock);
  if (!fAllowed.empty() &&
      std::none_of(fAllowed.begin(), fAllowed.end(), [&](const SourceNetwork& n) { return n.Contains(source); })) {
    ++fRefusals.notAllowed;
    return false;
  }
  const auto found = fPerSource.find(source);
  const bool sourceFull = (found == fPerSource.end() ? 0 : found->second) >= fMaxPerSource;
  // Room is made only for a connection that may come in once it is there.
  if (fOpen >= fMaxConnections && (sourceFull || !aMakeRoom || !aMakeRoom())) {
    ++fRefusals.listenerFull;
    return false;
  }
  if (sourceFull) {
    ++fRefusals.sourceFull;
    return false;
  }
  if (found == fPerSource.end())
    fPerSource.emplace(source, 1);
  else
    ++found->second;
  ++fOpen;
  return true;
}

void ConnectionLimits::Release(const ip::address& aSource) {
  const ip::address source = Plain(aSource);
  std::lock_guard lock(fLock);
  --fOpen;
  auto found = fPerSource.find(source);
  // Dropping a source at zero keeps the map to those with open connections.
  if (found != fPerSource.end() && --found->second == 0) fPerSource.erase(found);
}

std::size_t ConnectionLimits::Open() const {
  std::lock_guard lock(fLock);
  return fOpen;
}

ConnectionLimits::RefusalCounts ConnectionLimits::Refusals() const {
  std::lock_guard lock(fLock);
  return fRefusals;
}

}  // namespace relay
