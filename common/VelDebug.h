// VelDebug: the two silent diagnostic outputs.
//
// The debug channel: a text stream every module writes to ("DebugChannel()
// << pid << " ==== ..." << std::endl"). Its device holds 128 bytes and hands
// its content on at every line end ('\n' goes out as CR LF) and whenever it
// is full, so a long line arrives as several pieces, the line break in the
// last one. In the Win32 build each piece goes to a ".VelDebug." viewer
// window in a global atom (VelDebug_win.cpp); with no viewer it is dropped.
// On the host pieces are dropped unless a test installs its own delivery.
//
// The log: timestamped lines appended to LogFilePath() by an agent whose
// trailer asks for it (DebugLogEnabled, see EnableLog); Win32 only.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

constexpr size_t DebugChannelBufferSize = 128;

// Receives every piece the channel hands on (never empty).
using DebugDelivery = std::function<void(const std::string& piece)>;

// The channel's output device.
class DebugChannelBuffer : public std::streambuf {
 public:
  explicit DebugChannelBuffer(DebugDelivery deliver = nullptr);
  void SetDelivery(DebugDelivery deliver);
  DebugDelivery Delivery() const { return deliver_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void Put(char c);
  void Deliver();

  DebugDelivery deliver_;
  std::array<char, DebugChannelBufferSize> buffer_{};
  size_t used_ = 0;
  char last_ = 0;
};

// The process's channel. Portable code may write to it freely.
std::ostream& DebugChannel();
// Replaces the channel's delivery (tests; the Win32 start-up) and returns
// the previous one. Pending text is handed on first.
DebugDelivery SetDebugChannelDelivery(DebugDelivery deliver);

// Win32 module start: creates the lock, registers ".Vel_DebugMsg.", sends the
// channel (and the standard output) to the viewer window. Safe to call more
// than once; the program's start calls it before Main.
void InitDebugChannel();
// Win32: hands one text to a running ".VelDebug." window, if there is one.
void SendToDebugViewer(const std::string& text);

// " --- name() --- message", with " --- detail" after "()" when given.
std::string ExceptionLine(const std::string& name, const std::string& detail, const std::string& message);
// Writes ExceptionLine for e as one line of the channel.
void ReportException(const std::exception& e, const std::string& name, const std::string& detail = std::string());
// Inside a catch block: reports whatever is being handled (a std::exception
// by its message, anything else as "unknown exception").
void ReportCurrentException(const std::string& name, const std::string& detail = std::string());

// The log's portable parts.
// Folder of exePath, then its name with "X_" put in front unless it begins
// with "X_" (letter case significant), the extension replaced by ".log".
std::string LogFileNameFor(const std::string& exePath);
// date-time, a blank, the thread id right-aligned in 5, marker, message, CR LF.
std::string FormatLogLine(const std::string& dateTime, uint32_t threadId, const std::string& marker,
                          const std::string& message);

// Win32 log. Log writes only after EnableLog(true): Main hands over
// DebugLogEnabled as soon as it has read the trailer.
void EnableLog(bool on);
void Log(const std::string& message);
void SetLogMarker(const std::string& marker);  // three blanks until set
std::string LogMarker();
std::string LogFilePath();  // computed once per process
