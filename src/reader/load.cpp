#include "reader/load.h"

#include "markdown_io/read.h"

#include <thread>

namespace inkleaf::reader {

bool is_markdown_path(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "md" || ext == "markdown";
}

LoadResult load_document(const std::filesystem::path& path, std::uint64_t section) {
  auto read = markdown_io::read_section(path, section);
  if (!read) return LoadFailure{path, read.error()};
  markdown_io::SectionText& s = read.value();
  LoadedDocument doc;
  doc.chunks = document::split_chunks(s.text, s.section == 0);
  doc.path = std::move(s.path);
  doc.text = std::move(s.text);
  doc.had_bom = s.had_bom;
  doc.crlf = s.crlf;
  doc.invalid_utf8 = s.invalid_utf8;
  doc.raw_bytes = std::move(s.raw_bytes);
  doc.section = s.section;
  doc.section_count = s.section_count;
  return doc;
}

std::shared_ptr<StartupLoad> start_initial_load(const std::optional<std::filesystem::path>& path) {
  if (!path || !is_markdown_path(*path)) return nullptr;
  auto slot = std::make_shared<StartupLoad>();
  // Not joined: the thread owns its copy of the path and of the slot.
  std::thread([slot, p = *path] {
    try {
      slot->send(load_document(p, 0));
    } catch (...) {
      // A failure inside the loader closes the slot without a value.
    }
    slot->close();
  }).detach();
  return slot;
}

}  // namespace inkleaf::reader
