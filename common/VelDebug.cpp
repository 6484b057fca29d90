// VelDebug, portable part: the channel's 128-byte device, the process's
// channel stream, and the texts of the exception line and the log line.
#include "common/VelDebug.h"

#include "common/Utils.h"

DebugChannelBuffer::DebugChannelBuffer(DebugDelivery deliver) : deliver_(std::move(deliver)) {}

void DebugChannelBuffer::SetDelivery(DebugDelivery deliver) { deliver_ = std::move(deliver); }

void DebugChannelBuffer::Put(char c) {
  // A line ends with CR LF; a CR already written in front of the LF stays single.
  if (c == '\n' && last_ != '\r') Put('\r');
  buffer_[used_++] = c;
  last_ = c;
  if (used_ == buffer_.size()) Deliver();
  if (c == '\n') Deliver();
}

void DebugChannelBuffer::Deliver() {
  if (used_ == 0) return;
  // A zero byte ends the text early.
  std::string piece(buffer_.data(), used_);
  piece.resize(piece.find('\0') == std::string::npos ? piece.size() : piece.find('\0'));
  used_ = 0;
  if (piece.empty() || !deliver_) return;
  try {
    deliver_(piece);
  } catch (...) {
    // Diagnostics never disturb the program.
  }
}

DebugChannelBuffer::int_type DebugChannelBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) Put(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize DebugChannelBuffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
  return n;
}

int DebugChannelBuffer::sync() {
  Deliver();
  return 0;
}

namespace {

// Never destroyed: the standard output may point at it up to the very end of
// the process, when the runtime flushes that stream.
DebugChannelBuffer& ChannelBuffer() {
  static DebugChannelBuffer* const buffer = new DebugChannelBuffer;
  return *buffer;
}

}  // namespace

std::ostream& DebugChannel() {
  static std::ostream* const channel = new std::ostream(&ChannelBuffer());
  return *channel;
}

DebugDelivery SetDebugChannelDelivery(DebugDelivery deliver) {
  DebugChannel().flush();
  DebugDelivery previous = ChannelBuffer().Delivery();
  ChannelBuffer().SetDelivery(std::move(deliver));
  return previous;
}

std::string ExceptionLine(const std::string& name, const std::string& detail, const std::string& message) {
  return " --- " + name + "()" + (detail.empty() ? std::string() : " --- " + detail) + " --- " + message;
}

void ReportException(const std::exception& e, const std::string& name, const std::string& detail) {
  DebugChannel() << ExceptionLine(name, detail, e.what()) << std::endl;
}

void ReportCurrentException(const std::string& name, const std::string& detail) {
  try {
    const std::exception_ptr current = std::current_exception();
    if (current) std::rethrow_exception(current);
    throw 0;
  } catch (const std::exception& e) {
    ReportException(e, name, detail);
  } catch (...) {
    DebugChannel() << ExceptionLine(name, detail, "unknown exception") << std::endl;
  }
}

std::string LogFileNameFor(const std::string& exePath) {
  const std::string name = FileNamePart(exePath);
  const std::string prefixed = name.compare(0, 2, "X_") == 0 ? name : "X_" + name;
  return FolderPart(exePath) + FileBaseName(prefixed, false) + ".log";
}

std::string FormatLogLine(const std::string& dateTime, uint32_t threadId, const std::string& marker,
                          const std::string& message) {
  return dateTime + " " + PadLeft(std::to_string(threadId), 5, ' ') + marker + message + "\r\n";
}
