#include "tree/text_pieces.h"

#include "util/utf8.h"

namespace inkleaf::math {

void push_text_piece(std::vector<TextPiece>& list, TextPiece piece) {
  if (piece.kind == TextPiece::Kind::Run) {
    if (piece.text.empty()) return;
    if (!list.empty() && list.back().kind == TextPiece::Kind::Run) {
      list.back().text += piece.text;
      return;
    }
  } else if (piece.kind == TextPiece::Kind::Space) {
    if (!list.empty() && list.back().kind == TextPiece::Kind::Space) return;
  }
  list.push_back(std::move(piece));
}

void push_text_char(std::vector<TextPiece>& list, char32_t c) {
  if (list.empty() || list.back().kind != TextPiece::Kind::Run) list.push_back(TextPiece::run({}));
  append_utf8(list.back().text, c);
}

void finish_text_pieces(std::vector<TextPiece>& list, std::vector<TextPiece> more) {
  for (TextPiece& p : more) push_text_piece(list, std::move(p));
}

std::vector<TextPiece> scan_text_chars(std::string_view text) {
  std::vector<TextPiece> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len;
    char32_t c = decode_utf8_at(text, pos, &len);
    pos += len;
    if (c == U' ')
      push_text_piece(out, TextPiece::space());
    else
      push_text_char(out, c);
  }
  return out;
}

std::string join_text_pieces(const std::vector<TextPiece>& pieces) {
  std::string out;
  struct Frame {
    const std::vector<TextPiece>* v;
    std::size_t i;
  };
  std::vector<Frame> stack{{&pieces, 0}};
  while (!stack.empty()) {
    Frame& fr = stack.back();
    if (fr.i >= fr.v->size()) {
      stack.pop_back();
      continue;
    }
    const TextPiece& p = (*fr.v)[fr.i++];
    switch (p.kind) {
      case TextPiece::Kind::Run: out += p.text; break;
      case TextPiece::Kind::Space:
      case TextPiece::Kind::CtrlSpace:
      case TextPiece::Kind::Nbsp: out += ' '; break;
      case TextPiece::Kind::Symbol: out += p.text == "ldots" ? "\u2026" : " "; break;
      case TextPiece::Kind::Nested: stack.push_back({&p.pieces, 0}); break;  // fr is not used after this
      case TextPiece::Kind::Math: break;
    }
  }
  return out;
}

}  // namespace inkleaf::math
