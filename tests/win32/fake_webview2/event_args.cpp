/*
 * Rewinds a COM stream to its start and drains it into one byte string; null gives an empty
 * string.
 */
#include "event_args.hpp"

namespace fake {

std::string read_stream(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char buf[8192];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got > 0) bytes.append(buf, got);
  return bytes;
}

}  // namespace fake
