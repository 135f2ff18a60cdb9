// Loading a document off the UI thread: the loaded form of a file (or of one
// section of a long file), the extension check every open route makes, and
// the one-shot slot that carries the start-up file's result to the window.
#pragma once

#include "document/chunks.h"
#include "markdown_io/io_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace inkleaf::reader {

struct LoadedDocument {
  std::filesystem::path path;  // canonical
  std::string text;
  bool had_bom = false;
  bool crlf = false;
  bool invalid_utf8 = false;
  std::string raw_bytes;
  std::uint64_t section = 0;
  std::uint64_t section_count = 1;
  document::ChunkList chunks;
};

struct LoadFailure {
  std::filesystem::path path;  // as requested
  markdown_io::IoError error;
};

using LoadResult = std::variant<LoadedDocument, LoadFailure>;

// True when the file name's extension is "md" or "markdown", ASCII letters
// compared without regard to case. A name whose only "." is its first
// character has no extension.
bool is_markdown_path(const std::filesystem::path& path);

// Reads section `section` of the file and cuts its text into render chunks.
// Blocking: never on the UI thread.
LoadResult load_document(const std::filesystem::path& path, std::uint64_t section);

// A one-shot slot between one sending thread and the UI thread. The sender
// stores at most one value and then closes; the receiver tests it without
// waiting or asks to be woken (on the sender's thread) when it completes.
template <class T>
class OneShot {
 public:
  enum class State { Pending, Value, Closed };

  // Stores the value unless the slot is already complete; the first value
  // wins. Does not close the slot.
  void send(T value) {
    std::lock_guard lock(mutex_);
    if (complete_ || value_) return;
    value_ = std::move(value);
  }
  // The sending end is done: completes the slot and wakes the receiver.
  void close() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (complete_) return;
      complete_ = true;
      wake = std::move(waker_);
    }
    if (wake) wake();
  }
  // The receiver: Value moves the value into `out`.
  State try_take(std::optional<T>& out) {
    std::lock_guard lock(mutex_);
    if (value_) {
      out = std::move(value_);
      value_.reset();
      complete_ = true;
      return State::Value;
    }
    return complete_ ? State::Closed : State::Pending;
  }
  // Runs `wake` once the slot completes: at once (on this thread) when it
  // already has, else on the thread that closes it.
  void on_complete(std::function<void()> wake) {
    {
      std::lock_guard lock(mutex_);
      if (!complete_ && !value_) {
        waker_ = std::move(wake);
        return;
      }
    }
    wake();
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
  bool complete_ = false;
  std::function<void()> waker_;
};

using StartupLoad = OneShot<LoadResult>;

// Starts reading the path on a thread of its own when it names a Markdown
// file; nothing otherwise.
std::shared_ptr<StartupLoad> start_initial_load(const std::optional<std::filesystem::path>& path);

}  // namespace inkleaf::reader
