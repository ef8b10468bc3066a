// A request body kept as a string that grows with the bytes that arrive. A declared
// Content-Length sets nothing aside: a client that announces a large body and sends none costs
// nothing, and the string never grows past what was declared.
#pragma once
#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string>

namespace relay {

struct RequestBody {
  using value_type = std::string;
  using writer = boost::beast::http::string_body::writer;

  static std::uint64_t size(const value_type& aBody) { return aBody.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& aBody) : fBody(aBody) {}

    void init(const boost::optional<std::uint64_t>& aLength, boost::system::error_code& ec) {
      fDeclared = aLength.value_or(UINT64_MAX);  // a chunked body declares nothing
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& aBuffers, boost::system::error_code& ec) {
      const std::size_t count = boost::asio::buffer_size(aBuffers);
      const std::size_t needed = fBody.size() + count;
      // Doubles as usual, but never beyond the declared length, which the body cannot pass.
      if (needed > fBody.capacity())
        fBody.reserve(std::max<std::size_t>(needed, std::min<std::uint64_t>(2 * fBody.capacity(), fDeclared)));
      for (auto buffer : boost::beast::buffers_range_ref(aBuffers))
        fBody.append(static_cast<const char*>(buffer.data()), buffer.size());
      ec = {};
      return count;
    }

    void finish(boost::system::error_code& ec) { ec = {}; }

   private:
    value_type& fBody;
    std::uint64_t fDeclared = UINT64_MAX;
  };
};

}  // namespace relay
