// The cmark-gfm syntax extension for "$$" blocks and "$...$" inline math.
// Internal to src/markdown; markdown.h documents the syntax.
#pragma once

#include <cmark-gfm-extension_api.h>

namespace inkleaf::markdown::detail {

// The process-wide extension (created once, thread-safe to fetch and to
// attach to any number of parsers).
cmark_syntax_extension* math_extension();
cmark_node_type math_block_type();
cmark_node_type math_inline_type();

// Inline math nodes keep the number of dollars of their delimiters here.
int math_inline_dollars(cmark_node* node);

// Called once before each parse on the parsing thread.
void math_begin_parse();

}  // namespace inkleaf::markdown::detail
