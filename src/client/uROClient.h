// The client side of the remoting framework in one include: the proxy base, the server locators
// and the transport channel.
#pragma once
#include "client/uROProxy.h"
#include "client/uROServerLocator.h"
#include "client/uROTransportChannel.h"
