// The relay as the fuzz targets drive it: the listener's endpoint with its SOAP dispatcher, never
// switched on, and the relay service with a stand-in upstream, so a call runs the whole server
// side without a socket.
#pragma once
#include "core/Relay.h"

namespace relay::fuzz {

// The hospital code the stand-in relay is registered to; the seed calls carry it.
inline constexpr const char* kHospitalCode = "H12345678";

// Made on first use and kept for the whole run.
Relay& RelayOf();

}  // namespace relay::fuzz
