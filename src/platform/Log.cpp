#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/UserFolders.h"
#include "runtime/CodePage.h"
#include "runtime/Exception.h"

namespace {

void WriteAll(int fd, const std::string& bytes) { WriteFull(fd, bytes.data(), static_cast<int64_t>(bytes.size())); }

// Local time with milliseconds and the offset from UTC: 2026-12-08T01:02:03.456+0100.
std::string TimeStamp() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%s.%03ld%s", date, now.tv_nsec / 1000000L, zone);
  return stamp;
}

std::mutex& ProcessLogLock() {
  static std::mutex lock;
  return lock;
}
std::unique_ptr<TLogWriter>& ProcessLog() {
  static std::unique_ptr<TLogWriter> log;
  return log;
}

}  // namespace

std::string LogSafeText(const AnsiString& text) {
  std::string line = AnsiToUtf8(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // "scheme://user:password@host": everything between "://" and the last "@" of the
  // authority is masked.
  for (size_t start = line.find("://"); start != std::string::npos; start = line.find("://", start)) {
    start += 3;
    const size_t end = line.find_first_of("/?# \t", start);
    const size_t at = line.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at != std::string::npos && at >= start) line.replace(start, at - start, "***");
  }
  return line;
}

AnsiString LogPath(const AnsiString& path) {
  AnsiString shown;
  shown.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      shown.append(path, i++, 2);  // a "\" that is a trail byte belongs to its character
    } else if (path[i] == '\\' || path[i] == '/') {
      if (shown.empty() || shown.back() != '/') shown += '/';  // no trail byte is a "/"
    } else {
      shown += path[i];
    }
  }
  return shown;
}

AnsiString LogErrorText(const std::exception& error) {
  const auto* own = dynamic_cast<const Exception*>(&error);
  if (!own || own->FileName().empty()) return error.what();
  const AnsiString& name = own->FileName();
  AnsiString text = own->Message();
  const size_t at = AnsiFindText(name, text);
  if (at != AnsiString::npos) text.replace(at, name.size(), LogPath(name));
  return text;
}

std::string DefaultLogPath() { return XdgUserFolder("XDG_STATE_HOME", ".local/state") + "/tavro/tavro.log"; }

TLogWriter::TLogWriter(std::string path, bool mirrorToStderr, int64_t limit)
    : path_(std::move(path)), mirror_(mirrorToStderr), limit_(limit) {
  if (path_.empty()) return;
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeUserFolder(path_.substr(0, slash));
  fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  struct stat st {};
  if (fd_.IsOpen() && ::fstat(fd_.Get(), &st) == 0) size_ = st.st_size;
}

void TLogWriter::Write(const AnsiString& text) {
  const std::string line = TimeStamp() + " [" + std::to_string(::getpid()) + "] " + LogSafeText(text) + "\n";
  if (mirror_) WriteAll(STDERR_FILENO, line);
  if (!fd_.IsOpen()) return;
  if (size_ > 0 && size_ + static_cast<int64_t>(line.size()) > limit_) Rotate();
  if (!fd_.IsOpen()) return;
  // A line that a full disk cut short is ended before the next one, so that every step
  // still starts a line of its own; only the bytes that reached the file count.
  const std::string bytes = brokenLine_ ? "\n" + line : line;
  const int64_t written = WriteFull(fd_.Get(), bytes.data(), static_cast<int64_t>(bytes.size()));
  size_ += written;
  if (written > 0) brokenLine_ = bytes[static_cast<size_t>(written) - 1] != '\n';
}

void TLogWriter::Rotate() {
  fd_.Reset();
  ::rename((path_ + ".1").c_str(), (path_ + ".2").c_str());
  ::rename(path_.c_str(), (path_ + ".1").c_str());
  fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0600));
  size_ = 0;
  brokenLine_ = false;
}

void StartLog(bool mirrorToStderr, bool toFile) {
  std::lock_guard<std::mutex> guard(ProcessLogLock());
  ProcessLog() = std::make_unique<TLogWriter>(toFile ? DefaultLogPath() : std::string(), mirrorToStderr);
}

void LogStep(const AnsiString& text) {
  std::lock_guard<std::mutex> guard(ProcessLogLock());
  if (ProcessLog()) ProcessLog()->Write(text);
}
