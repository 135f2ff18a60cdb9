#include "markdown_io/io_error.h"

#include <cerrno>
#include <cstring>

namespace inkleaf::markdown_io {

const char* kind_text(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "entity not found";
    case IoErrorKind::PermissionDenied: return "permission denied";
    case IoErrorKind::AlreadyExists: return "entity already exists";
    case IoErrorKind::InvalidInput: return "invalid input parameter";
    case IoErrorKind::InvalidData: return "invalid data";
    case IoErrorKind::UnexpectedEof: return "unexpected end of file";
    case IoErrorKind::Other: break;
  }
  return "other error";
}

IoError IoError::from_errno(int code) {
  IoError e;
  e.os_code = code;
  switch (code) {
    case ENOENT: e.kind = IoErrorKind::NotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: e.kind = IoErrorKind::PermissionDenied; break;
    case EEXIST: e.kind = IoErrorKind::AlreadyExists; break;
    case EINVAL: e.kind = IoErrorKind::InvalidInput; break;
    default: e.kind = IoErrorKind::Other; break;
  }
  char buf[256];
  // GNU strerror_r returns the message (possibly not in buf).
  const char* msg = strerror_r(code, buf, sizeof buf);
  e.message = std::string(msg) + " (os error " + std::to_string(code) + ")";
  return e;
}

IoError IoError::of_kind(IoErrorKind kind) { return of_kind(kind, kind_text(kind)); }

IoError IoError::of_kind(IoErrorKind kind, std::string message) {
  IoError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

}  // namespace inkleaf::markdown_io
