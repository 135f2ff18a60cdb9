// Infix generalised fractions: {a \over b} becomes \frac{a}{b} and
// {n \choose k} becomes \binom{n}{k}, on the token list before parsing.
#pragma once

#include <vector>

#include "parser/token.h"

namespace inkleaf::math {

enum class InfixRule : unsigned char { Over, Choose };

// Rewrites every braced group that holds the rule's infix command. Runs in
// time linear in the number of tokens, however deeply the groups nest.
std::vector<Token> group_infix_rule(std::vector<Token> tokens, InfixRule rule);

}  // namespace inkleaf::math
