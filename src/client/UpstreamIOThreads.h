// The threads that carry every upstream exchange, one event loop each, as many as the machine
// has cores. A caller's own thread only waits for its answer: the TLS work of many concurrent
// calls then runs on a few busy threads whose memory and caches stay warm, instead of on one
// cold thread per call with an event loop built and torn down for each.
#pragma once
#include <boost/asio/any_io_executor.hpp>

namespace relay {

// The event loop that should take the next exchange (round robin). The threads start on first
// use and stop at exit.
boost::asio::any_io_executor NextUpstreamExecutor();

}  // namespace relay
