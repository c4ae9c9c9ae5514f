#pragma once
// Gzip for the tests' servers and transports: what a server sends with "Content-Encoding: gzip".

#include <zlib.h>

#include <string>
#include <string_view>

namespace pressby::testing {

// Deflates `input` into `stream` (opened with deflateInit2 for gzip); `flush` Z_FULL_FLUSH leaves the
// stream open for more blocks, Z_FINISH ends the member.
inline std::string gzip_into(z_stream& stream, std::string_view input, int flush) {
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  char buffer[65536];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    deflate(&stream, flush);
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (stream.avail_out == 0);
  return out;
}

// A gzip stream opened for gzip_into; the caller ends it with deflateEnd.
inline z_stream open_gzip() {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  return stream;
}

// `input` as one whole gzip member.
inline std::string gzip(std::string_view input) {
  z_stream stream = open_gzip();
  std::string out = gzip_into(stream, input, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

}  // namespace pressby::testing
