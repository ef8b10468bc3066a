/*
 * Builds the status line, trimming the blank an empty reason leaves.
 */
#include "client/ServerReply.h"

#include "platform/StringUtils.h"

namespace relay {

std::string ServerReply::StatusLine() const {
  return Trim(Format("HTTP/%d.%d %d %s", version / 10, version % 10, status, reason));
}

}  // namespace relay
