// The program's log: one time-stamped line per step of the job, kept so that a user has
// something to send to support when a job fails.
//
// Lines go to $XDG_STATE_HOME/tavro/tavro.log (default ~/.local/state/tavro/tavro.log).
// Before a line would take the file past its limit (1 MiB) the file becomes tavro.log.1,
// an older tavro.log.1 becomes tavro.log.2, and the oldest is dropped. Lines can also be
// mirrored to standard error (the --log-stderr option).
//
// Texts are ANSI (code page 936) and are written as UTF-8. Line breaks inside a text
// become spaces, so one call is always one line; the user information of any URL
// ("http://user:password@host") is masked, so no credential reaches the log even when a
// caller passes a URL as it was configured. Callers never pass passwords or cookies.
//
// Writing never raises and never stops the program: a log that cannot be written is
// skipped, and a line that a full disk cut short is ended before the next line is written.
// StartLog and LogStep are safe to call from any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "runtime/FileIO.h"
#include "runtime/SysUtils.h"

class TLogWriter {
 public:
  static constexpr int64_t kDefaultLimit = 1 << 20;

  // path: system path of the log file (its folder is created when missing); empty writes
  // no file.
  TLogWriter(std::string path, bool mirrorToStderr, int64_t limit = kDefaultLimit);
  TLogWriter(const TLogWriter&) = delete;
  TLogWriter& operator=(const TLogWriter&) = delete;

  void Write(const AnsiString& text);
  const std::string& Path() const { return path_; }

 private:
  void Rotate();

  std::string path_;
  bool mirror_;
  int64_t limit_;
  TFileHandle fd_;
  int64_t size_ = 0;
  bool brokenLine_ = false;  // the file ends in part of a line
};

// The line as it is written, without its time stamp: UTF-8, one line, URL credentials masked.
std::string LogSafeText(const AnsiString& text);

// A file or folder name as the log shows it: as it is on disk. The program builds names with
// "\" as well as "/" (the platform reads both as separators); the log shows every separator
// as "/", and a run of them as one. Every line that names a file or folder passes it here.
AnsiString LogPath(const AnsiString& path);
// An error's message as the log shows it: the file it names (Exception::FileName) as LogPath
// shows it.
AnsiString LogErrorText(const std::exception& error);

// $XDG_STATE_HOME/tavro/tavro.log (when XDG_STATE_HOME is an absolute path), else
// $HOME/.local/state/tavro/tavro.log.
std::string DefaultLogPath();

// The process-wide log. Until StartLog is called, LogStep writes nothing; with toFile
// false the lines go to standard error only (when mirrored).
void StartLog(bool mirrorToStderr, bool toFile = true);
void LogStep(const AnsiString& text);
