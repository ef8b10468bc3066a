#include "HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/StringUtils.h"

namespace relay::test {

std::string THttpReply::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (SameText(key, name)) return value;
  return {};
}

bool THttpReply::HasHeader(std::string_view name) const {
  for (const auto& header : headers)
    if (SameText(header.first, name)) return true;
  return false;
}

THttpConnection::THttpConnection(int port, std::chrono::milliseconds timeout, const char* source)
    : fTimeout(timeout) {
  fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fSocket >= 0 && source != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fSocket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fSocket);
      throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fSocket < 0 || ::connect(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::string error = std::strerror(errno);
    if (fSocket >= 0) ::close(fSocket);
    throw std::runtime_error("connect: " + error);
  }
}

THttpConnection::~THttpConnection() { ::close(fSocket); }

void THttpConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string THttpConnection::ReadUntilClosed() { return ReadUntil({}); }

std::string THttpConnection::ReadUntil(std::string_view marker) {
  std::string received;
  auto deadline = std::chrono::steady_clock::now() + fTimeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fSocket, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) == 0)
      throw std::runtime_error("the server did not close the connection in time");
    char buffer[16384];
    ssize_t count = ::recv(fSocket, buffer, sizeof buffer, 0);
    if (count <= 0) return received;  // closed, or reset after the reply
    received.append(buffer, static_cast<std::size_t>(count));
    if (!marker.empty() && received.find(marker) != std::string::npos) return received;
  }
}

bool THttpConnection::WaitUntilClosed() {
  try {
    ReadUntilClosed();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

THttpReply ParseReply(std::string_view raw, std::size_t* consumed) {
  THttpReply reply;
  std::size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) throw std::runtime_error("no complete reply head in: " + std::string(raw));
  std::string_view head = raw.substr(0, headEnd);
  std::size_t lineEnd = head.find("\r\n");
  reply.statusLine = std::string(head.substr(0, lineEnd));
  if (reply.statusLine.size() >= 12) reply.status = std::stoi(reply.statusLine.substr(9, 3));
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + 2);
    lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    std::size_t colon = line.find(':');
    reply.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  std::string_view rest = raw.substr(headEnd + 4);
  std::size_t length = reply.HasHeader("Content-Length") ? std::stoul(reply.Header("Content-Length")) : rest.size();
  reply.body = std::string(rest.substr(0, length));
  if (consumed) *consumed = headEnd + 4 + std::min(length, rest.size());
  return reply;
}

THttpReply Exchange(int port, std::string_view request) {
  THttpConnection connection(port);
  connection.Send(request);
  return ParseReply(connection.ReadUntilClosed());
}

THttpReply Get(int port, std::string_view target) {
  return Exchange(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

THttpReply Post(int port, std::string_view target, std::string_view body, std::string_view extraHeaders) {
  std::string request = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request.append(extraHeaders).append("\r\n").append(body);
  return Exchange(port, request);
}

}  // namespace relay::test
