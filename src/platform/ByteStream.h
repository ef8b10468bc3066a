// A whole in-memory byte stream with a position: request and reply bodies live in these.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace relay {

class ByteStream {  // TROBinaryMemoryStream
 public:
  ByteStream() = default;
  explicit ByteStream(std::string bytes) : fBytes(std::move(bytes)) {}

  std::size_t Size() const noexcept { return fBytes.size(); }
  std::size_t Position() const noexcept { return fPosition; }
  void SetPosition(std::size_t position) noexcept { fPosition = std::min(position, fBytes.size()); }
  void Rewind() noexcept { fPosition = 0; }

  // Reads up to count bytes from the position on; returns how many were read.
  std::size_t Read(void* buffer, std::size_t count) noexcept {
    count = std::min(count, fBytes.size() - fPosition);
    std::memcpy(buffer, fBytes.data() + fPosition, count);
    fPosition += count;
    return count;
  }
  // Writes at the position, overwriting and growing as needed.
  void Write(std::string_view bytes) {
    if (fPosition == fBytes.size()) {
      fBytes.append(bytes);
    } else {
      if (fPosition + bytes.size() > fBytes.size()) fBytes.resize(fPosition + bytes.size());
      fBytes.replace(fPosition, bytes.size(), bytes);
    }
    fPosition += bytes.size();
  }
  void Reserve(std::size_t size) { fBytes.reserve(size); }
  void Clear() noexcept {
    fBytes.clear();
    fPosition = 0;
  }

  const std::string& Bytes() const noexcept { return fBytes; }
  std::string_view Remaining() const noexcept { return std::string_view(fBytes).substr(fPosition); }
  // Hands the bytes over without copying and leaves the stream empty.
  std::string TakeBytes() noexcept {
    std::string bytes = std::move(fBytes);
    fBytes.clear();
    fPosition = 0;
    return bytes;
  }

 private:
  std::string fBytes;
  std::size_t fPosition = 0;
};

}  // namespace relay
